// The camera and filter picker: its filter list and strip, the live -> still -> delivered path,
// retake, the library when there is no camera, the guide band, the blur veil and circle, and
// tap to focus; driven through the window with a folder of pictures as the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "Interface/NibLayouts.h"
#include "Interface/View/QenBlurOverlayView.h"
#include "Interface/View/QenGrayscaleContrastFilter.h"
#include "Interface/View/QenImagePickerController.h"
#include "Platform/foundation/bundle.h"
#include "Platform/foundation/device_options.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/ui/application.h"
#include "Platform/ui/driver.h"
#include "Platform/ui/readymade_pop_tip.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/window.h"
#include "support/app_env.h"
#include "support/golden.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Delegate that keeps every info the picker delivers, in order, and counts cancels, so a test can
// check that a photo was delivered exactly once and that a cancel came separately.
struct Recorder : QenImagePickerDelegate {
  std::vector<QenImagePickerInfo> infos;
  int cancels = 0;
  void imagePickerController(QenImagePickerController&, const QenImagePickerInfo& info) override {
    infos.push_back(info);
  }
  void imagePickerControllerDidCancel(QenImagePickerController&) override { ++cancels; }
};

// A picture of one colour, or a soft diagonal gradient (so the golden shows the picture).
void WritePicture(const std::string& path, int w, int h, std::array<std::uint8_t, 3> rgb,
                  bool gradient = false) {
  // Fills an RGBA buffer pixel by pixel and writes it as a PNG at scale 1. Alpha is always 255, so
  // the picture is opaque whichever branch runs.
  PixelBuffer p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto* px = p.at(x, y);
      if (gradient) {
        // Integer arithmetic on values below 255: at x = 0, y = 0 the pixel is (40, 60, 200), and
        // because x < w and y < h each channel stays under 220, 210 and 200 in turn.
        px[0] = std::uint8_t(40 + 180 * x / w);
        px[1] = std::uint8_t(60 + 150 * y / h);
        px[2] = std::uint8_t(200 - 120 * (x + y) / (w + h));
      } else {
        px[0] = rgb[0];
        px[1] = rgb[1];
        px[2] = rgb[2];
      }
      px[3] = 255;
    }
  p.toImage(1)->writePNG(path);
}

// Each test gets a fresh environment and home folder, a camera folder holding one picture, a
// library folder, and a visible window whose root controller presents the picker that open()
// creates.
class Picker : public ::testing::Test {
 protected:
  testing_support::AppEnv env;
  // Members are built in the order they are declared, so env must come before the two folder paths
  // that call env.home(), and window must come before driver.
  std::string cameraDir = env.home() + "/camera";
  std::string libraryDir = env.home() + "/library";
  std::shared_ptr<Window> window = std::make_shared<Window>();
  std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
  std::shared_ptr<QenImagePickerController> picker;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  Driver driver{window};

  Picker() {
    fs::create_directories(cameraDir);
    fs::create_directories(libraryDir);
    // 60 x 80 portrait: the square is its top 60 x 60.
    WritePicture(cameraDir + "/frame.png", 60, 80, {200, 100, 50});
    // The library picture is 40 x 30 landscape, so its square is 30 x 30, as the library test
    // expects on delivery.
    WritePicture(libraryDir + "/photo.png", 40, 30, {10, 200, 120});
    // The root controller is set and the window made key before any test presents the picker from
    // root.
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }

  // Builds the device options as raw JSON. camera is pasted in unquoted, and extra goes just
  // before the closing brace, so it must start with a comma. For example, camera {"kind": "none"}
  // gives {"preferred_languages": ["en"], "camera": {"kind": "none"}, "photo_library":
  // "<libraryDir>"}.
  void setDevice(const std::string& camera, const std::string& language = "en",
                 const std::string& extra = "") {
    std::string json = R"({"preferred_languages": [")" + language + R"("], "camera": )" + camera +
                       R"(, "photo_library": ")" + libraryDir + "\"" + extra + "}";
    std::string error;
    auto options = DeviceOptions::fromJSONText(json, &error);
    // A failed ASSERT here returns only from this helper, and the parse error text is printed with
    // it.
    ASSERT_TRUE(options) << error;
    DeviceOptions::setCurrent(*options);
    // The main bundle is reset after the new options are made current, because the rendering test
    // switches language between runs.
    Bundle::resetMain();
  }
  std::string folderCamera(const std::string& more = "") {
    // more is inserted inside the camera object, so it too must begin with a comma, as in R"(,
    // "torch": true)".
    return R"({"kind": "folder", "path": ")" + cameraDir + R"(", "fps": 10)" + more + "}";
  }

  // Presents a new picker and waits until its camera is set up (or found absent).
  void open(bool needRect = false) {
    // Every call replaces the picker. The delegate and the rect flag are set before presenting,
    // since the guide lines and tip are checked right after open(true) returns.
    picker = std::make_shared<QenImagePickerController>();
    picker->setDelegate(recorder);
    picker->setIsNeedRect(needRect);
    root->presentViewController(picker, true);
    // Waits up to 5 seconds for one of two outcomes: a camera exists, or the capture button is
    // hidden, which is the no-camera case. Either one means set-up has finished.
    bool ready = env.loop.loop().runUntil(
        [&] {
          auto capture = picker->photoCaptureButton.lock();
          return picker->stillCamera != nullptr || (capture && capture->isHidden());
        },
        5);
    ASSERT_TRUE(ready);
  }
  void frames(double seconds = 0.25) { env.runFor(seconds); }
  // Looks up the strip's subview whose tag equals the filter index (0 to 9). It returns null if
  // there is no such subview or if that subview is not a Button.
  std::shared_ptr<Button> filterButton(int i) {
    for (auto& v : picker->filterScrollView.lock()->subviews())
      if (v->tag() == i) return std::dynamic_pointer_cast<Button>(v);
    return nullptr;
  }
  // Records a non-fatal failure with the driver's error text and also returns the result, so
  // callers can wrap it in ASSERT_TRUE to stop the test.
  bool tap(const std::weak_ptr<Button>& b) {
    std::string error;
    bool ok = driver.tap(b.lock(), &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  // A tap at a point of the preview (through the window, as a finger, once the picker's
  // presentation has run its time: the window takes no touch before).
  void tapPreview(Point p) {
    // Waits at most 1 second and ignores the result. If the presentation is still running, the
    // touches below are not taken by the window.
    env.loop.loop().runUntil([&] { return !window->isTransitioning(); }, 1);
    // A nullptr target converts the point from preview coordinates to window coordinates.
    Point w = picker->imageView()->convertPoint(p, nullptr);
    // Began and Ended at the same point, with no Moved between them, make a tap rather than a
    // drag.
    window->sendTouch(TouchPhase::Began, w);
    window->sendTouch(TouchPhase::Ended, w);
  }
};

}  // namespace

