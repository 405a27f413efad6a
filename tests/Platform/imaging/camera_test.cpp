// The still camera from the device options (a folder of pictures as frames, or none) and the
// system picker's photo library over untrusted files.
#include "Platform/services/camera.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "Platform/base/dispatch.h"
#include "Platform/base/log.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/system_text.h"
#include "Platform/ui/button.h"
#include "Platform/ui/driver.h"
#include "Platform/ui/image_picker.h"
#include "Platform/ui/navigation_item.h"
#include "Platform/ui/window.h"
#include "support/manual_loop.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

struct TempFolder {
  fs::path path;
  TempFolder() {
    path = fs::temp_directory_path() /
           ("tavri-imaging-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    fs::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
  void writeBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  // A JPEG of a phone camera's full width (12000 pixels, beyond 8192 a side) and 60 high.
  void writeHugeJPEG(const std::string& name, Color c) const {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12000, 60);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto jpeg = Image::fromSurface(s, 1)->jpegData(0.9);
    std::ofstream(file(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  }
  // A green PNG with a red disc in its middle, its diameter 0.8 of the shorter side.
  void writeDisc(const std::string& name, int width, int height) const {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_arc(cr, width / 2.0, height / 2.0, std::min(width, height) * 0.4, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    Image::fromSurface(s, 1)->writePNG(file(name));
  }
  void writePicture(const std::string& name, Color c, Size size) const {
    auto img = Image::withColor(c, size, 1);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".jpg") {
      auto jpeg = img->jpegData(0.95);
      std::ofstream(file(name), std::ios::binary)
          .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    } else {
      img->writePNG(file(name));
    }
  }
};

void SetDevice(const std::string& json) {
  std::string error;
  auto options = DeviceOptions::fromJSONText(json, &error);
  ASSERT_TRUE(options) << error;
  DeviceOptions::setCurrent(*options);
}

struct CountingInput : ImageInput {
  std::vector<Frame> frames;
  void newFrameReady(const Frame& f, int) override { frames.push_back(f); }
};

struct PickerRecorder : ImagePickerControllerDelegate {
  std::vector<PickedMedia> picked;
  int cancels = 0;
  void didFinishPickingMedia(ImagePickerController&, const PickedMedia& m) override {
    picked.push_back(m);
  }
  void didCancel(ImagePickerController&) override { ++cancels; }
};

class Imaging : public ::testing::Test {
 protected:
  testing_support::ManualLoop loop;
  TempFolder folder;
  ~Imaging() override { DeviceOptions::resetCurrent(); }
};

}  // namespace

TEST_F(Imaging, FolderCameraPlaysPortraitFramesWhileRunning) {
  folder.writePicture("a.png", Color::red(), {40, 40});              // square: cut to 30 x 40
  folder.writePicture("b.jpg", Color::blue(), {90, 60});             // landscape: cut to 45 x 60
  folder.writeBytes("c.jpg", "\xFF\xD8\xFF\xE0 not really a JPEG");  // skipped
  folder.writeBytes("notes.txt", "not a picture");
  SetDevice(R"({"camera": {"kind": "folder", "path": ")" + folder.path.string() +
            R"(", "fps": 10}})");
  ASSERT_TRUE(StillCamera::deviceHasCamera());
  auto camera = StillCamera::create();
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->cameraPosition(), CameraPosition::Back);
  auto sink = std::make_shared<CountingInput>();
  camera->addTarget(sink);

  loop.runFor(0.5);
  EXPECT_TRUE(sink->frames.empty()) << "no frames before the capture starts";
  camera->startCameraCapture();
  loop.runFor(0.35);  // 10 a second: three frames, the pictures in turn
  ASSERT_EQ(sink->frames.size(), 3u);
  EXPECT_EQ(sink->frames[0]->width, 30);
  EXPECT_EQ(sink->frames[0]->height, 40);
  EXPECT_EQ(sink->frames[0]->at(0, 0)[0], 255);
  EXPECT_EQ(sink->frames[1]->width, 45);
  EXPECT_EQ(sink->frames[1]->height, 60);
  EXPECT_GT(sink->frames[1]->at(5, 5)[2], 240);
  EXPECT_EQ(sink->frames[2]->width, 30);
  camera->stopCameraCapture();
  loop.runFor(1);
  EXPECT_EQ(sink->frames.size(), 3u);

  // One device: switching flips the position and keeps the frames coming.
  camera->rotateCamera();
  EXPECT_EQ(camera->cameraPosition(), CameraPosition::Front);
  // A webcam has no torch, flash or focus point unless the options say so.
  auto device = camera->inputCamera();
  ASSERT_TRUE(device);
  EXPECT_FALSE(device->hasTorch());
  EXPECT_FALSE(device->isFocusPointOfInterestSupported());
}