// MakeFilter maps an index to a filter kind: 1 is contrast, 4 is grey contrast, 2, 3 and 5 to 9
// are tone curves, and everything else passes frames through.
TEST(PickerFilters, TheTenFiltersAndTheRest) {
  testing_support::AppEnv env;
  // Both sides just outside 1..9, plus 0, which is the "no filter" entry of the strip.
  for (int i : {-1, 0, 10, 11})
    EXPECT_TRUE(
        std::dynamic_pointer_cast<PassThroughFilter>(QenImagePickerController::MakeFilter(i)))
        << i;
  auto contrast =
      std::dynamic_pointer_cast<ContrastFilter>(QenImagePickerController::MakeFilter(1));
  ASSERT_TRUE(contrast);
  EXPECT_DOUBLE_EQ(contrast->contrast(), 1.75);
  auto grey = std::dynamic_pointer_cast<QenGrayscaleContrastFilter>(
      QenImagePickerController::MakeFilter(4));
  ASSERT_TRUE(grey);
  EXPECT_DOUBLE_EQ(grey->intensity(), 1.5);
  // The intensity is also checked as it was pushed to the shader uniform, not only as the stored
  // value.
  EXPECT_DOUBLE_EQ(grey->floatUniform(grey->intensityUniform()), 1.5);
  // The seven curves of the bundle, each read and giving a look of its own.
  std::set<std::vector<int>> looks;
  // Seven indexes, each expected to load its curve from the bundle.
  for (int i : {2, 3, 5, 6, 7, 8, 9}) {
    auto tone = std::dynamic_pointer_cast<ToneCurveFilter>(QenImagePickerController::MakeFilter(i));
    ASSERT_TRUE(tone) << i;
    EXPECT_TRUE(tone->loaded()) << i;
    std::vector<int> look;
    for (int c = 0; c < 3; ++c)
      for (int v : {64, 128, 192}) look.push_back(tone->table(c)[v]);
    looks.insert(look);
  }
  EXPECT_EQ(looks.size(), 7u);

  // The grey filter turns colour to grey and stretches it from the middle: (0, 255, 0) has
  // luminance 0.7154, so 0.5 + 1.5 x 0.2154 = 0.8231 (209.9).
  auto in = std::make_shared<PixelBuffer>(1, 1);
  // A single pure-green pixel is pushed straight into the filter, with no camera involved.
  in->rgba = {0, 255, 0, 255};
  grey->newFrameReady(in, 0);
  auto out = grey->currentFrame();
  EXPECT_NEAR(out->at(0, 0)[0], 209.9, 1);
  // Grey output: the red and blue channels are equal.
  EXPECT_EQ(out->at(0, 0)[0], out->at(0, 0)[2]);
  grey->setIntensity(1.0);
  // The last input is rerendered with intensity 1.0: 0.5 + 1.0 x (0.7154 - 0.5) = 0.7154, which is
  // about 182.4.
  grey->rerender();
  EXPECT_NEAR(grey->currentFrame()->at(0, 0)[1], 0.7154 * 255, 1);
}

TEST_F(Picker, StripGeometryAndSelection) {
  setDevice(folderCamera());
  open();
  auto strip = picker->filterScrollView.lock();
  ASSERT_TRUE(strip);
  // Ten 60-point buttons on a 70-point pitch from x = 10: 10 + 10 x 70 = 710 wide. The height of
  // 75 leaves room below the 5-point top inset and the 60-point buttons.
  EXPECT_EQ(strip->contentSize().width, 710);
  EXPECT_EQ(strip->contentSize().height, 75);
  for (int i = 0; i < 10; ++i) {
    auto b = filterButton(i);
    ASSERT_TRUE(b) << i;
    EXPECT_EQ(b->frame(), (Rect{10.0 + 70 * i, 5, 60, 60})) << i;
    EXPECT_EQ(b->layer().cornerRadius, 7);
    EXPECT_EQ(b->isSelected(), i == 0) << i;
    // Every button shows "*" as its selected-state title.
    EXPECT_EQ(b->titleForState(ControlStateSelected).value_or(""), "*");
  }
  EXPECT_EQ(picker->selectedFilter, 0);

  // The strip slides in; picking a filter selects only that button and relinks the chain.
  ASSERT_TRUE(tap(picker->filtersToggleButton));
  frames(0.3);
  EXPECT_FALSE(strip->isHidden());
  // With the strip shown, the preview moves up from y 78 by 34, to 44.
  EXPECT_EQ(picker->imageView()->frame().y(), 78 - 34);
  EXPECT_TRUE(picker->filtersToggleButton.lock()->isEnabled());
  ASSERT_TRUE(driver.tap(filterButton(3)));
  EXPECT_EQ(picker->selectedFilter, 3);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(filterButton(i)->isSelected(), i == 3) << i;
  EXPECT_TRUE(std::dynamic_pointer_cast<ToneCurveFilter>(picker->filter));
  // The live chain is crop, then the chosen filter, then the preview.
  EXPECT_TRUE(picker->cropFilter->hasTarget(picker->filter.get()));
  EXPECT_TRUE(picker->filter->hasTarget(picker->imageView().get()));
  frames();
  EXPECT_TRUE(picker->imageView()->shownFrame());
  // And slides out again.
  ASSERT_TRUE(tap(picker->filtersToggleButton));
  frames(0.3);
  EXPECT_TRUE(strip->isHidden());
  EXPECT_EQ(picker->imageView()->frame().y(), 78);
}

// Presented without animation and without waiting, so takePhoto runs before the camera has sent
// any frame. It must leave the picker live, with nothing delivered.
TEST_F(Picker, TakeBeforeAnyFrameChangesNothing) {
  setDevice(folderCamera());
  picker = std::make_shared<QenImagePickerController>();
  picker->setDelegate(recorder);
  root->presentViewController(picker, false);
  // The camera is being made off the main thread; no frame has arrived.
  picker->takePhoto(nullptr);
  EXPECT_FALSE(picker->isStatic);
  EXPECT_TRUE(picker->photoCaptureButton.lock()->isEnabled());
  EXPECT_TRUE(recorder->infos.empty());
  // The background camera set-up is allowed to finish before the test ends.
  env.loop.loop().runUntil([&] { return picker->stillCamera != nullptr; }, 5);
}

TEST_F(Picker, LiveTakeStillDoneDeliversOneSquareFilteredJPEG) {
  setDevice(folderCamera());
  open();
  EXPECT_TRUE(picker->stillCamera->isRunning());
  ASSERT_TRUE(tap(picker->filtersToggleButton));
  frames(0.3);
  ASSERT_TRUE(driver.tap(filterButton(1)));  // contrast 1.75
  frames();
  auto shown = picker->imageView()->shownFrame();
  ASSERT_TRUE(shown);
  // The 60 x 80 camera frame is cropped to its top 60 x 60 square before filtering.
  EXPECT_EQ(shown->width, 60);
  EXPECT_EQ(shown->height, 60);

  ASSERT_TRUE(tap(picker->photoCaptureButton));
  EXPECT_TRUE(picker->isStatic);
  EXPECT_FALSE(picker->stillCamera->isRunning());
  EXPECT_FALSE(picker->retakeButton.lock()->isHidden());
  for (auto* b :
       {&picker->libraryToggleButton, &picker->cameraToggleButton, &picker->flashToggleButton})
    EXPECT_TRUE(b->lock()->isHidden());
  auto capture = picker->photoCaptureButton.lock();
  EXPECT_EQ(capture->titleForState(ControlStateNormal).value_or(""), "Done");
  EXPECT_FALSE(capture->imageForState(ControlStateNormal));
  EXPECT_TRUE(capture->isEnabled());
  EXPECT_TRUE(recorder->infos.empty());

  ASSERT_TRUE(tap(picker->photoCaptureButton));
  ASSERT_EQ(recorder->infos.size(), 1u);
  const auto& info = recorder->infos[0];
  ASSERT_EQ(info.size(), 1u);
  ASSERT_EQ(info.count("data"), 1u);
  auto photo = Image::decode(info.at("data"));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->pixelWidth(), 60);
  EXPECT_EQ(photo->pixelHeight(), 60);
  // (200, 100, 50) through contrast 1.75: ((v / 255 - 0.5) x 1.75 + 0.5) x 255 = 254.4, 79.4, 0.
  auto c = photo->pixelAt(30, 30);
  // A tolerance of 4 allows for JPEG loss against the worked values.
  EXPECT_NEAR(c.r * 255, 254.4, 4);
  EXPECT_NEAR(c.g * 255, 79.4, 4);
  EXPECT_NEAR(c.b * 255, 0, 4);
  // After Done the capture button is disabled, so a second tap cannot deliver twice.
  EXPECT_FALSE(capture->isEnabled());
  EXPECT_EQ(recorder->cancels, 0);

  // A cancel after delivery is still reported, but it does not remove or add an info.
  ASSERT_TRUE(tap(picker->cancelButton));
  EXPECT_EQ(recorder->cancels, 1);
  EXPECT_EQ(recorder->infos.size(), 1u);
}