TEST_F(Imaging, APreviewSlowerThanTheCameraDropsFramesInsteadOfFallingBehind) {
  // Each frame takes 0.13 s to process at 15 frames a second: after such a frame the loop has a
  // frame's time to itself before the next is taken, and no frame comes while one is processed.
  folder.writePicture("a.png", Color::red(), {30, 40});
  SetDevice(R"({"camera": {"kind": "folder", "path": ")" + folder.path.string() +
            R"(", "fps": 15}})");
  auto camera = StillCamera::create();
  ASSERT_TRUE(camera);
  struct SlowInput : ImageInput {
    ManualClock* clock = nullptr;
    StillCamera* camera = nullptr;
    std::vector<std::pair<double, double>> spans;  // start and end of each frame's processing
    void newFrameReady(const Frame&, int) override {
      const double start = clock->monotonic();
      clock->advance(0.13);
      // Processing that turns the loop takes no frame inside it.
      const auto before = spans.size();
      RunLoop::main().runFor(0);
      EXPECT_EQ(spans.size(), before);
      spans.emplace_back(start, clock->monotonic());
    }
  };
  auto sink = std::make_shared<SlowInput>();
  sink->clock = loop.clock.get();
  sink->camera = camera.get();
  camera->addTarget(sink);
  camera->startCameraCapture();
  loop.runFor(2.0);
  camera->stopCameraCapture();
  ASSERT_GE(sink->spans.size(), 5u);
  for (std::size_t i = 1; i < sink->spans.size(); ++i)
    EXPECT_GE(sink->spans[i].first - sink->spans[i - 1].second, 1.0 / 15 - 1e-9) << "frame " << i;
}

TEST_F(Imaging, NoCameraAndDeviceCapabilities) {
  SetDevice(R"({"camera": {"kind": "none"}})");
  EXPECT_FALSE(StillCamera::deviceHasCamera());
  EXPECT_FALSE(StillCamera::create());
  EXPECT_FALSE(
      ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera));
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(
      ImagePickerController::SourceType::PhotoLibrary));

  SetDevice(R"({"camera": {"kind": "folder", "path": "/nonexistent", "torch": true,
                "focus_point": true, "lock_fails": true}})");
  auto camera = StillCamera::create();
  ASSERT_TRUE(camera);
  camera->startCameraCapture();  // an empty folder gives no frames, and no crash
  loop.runFor(0.5);
  EXPECT_FALSE(camera->currentFrame());
  auto device = camera->inputCamera();
  EXPECT_TRUE(device->hasTorch());
  std::string error;
  EXPECT_FALSE(device->lockForConfiguration(&error));
  EXPECT_FALSE(error.empty());
  // Settings need the lock.
  device->setFocusPointOfInterest({0.1, 0.2});
  EXPECT_EQ(device->focusPointOfInterest().x, 0.5);
}

TEST_F(Imaging, WebcamThatCannotOpenGivesNoFrames) {
  SetDevice(R"({"camera": {"kind": "v4l2", "device": "/nonexistent/video9"}})");
  ASSERT_TRUE(StillCamera::deviceHasCamera());
  auto camera = StillCamera::create();
  ASSERT_TRUE(camera);
  EXPECT_GE(camera->deviceCount(), 1u);
  EXPECT_EQ(camera->inputCamera()->name(), "/nonexistent/video9");
  camera->startCameraCapture();
  loop.runFor(0.5);
  EXPECT_FALSE(camera->currentFrame());
  camera->stopCameraCapture();
}

TEST_F(Imaging, PhotoLibraryListsGoodPicturesAndHandsOneBack) {
  folder.writePicture("1-red.png", Color::red(), {30, 20});
  folder.writeBytes("2-broken.png", "\x89PNG\r\n\x1a\n broken");
  folder.writePicture("4-blue.jpg", Color::blue(), {16, 24});
  folder.writeBytes("5-empty.jpg", "");
  folder.writePicture("6-wide.png", Color::green(), {900, 700});
  folder.writeHugeJPEG("7-huge.jpg", Color::green());
  SetDevice(R"({"photo_library": ")" + folder.path.string() + R"("})");
  EXPECT_EQ(ImagePickerController::photoLibraryFolder(), folder.path.string());

  auto window = std::make_shared<Window>();
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto picker = std::make_shared<ImagePickerController>();
  auto recorder = std::make_shared<PickerRecorder>();
  picker->setPickerDelegate(recorder);
  picker->setAllowsEditing(true);
  root->presentViewController(picker, false);
  loop.runFor(0.1);  // the thumbnails are made off the main thread

  Driver driver(window);
  EXPECT_TRUE(driver.findById("photo-0"));
  EXPECT_TRUE(driver.findById("photo-1"));
  EXPECT_TRUE(driver.findById("photo-2"));
  EXPECT_TRUE(driver.findById("photo-3"));  // the full-size camera photo, read at half its size
  EXPECT_FALSE(driver.findById("photo-4"));
  std::string error;
  ASSERT_TRUE(driver.tap(driver.findById("photo-1"), &error)) << error;
  ASSERT_EQ(recorder->picked.size(), 1u);
  auto original = recorder->picked[0].originalImage;
  ASSERT_TRUE(original);
  EXPECT_EQ(original->pixelWidth(), 16);
  EXPECT_EQ(original->pixelHeight(), 24);
  // Editing allowed: the square of the crop box where it starts, the middle of the picture, at
  // most the phone's screen width; the picker that shows it square delivers it square.
  struct Case {
    const char* id;
    int width, height, side;
    Color middle;
  };
  for (const Case& c :
       {Case{"photo-1", 16, 24, 16, Color::blue()}, Case{"photo-2", 900, 700, 640, Color::green()},
        Case{"photo-3", 6000, 30, 30, Color::green()}}) {
    SCOPED_TRACE(c.id);
    recorder->picked.clear();
    ASSERT_TRUE(driver.tap(driver.findById(c.id), &error)) << error;
    ASSERT_EQ(recorder->picked.size(), 1u);
    EXPECT_EQ(recorder->picked[0].originalImage->pixelWidth(), c.width);
    EXPECT_EQ(recorder->picked[0].originalImage->pixelHeight(), c.height);
    auto edited = recorder->picked[0].editedImage;
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->pixelWidth(), c.side);
    EXPECT_EQ(edited->pixelHeight(), c.side);
    Color middle = edited->pixelAt(c.side / 2, c.side / 2);
    EXPECT_NEAR(middle.r, c.middle.r, 0.02);
    EXPECT_NEAR(middle.g, c.middle.g, 0.02);
    EXPECT_NEAR(middle.b, c.middle.b, 0.02);
  }
  picker->setAllowsEditing(false);
  recorder->picked.clear();
  ASSERT_TRUE(driver.tap(driver.findById("photo-1"), &error)) << error;
  ASSERT_EQ(recorder->picked.size(), 1u);
  EXPECT_FALSE(recorder->picked[0].editedImage);

  picker->topViewController()->navigationItem()->rightBarButtonItem()->sendAction();
  EXPECT_EQ(recorder->cancels, 1);

  // Home-relative default: "~/Pictures".
  SetDevice("{}");
  const char* home = std::getenv("HOME");
  if (home) {
    EXPECT_EQ(ImagePickerController::photoLibraryFolder(), std::string(home) + "/Pictures");
  }
}