TEST_F(Picker, RetakeRestoresTheButtonsAndRelinksTheFilter) {
  // torch: true gives the folder camera a torch, so the flash button starts enabled.
  setDevice(folderCamera(R"(, "torch": true)"));
  open();
  EXPECT_TRUE(picker->flashToggleButton.lock()->isEnabled());
  ASSERT_TRUE(tap(picker->filtersToggleButton));
  frames(0.3);
  // Button 4 sits at x 290..350 in the content, which is 90..150 on screen after the 200-point
  // offset.
  picker->filterScrollView.lock()->setContentOffset({200, 0});  // scrolled along the strip
  ASSERT_TRUE(driver.tap(filterButton(4)));
  frames();
  ASSERT_TRUE(tap(picker->photoCaptureButton));
  // Kept so the test can check that retake builds a new filter object instead of reusing the still
  // one.
  auto stillFilter = picker->filter;
  ASSERT_TRUE(tap(picker->retakeButton));
  EXPECT_FALSE(picker->isStatic);
  EXPECT_FALSE(picker->staticPicture);
  // Retake resets the saved orientation to 0 along with the still picture.
  EXPECT_EQ(picker->staticPictureOriginalOrientation, 0);
  EXPECT_TRUE(picker->retakeButton.lock()->isHidden());
  for (auto* b :
       {&picker->libraryToggleButton, &picker->cameraToggleButton, &picker->flashToggleButton})
    EXPECT_FALSE(b->lock()->isHidden());
  EXPECT_TRUE(picker->flashToggleButton.lock()->isEnabled());
  auto capture = picker->photoCaptureButton.lock();
  EXPECT_NE(capture->titleForState(ControlStateNormal).value_or(""), "Done");
  EXPECT_TRUE(picker->stillCamera->isRunning());
  // The same kind of filter, made anew, linked after the crop; the strip is put away.
  EXPECT_NE(picker->filter, stillFilter);
  // Index 4 is the grey contrast kind, as the MakeFilter test shows.
  EXPECT_TRUE(std::dynamic_pointer_cast<QenGrayscaleContrastFilter>(picker->filter));
  EXPECT_TRUE(picker->cropFilter->hasTarget(picker->filter.get()));
  // The camera feeds the crop again, so the full chain is camera, then crop, then filter.
  EXPECT_TRUE(picker->stillCamera->hasTarget(picker->cropFilter.get()));
  EXPECT_FALSE(picker->filtersToggleButton.lock()->isSelected());
  auto before = picker->imageView()->framesShown();
  frames();
  // A growing shown-frame count shows that live frames reach the preview again.
  EXPECT_GT(picker->imageView()->framesShown(), before);
  auto grey = picker->imageView()->shownFrame();
  // The grey filter keeps each pixel's red equal to its blue.
  EXPECT_EQ(grey->at(5, 5)[0], grey->at(5, 5)[2]);
}

TEST_F(Picker, NoCameraHidesTheButtonsAndOpensTheLibraryOnce) {
  setDevice(R"({"kind": "none"})");
  open();
  for (auto* b :
       {&picker->cameraToggleButton, &picker->photoCaptureButton, &picker->flashToggleButton})
    EXPECT_TRUE(b->lock()->isHidden());
  EXPECT_FALSE(picker->stillCamera);
  // With no camera, appearing presents the system library picker by itself.
  auto library =
      std::dynamic_pointer_cast<ImagePickerController>(picker->presentedViewController());
  ASSERT_TRUE(library);
  EXPECT_EQ(library->sourceType(), ImagePickerController::SourceType::PhotoLibrary);

  // Cancelling closes the library; appearing again does not open it a second time.
  library->cancel();
  EXPECT_FALSE(picker->presentedViewController());
  // Calling viewDidAppear a second time shows the automatic opening happens only once.
  picker->viewDidAppear(false);
  EXPECT_FALSE(picker->presentedViewController());

  // A picture picked from the library becomes the still, with "Done" and the strip shown.
  ASSERT_TRUE(tap(picker->libraryToggleButton));
  library = std::dynamic_pointer_cast<ImagePickerController>(picker->presentedViewController());
  ASSERT_TRUE(library);
  env.runFor(0.1);  // thumbnails
  // "photo-0" is the first thumbnail; photo.png is the only file in the library at this point.
  ASSERT_TRUE(driver.tap(driver.findById("photo-0")));
  EXPECT_FALSE(picker->presentedViewController());
  EXPECT_TRUE(picker->isStatic);
  auto capture = picker->photoCaptureButton.lock();
  EXPECT_FALSE(capture->isHidden());
  EXPECT_EQ(capture->titleForState(ControlStateNormal).value_or(""), "Done");
  EXPECT_TRUE(picker->filtersToggleButton.lock()->isSelected());
  // A still is rendered once, not continuously.
  EXPECT_EQ(picker->imageView()->framesShown(), 1u);

  // Picking again while still renders once, through the same links.
  ASSERT_TRUE(tap(picker->libraryToggleButton));
  env.runFor(0.1);
  ASSERT_TRUE(driver.tap(driver.findById("photo-0")));
  EXPECT_EQ(picker->imageView()->framesShown(), 2u);
  // A second pick relinks the filter without adding a duplicate target.
  EXPECT_EQ(picker->filter->targets().size(), 1u);

  ASSERT_TRUE(tap(picker->photoCaptureButton));
  ASSERT_EQ(recorder->infos.size(), 1u);
  auto photo = Image::decode(recorder->infos[0].at("data"));
  ASSERT_TRUE(photo);
  // The library's 40 x 30 picture comes back as the square the picker showed.
  EXPECT_EQ(photo->pixelWidth(), 30);
  EXPECT_EQ(photo->pixelHeight(), 30);
}

TEST_F(Picker, FromItsNibLiveToDelivered) {
  NibLayouts::registerAll();
  setDevice(folderCamera());
  open();
  // With the nib layouts registered, the picker's view comes from the named layout, and each
  // outlet below must be bound.
  EXPECT_EQ(picker->view()->accessibilityIdentifier(), "QenImagePicker");
  for (auto* b :
       {&picker->cameraToggleButton, &picker->photoCaptureButton, &picker->blurToggleButton,
        &picker->flashToggleButton, &picker->cancelButton, &picker->retakeButton,
        &picker->filtersToggleButton, &picker->libraryToggleButton})
    EXPECT_TRUE(b->lock());
  ASSERT_TRUE(picker->filterScrollView.lock());
  // Index 9 exists, so all ten filter buttons were made from the nib.
  EXPECT_TRUE(filterButton(9));
  frames();
  ASSERT_TRUE(tap(picker->photoCaptureButton));
  EXPECT_TRUE(picker->isStatic);
  // The second tap is Done, because the capture button became Done after the first.
  ASSERT_TRUE(tap(picker->photoCaptureButton));
  ASSERT_EQ(recorder->infos.size(), 1u);
  ASSERT_TRUE(tap(picker->cancelButton));
  EXPECT_EQ(recorder->cancels, 1);
}

// In the layout the application loads, a toggle shows whether it is on (red glyph), the preview
// moved up for the filter strip stays clear of the top bar, and the bars' art has no seam.
TEST_F(Picker, ItsNibShowsTheTogglesStateAndKeepsThePreviewClear) {
  NibLayouts::registerAll();
  setDevice(folderCamera());
  open();
  ASSERT_EQ(picker->view()->accessibilityIdentifier(), "QenImagePicker");
  // Renders the whole window and counts strongly red pixels inside the toggle's rect. The rect is
  // converted to window points and doubled, because the screen render has two pixels per point.
  auto redPixels = [&](const std::weak_ptr<Button>& toggle) {
    auto shot = Renderer::renderScreen(*window);
    auto b = toggle.lock();
    const Rect r = b->convertRect(b->bounds(), nullptr);
    int red = 0;
    for (int y = int(r.y() * 2); y < int(r.maxY() * 2); ++y)
      for (int x = int(r.x() * 2); x < int(r.maxX() * 2); ++x) {
        const Color c = shot->pixelAt(x, y);
        red += c.r > 0.8 && c.g < 0.35 && c.b < 0.35;
      }
    return red;
  };
  for (auto* toggle : {&picker->blurToggleButton, &picker->filtersToggleButton}) {
    SCOPED_TRACE(toggle->lock()->accessibilityIdentifier());
    EXPECT_EQ(redPixels(*toggle), 0) << "off";
    ASSERT_TRUE(tap(*toggle));
    frames(0.5);
    EXPECT_TRUE(toggle->lock()->isSelected());
    // More than 20 red pixels means the selected state shows a red glyph.
    EXPECT_GT(redPixels(*toggle), 20) << "on";
    if (toggle == &picker->filtersToggleButton) {
      EXPECT_GE(picker->imageView()->frame().y(), picker->topBar.lock()->frame().maxY())
          << "the preview moved up for the strip";
    }
    ASSERT_TRUE(tap(*toggle));
    frames(0.5);
  }
  for (auto* bar : {&picker->topBar, &picker->photoBar})
    EXPECT_GE(Image::named("photo_bar")->size().height, bar->lock()->bounds().height());
}

// With no camera the library opens by itself; dismissing it leaves only the picker.
TEST_F(Picker, StillOrientationSetsThePreviewRotation) {
  setDevice(R"({"kind": "none"})");
  open();
  picker->dismissViewController(false);
  struct Case {
    int orientation;
    ImageRotationMode rotation;
  } cases[] = {{0, ImageRotationMode::NoRotation},
               {1, ImageRotationMode::Rotate180},
               {2, ImageRotationMode::RotateLeft},
               {3, ImageRotationMode::RotateRight},
               {7, ImageRotationMode::NoRotation}};
  // A 4 x 2 wide buffer, so a quarter turn shows up as a shown width of 2.
  auto wide = std::make_shared<PixelBuffer>(4, 2);
  for (auto c : cases) {
    // Links are cleared before each case so targets from the previous case do not pile up.
    picker->removeAllTargets();
    picker->staticPicture = std::make_shared<PictureSource>(Frame(wide));
    picker->staticPictureOriginalOrientation = c.orientation;
    picker->prepareStaticFilter();
    EXPECT_EQ(picker->imageView()->inputRotation(), c.rotation) << c.orientation;
    bool turned =
        c.rotation == ImageRotationMode::RotateLeft || c.rotation == ImageRotationMode::RotateRight;
    EXPECT_EQ(picker->imageView()->shownFrame()->width, turned ? 2 : 4) << c.orientation;
  }
}