// The library's pictures are read one at a time as the main loop turns. Once it has stopped (the
// application ends with the library open) no further file is read: the end waits for the one
// picture being decoded, not for a whole library of large ones after the window has gone.
// Each thumbnail of the grid is the middle square of its picture, scaled alike both ways: a disc
// stays round however long and thin the picture around it.
TEST_F(Imaging, PhotoLibraryThumbnailsKeepThePicturesProportions) {
  const std::vector<Size> shapes = {{6000, 600}, {3000, 40}, {8000, 100}, {40, 3000}};
  for (std::size_t i = 0; i < shapes.size(); ++i)
    folder.writeDisc(std::to_string(i) + ".png", int(shapes[i].width), int(shapes[i].height));
  SetDevice(R"({"photo_library": ")" + folder.path.string() + R"("})");
  auto window = std::make_shared<Window>();
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  root->presentViewController(std::make_shared<ImagePickerController>(), false);
  loop.runFor(0.1);

  Driver driver(window);
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(std::to_string(int(shapes[i].width)) + " x " +
                 std::to_string(int(shapes[i].height)));
    auto cell = std::dynamic_pointer_cast<Button>(driver.findById("photo-" + std::to_string(i)));
    ASSERT_TRUE(cell);
    auto thumb = cell->currentBackgroundImage();
    ASSERT_TRUE(thumb);
    const int side = thumb->pixelWidth();
    ASSERT_EQ(thumb->pixelHeight(), side);
    const int c = side / 2, inside = int(side * 0.3), outside = int(side * 0.47);
    for (auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
      EXPECT_GT(thumb->pixelAt(c + dx * inside, c + dy * inside).r, 0.9);
      EXPECT_GT(thumb->pixelAt(c - dx * inside, c - dy * inside).r, 0.9);
      EXPECT_GT(thumb->pixelAt(c + dx * outside, c + dy * outside).g, 0.9);
      EXPECT_GT(thumb->pixelAt(c - dx * outside, c - dy * outside).g, 0.9);
    }
  }
}

TEST_F(Imaging, PhotoLibraryReadsNoFurtherPictureOnceTheLoopStops) {
  constexpr int kFiles = 4;
  for (int i = 0; i < kFiles; ++i)
    folder.writeBytes(std::to_string(i) + ".png", "\x89PNG\r\n\x1a\n broken");
  SetDevice(R"({"photo_library": ")" + folder.path.string() + R"("})");
  auto window = std::make_shared<Window>();
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto picker = std::make_shared<ImagePickerController>();
  LogCapture log;
  auto readFiles = [&log] {
    int n = 0;
    for (const auto& line : log.lines()) n += line.find("Photo library: skipped") == 0;
    return n;
  };

  root->presentViewController(picker, false);
  DispatchQueue::global(DispatchQueue::Priority::Default).drain();
  EXPECT_EQ(readFiles(), 1);

  // While the loop turns the listing goes on to its end.
  loop.runFor(0.1);
  EXPECT_EQ(readFiles(), kFiles);
  Driver driver(window);
  EXPECT_FALSE(driver.findById("photo-0"));
  EXPECT_TRUE(driver.findByText(SystemText("No Photos")));
}