TEST_F(Picker, GuideLinesAndTipOnlyWhenAsked) {
  setDevice(folderCamera());
  open(true);
  ASSERT_EQ(picker->guideLines.size(), 2u);
  EXPECT_EQ(picker->guideLines[0]->frame(), (Rect{0, 100, 320, 1}));
  // Two 1-point lines across the 320-point preview at y 100 and y 220, 120 points apart, both
  // inside the preview.
  EXPECT_EQ(picker->guideLines[1]->frame(), (Rect{0, 220, 320, 1}));
  EXPECT_EQ(picker->guideLines[0]->superview(), picker->imageView());
  auto tip = std::dynamic_pointer_cast<PopTipView>(picker->guideTip);
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->message(), Bundle::main()->localizedString("UseInRect"));
  // The localized text differs from its key, so the lookup found an entry for "UseInRect".
  EXPECT_NE(tip->message(), "UseInRect");
  EXPECT_FALSE(tip->title());
  EXPECT_EQ(tip->textColor(), Color::white());
  EXPECT_EQ(tip->preferredPointDirection(), PopTipView::PointDirection::Down);
  EXPECT_TRUE(tip->isShown());
  EXPECT_TRUE(driver.showsText(tip->message()));
  // After 5.5 seconds the tip has dismissed itself.
  env.runFor(5.5);
  EXPECT_FALSE(tip->isShown());

  root->dismissViewController(false);
  // Reopened without the rect flag: no lines, no tip, and no PopTipView left anywhere in the
  // window.
  open(false);
  EXPECT_TRUE(picker->guideLines.empty());
  EXPECT_FALSE(picker->guideTip);
  EXPECT_TRUE(driver.findAll({ViewQuery::Kind::Class, "PopTipView"}).empty());
}

TEST(BlurOverlay, VeilAndHoleGeometry) {
  testing_support::AppEnv env;
  auto overlay = std::make_shared<QenBlurOverlayView>(Rect{0, 0, 320, 320});
  // For a 320 x 320 view the default radius is 80 and the centre is (160, 160), so the hole rect
  // is centre ± radius: (80, 80, 160, 160).
  EXPECT_EQ(overlay->radius(), 80);
  EXPECT_EQ(overlay->holeRect(), (Rect{80, 80, 160, 160}));
  EXPECT_FALSE(overlay->isUserInteractionEnabled());
  EXPECT_FALSE(overlay->isOpaque());
  overlay->setCircleCenter({100, 200});
  // Centre (100, 200) with radius 80 gives (20, 120, 160, 160). Radius 50 then gives (50, 150,
  // 100, 100).
  EXPECT_EQ(overlay->holeRect(), (Rect{20, 120, 160, 160}));
  overlay->setRadius(50);
  EXPECT_EQ(overlay->holeRect(), (Rect{50, 150, 100, 100}));
  EXPECT_EQ(overlay->circleCenter(), (Point{100, 200}));

  // Drawn: clear inside radius - 25, opaque white beyond the radius, partly white between.
  auto fresh = std::make_shared<QenBlurOverlayView>(Rect{0, 0, 320, 320});
  // Scale 1, so a pixel in the image is a point in the view.
  BitmapContext bitmap({320, 320}, 1);
  fresh->drawRect(bitmap.context(), fresh->bounds());
  auto image = bitmap.image();
  EXPECT_EQ(image->pixelAt(160, 160).a, 0);
  EXPECT_EQ(image->pixelAt(160 + 50, 160).a, 0);
  // The fade runs from 55 (80 - 25) to 80, so 68 lies in the middle of the ring.
  EXPECT_NEAR(image->pixelAt(160 + 68, 160).a, 0.5, 0.1);  // 67.5 is the middle of the ring
  EXPECT_NEAR(image->pixelAt(160 + 90, 160).a, 1, 0.01);
  EXPECT_NEAR(image->pixelAt(5, 5).a, 1, 0.01);
  EXPECT_NEAR(image->pixelAt(5, 5).r, 1, 0.01);
}

TEST_F(Picker, BlurCirclePanAndPinch) {
  setDevice(folderCamera());
  open();
  frames();
  // Pan and pinch do nothing while the blur is off.
  ASSERT_TRUE(driver.drag(picker->imageView(), {40, 20}));
  EXPECT_FALSE(picker->blurFilter);
  EXPECT_EQ(picker->blurOverlayView->alpha(), 0);

  ASSERT_TRUE(tap(picker->blurToggleButton));
  auto blur = picker->blurFilter;
  ASSERT_TRUE(blur);
  EXPECT_TRUE(picker->hasBlur);
  EXPECT_TRUE(picker->blurToggleButton.lock()->isSelected());
  // The defaults are normalized to the width: 0.25 x 320 = 80, matching the overlay's radius, with
  // the circle at the centre (0.5, 0.5).
  EXPECT_DOUBLE_EQ(blur->excludeCircleRadius(), 0.25);
  EXPECT_EQ(blur->excludeCirclePoint(), (Point{0.5, 0.5}));
  EXPECT_DOUBLE_EQ(blur->blurRadiusInPixels(), 2);
  EXPECT_DOUBLE_EQ(blur->aspectRatio(), 1.0);
  EXPECT_EQ(picker->blurOverlayView->circleCenter(), (Point{160, 160}));
  EXPECT_EQ(picker->blurOverlayView->radius(), 80);
  // Blur on: the chain becomes filter, then blur, then preview, and the direct link from filter to
  // preview is removed.
  EXPECT_TRUE(picker->filter->hasTarget(blur.get()));
  EXPECT_TRUE(blur->hasTarget(picker->imageView().get()));
  EXPECT_FALSE(picker->filter->hasTarget(picker->imageView().get()));
  // The veil flashes once: up to 0.6, then back to 0.
  EXPECT_NEAR(picker->blurOverlayView->alpha(), 0.6, 1e-9);
  frames(1);
  EXPECT_EQ(picker->blurOverlayView->alpha(), 0);
  EXPECT_TRUE(blur->currentFrame());

  // A drag moves the circle and its centre; the blur is off while the finger moves.
  auto preview = picker->imageView();
  window->sendTouch(TouchPhase::Began, preview->convertPoint({160, 160}, nullptr));
  window->sendTouch(TouchPhase::Moved, preview->convertPoint({200, 180}, nullptr));
  EXPECT_EQ(picker->blurOverlayView->circleCenter(), (Point{200, 180}));
  // The centre is normalized to the 320-point preview: (200 / 320, 180 / 320) = (0.625, 0.5625).
  EXPECT_EQ(blur->excludeCirclePoint(), (Point{200 / 320.0, 180 / 320.0}));
  // The blur radius drops to 0 while the finger moves and returns to 2 when it lifts.
  EXPECT_EQ(blur->blurRadiusInPixels(), 0);
  EXPECT_NEAR(picker->blurOverlayView->alpha(), 0.6, 1e-9);
  window->sendTouch(TouchPhase::Ended, preview->convertPoint({200, 180}, nullptr));
  EXPECT_EQ(blur->blurRadiusInPixels(), 2);
  frames(1);
  EXPECT_EQ(picker->blurOverlayView->alpha(), 0);

  // A pinch scales the radius, kept between 0.15 and 0.6 of the width (48 and 192 points).
  auto pinch = [&]() -> std::shared_ptr<PinchGestureRecognizer> {
    for (auto& g : preview->gestureRecognizers())
      if (auto p = std::dynamic_pointer_cast<PinchGestureRecognizer>(g)) return p;
    return nullptr;
  }();
  ASSERT_TRUE(pinch);
  Point mid = preview->convertPoint({100, 100}, nullptr);
  pinch->pinch(platform::TouchPhase::Began, mid, 1);
  pinch->pinch(platform::TouchPhase::Moved, mid, 1.2);
  // 0.25 x 1.2 = 0.3, which is 0.3 x 320 = 96 points. The recognizer's scale is then reset to 1,
  // so each later scale multiplies the current radius.
  EXPECT_NEAR(blur->excludeCircleRadius(), 0.3, 1e-9);
  EXPECT_NEAR(picker->blurOverlayView->radius(), 96, 1e-9);
  EXPECT_EQ(pinch->scale(), 1.0);
  pinch->pinch(platform::TouchPhase::Moved, mid, 10);
  // 0.3 x 10 = 3 is clamped to 0.6 (192 points). 0.6 x 0.01 = 0.006 is then clamped to 0.15 (48
  // points).
  EXPECT_NEAR(blur->excludeCircleRadius(), 0.6, 1e-9);
  EXPECT_NEAR(picker->blurOverlayView->radius(), 192, 1e-9);
  pinch->pinch(platform::TouchPhase::Moved, mid, 0.01);
  EXPECT_NEAR(blur->excludeCircleRadius(), 0.15, 1e-9);
  EXPECT_NEAR(picker->blurOverlayView->radius(), 48, 1e-9);
  // The pinch also moves the circle to the pinch's midpoint.
  EXPECT_EQ(picker->blurOverlayView->circleCenter(), (Point{100, 100}));
  pinch->pinch(platform::TouchPhase::Ended, mid, 1);
  EXPECT_EQ(blur->blurRadiusInPixels(), 2);

  // Off and on again keeps the circle: the filter is made once.
  ASSERT_TRUE(tap(picker->blurToggleButton));
  EXPECT_FALSE(picker->hasBlur);
  // Blur off restores the direct link from filter to preview.
  EXPECT_TRUE(picker->filter->hasTarget(preview.get()));
  ASSERT_TRUE(tap(picker->blurToggleButton));
  EXPECT_EQ(picker->blurFilter, blur);
  EXPECT_NEAR(blur->excludeCircleRadius(), 0.15, 1e-9);

  // On a still photo, a drag that ends re-renders it blurred around the new circle.
  frames();
  // A still is taken with the blur on, so the drag below works on the still picture.
  ASSERT_TRUE(tap(picker->photoCaptureButton));
  auto before = preview->framesShown();
  window->sendTouch(TouchPhase::Began, preview->convertPoint({160, 160}, nullptr));
  window->sendTouch(TouchPhase::Moved, preview->convertPoint({120, 140}, nullptr));
  window->sendTouch(TouchPhase::Ended, preview->convertPoint({120, 140}, nullptr));
  EXPECT_EQ(preview->framesShown(), before + 2);  // once sharp at the start, once blurred
  EXPECT_EQ(blur->excludeCirclePoint(), (Point{120 / 320.0, 140 / 320.0}));
}

TEST_F(Picker, TapToFocus) {
  setDevice(folderCamera(R"(, "focus_point": true, "exposure_point": true)"));
  open();
  frames();
  auto device = picker->stillCamera->inputCamera();
  tapPreview({80, 240});
  // (p.y / h, 1 - p.x / w)
  EXPECT_EQ(device->focusPointOfInterest(), (Point{0.75, 0.75}));
  EXPECT_EQ(device->focusMode(), CaptureDevice::FocusMode::AutoFocus);
  EXPECT_EQ(device->exposurePointOfInterest(), (Point{0.75, 0.75}));
  // The device is locked only while the point and mode are set, and is unlocked again afterwards.
  EXPECT_FALSE(device->isLocked());
  EXPECT_EQ(picker->focusView->alpha(), 1);
  EXPECT_EQ(picker->focusView->center(), picker->imageView()->convertPoint({80, 240}, nullptr));
  // The focus view fades out within 1.2 seconds.
  frames(1.2);
  EXPECT_EQ(picker->focusView->alpha(), 0);

  // The front camera mirrors the point across.
  picker->switchCamera();
  EXPECT_EQ(picker->stillCamera->cameraPosition(), CameraPosition::Front);
  tapPreview({80, 240});
  // The front camera drops the mirroring of x: (240 / 320, 80 / 320) = (0.75, 0.25). The value is
  // read through the device taken before the switch.
  EXPECT_EQ(device->focusPointOfInterest(), (Point{0.75, 0.25}));

  // A still photo ignores taps.
  ASSERT_TRUE(tap(picker->photoCaptureButton));
  tapPreview({300, 10});
  // The point keeps its front-camera value, so the tap on the still changed nothing.
  EXPECT_EQ(device->focusPointOfInterest(), (Point{0.75, 0.25}));
}

TEST_F(Picker, FocusLockFailureAndPlainWebcamIgnoreTaps) {
  setDevice(folderCamera(R"(, "focus_point": true, "lock_fails": true)"));
  open();
  auto device = picker->stillCamera->inputCamera();
  tapPreview({80, 240});
  // When the lock fails, the point stays at its default (0.5, 0.5) and no focus view shows.
  EXPECT_EQ(device->focusPointOfInterest(), (Point{0.5, 0.5}));
  EXPECT_EQ(picker->focusView->alpha(), 0);

  root->dismissViewController(false);
  setDevice(folderCamera());
  open();
  // A camera without focus_point also ignores taps.
  tapPreview({80, 240});
  EXPECT_EQ(picker->focusView->alpha(), 0);
  EXPECT_EQ(picker->stillCamera->inputCamera()->focusPointOfInterest(), (Point{0.5, 0.5}));
}

TEST_F(Picker, RendersLiveWithTheStripAndTheGuide) {
  NibLayouts::registerAll();  // the layout the application loads
  // A 300 x 400 gradient replaces the flat frame, so the golden shows the picture through the
  // crop.
  WritePicture(cameraDir + "/frame.png", 300, 400, {0, 0, 0}, true);
  for (const char* lang : {"en", "ja"}) {
    setDevice(folderCamera(), lang);
    // The rect flag adds the guide lines and the localized tip to each shot.
    open(true);
    ASSERT_TRUE(tap(picker->filtersToggleButton));
    frames(0.5);
    ASSERT_TRUE(tap(picker->blurToggleButton));
    frames(0.05);  // the veil at its height
    auto shot = Renderer::renderScreen(*window);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(testing_support::MatchesGolden(*shot, std::string("picker_live_") + lang));
    // Only when TAVRI_SHOTS names a folder: the shot is written there, plus a second shot a second
    // later with the veil faded.
    if (const char* dir = std::getenv("TAVRI_SHOTS")) {
      shot->writePNG(std::string(dir) + "/picker_live_" + lang + ".png");
      frames(1);
      Renderer::renderScreen(*window)->writePNG(std::string(dir) + "/picker_blur_" + lang + ".png");
    }
    root->dismissViewController(false);
  }
  // The library screen, as the picker opens it.
  WritePicture(libraryDir + "/p2.png", 300, 200, {0, 0, 0}, true);
  WritePicture(libraryDir + "/p3.png", 100, 100, {240, 180, 40});
  WritePicture(libraryDir + "/p4.png", 80, 120, {0, 0, 0}, true);
  WritePicture(libraryDir + "/p5.png", 90, 90, {233, 58, 54});
  setDevice(R"({"kind": "none"})");
  open();
  env.runFor(0.1);
  auto shot = Renderer::renderScreen(*window);
  ASSERT_TRUE(shot);
  // The library screen is only written out when TAVRI_SHOTS is set; it is not compared with a
  // golden.
  if (const char* dir = std::getenv("TAVRI_SHOTS"))
    shot->writePNG(std::string(dir) + "/library.png");
}
