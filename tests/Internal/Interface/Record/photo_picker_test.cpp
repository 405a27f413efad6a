// The photo slot of the record screen with the real camera and filter picker and a folder of
// pictures as the camera: a photo taken through the picker is the one the service receives, and a
// cancelled picker leaves the slot as it was.
#include <filesystem>

#include "Interface/View/QenImagePickerController.h"
#include "Services/ImageClipper.h"
#include "record_fixture.h"

namespace record_test {
namespace {

// A portrait 3:4 picture, as a phone's camera gives, whose top square (what the picker keeps) is
// four coloured quarters: red, green / blue, white; grey below.
const platform::Color kQuarters[2][2] = {{{1, 0, 0, 1}, {0, 0.8, 0, 1}},
                                         {{0, 0, 1, 1}, {1, 1, 1, 1}}};

void WriteQuarters(const std::string& path, int side) {
  platform::PixelBuffer p(side, side * 4 / 3);
  const platform::Color grey(0.5, 0.5, 0.5, 1);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < side; ++x) {
      const auto& c = y < side ? kQuarters[y * 2 / side][x * 2 / side] : grey;
      auto* px = p.at(x, y);
      px[0] = std::uint8_t(c.r * 255);
      px[1] = std::uint8_t(c.g * 255);
      px[2] = std::uint8_t(c.b * 255);
      px[3] = 255;
    }
  ASSERT_TRUE(p.toImage(1)->writePNG(path));
}

// Each quarter's middle shows its colour.
void ExpectQuarters(const std::vector<std::uint8_t>& jpeg, int side, const char* what) {
  auto image = platform::Image::decode(jpeg);
  ASSERT_TRUE(image) << what;
  EXPECT_EQ(image->pixelWidth(), side) << what;
  EXPECT_EQ(image->pixelHeight(), side) << what;
  for (int qy = 0; qy < 2; ++qy)
    for (int qx = 0; qx < 2; ++qx) {
      const auto got = image->pixelAt(side / 4 + qx * side / 2, side / 4 + qy * side / 2);
      const auto& want = kQuarters[qy][qx];
      EXPECT_NEAR(got.r, want.r, 0.05) << what << " quarter " << qx << "," << qy;
      EXPECT_NEAR(got.g, want.g, 0.05) << what << " quarter " << qx << "," << qy;
      EXPECT_NEAR(got.b, want.b, 0.05) << what << " quarter " << qx << "," << qy;
    }
}

class RecordPhoto : public RecordScreenTest {
 protected:
  void SetUp() override {
    RecordScreenTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string dir = env->home() + "/camera";
    std::filesystem::create_directories(dir);
    WriteQuarters(dir + "/frame.png", kSide);
    json device = json::parse(kDevice);
    device["camera"] = {{"kind", "folder"}, {"path", dir}, {"fps", 10}};
    std::string error;
    auto options = platform::DeviceOptions::fromJSONText(device.dump(), &error);
    ASSERT_TRUE(options) << error;
    platform::DeviceOptions::setCurrent(*options);
  }

  // Taps the slot and waits until the picker shows the camera's picture.
  std::shared_ptr<QenImagePickerController> openPicker(SceneVoiceRecord& s) {
    std::string error;
    EXPECT_TRUE(driver->tap(s.imagePreview, &error)) << error;
    auto picker = s.imagePreview->pickerController;
    EXPECT_TRUE(picker);
    if (!picker) return nullptr;
    EXPECT_EQ(s.navigationController()->presentedViewController(), picker);
    EXPECT_TRUE(picker->isNeedRect());
    waitFor([&] { return picker->imageView() && picker->imageView()->shownFrame(); });
    return picker;
  }
  void tapButton(const std::weak_ptr<platform::Button>& b) {
    std::string error;
    ASSERT_TRUE(driver->tap(b.lock(), &error)) << error;
  }
  bool pickerShown(SceneVoiceRecord& s) {
    return s.navigationController()->presentedViewController() != nullptr;
  }

  static constexpr int kSide = 360;
};

TEST_F(RecordPhoto, APhotoTakenThroughThePickerIsPostedAndACancelChangesNothing) {
  auto s = open();
  ASSERT_TRUE(s);
  record(*s, 2);

  // Cancelled on an empty slot: still empty.
  auto picker = openPicker(*s);
  ASSERT_TRUE(picker);
  tapButton(picker->cancelButton);
  waitFor([&] { return !pickerShown(*s); });
  EXPECT_FALSE(s->imagePreview->nowImage);
  EXPECT_FALSE(s->imagePreview->cameraIcon->isHidden());

  // Take, then Done: the picker closes and the slot shows the photo.
  picker = openPicker(*s);
  ASSERT_TRUE(picker);
  tapButton(picker->photoCaptureButton);
  ASSERT_TRUE(picker->isStatic);
  tapButton(picker->photoCaptureButton);
  waitFor([&] { return !pickerShown(*s); });
  auto photo = s->imagePreview->nowImage;
  ASSERT_TRUE(photo);
  EXPECT_TRUE(s->imagePreview->cameraIcon->isHidden());
  EXPECT_EQ(s->imagePreview->imageView->image(), photo);
  EXPECT_EQ(photo->pixelWidth(), kSide);

  // Cancelled on a filled slot: the same photo stays.
  picker = openPicker(*s);
  ASSERT_TRUE(picker);
  tapButton(picker->cancelButton);
  waitFor([&] { return !pickerShown(*s); });
  EXPECT_EQ(s->imagePreview->nowImage, photo);
  // Back from the picker the screen is still recorded, with no count running.
  EXPECT_FALSE(s->buttonRecord->isHidden());
  EXPECT_TRUE(navEnabled(*s));

  ImageClipper clipper;
  clipper.imageProcessing(photo, 0);
  const auto wantThumb = clipper.nowThumbNail->jpegData(0.8);
  const auto wantPhoto = clipper.nowImage->jpegData(0.8);
  tapId("buttonTwitter");
  done(*s);
  waitFor([&] { return closed(); });

  auto posts = myPosts();
  ASSERT_EQ(posts.size(), 1u);
  const auto storedPhoto = object(posts[0]["image"]);
  const auto storedThumb = object(posts[0]["thumb"]);
  EXPECT_EQ(storedPhoto, wantPhoto);
  EXPECT_EQ(storedThumb, wantThumb);
  // And they show the camera's picture: the photo at its size, the thumbnail 320 wide.
  ExpectQuarters(storedPhoto, kSide, "photo");
  ExpectQuarters(storedThumb, 320, "thumbnail");
}

}  // namespace
}  // namespace record_test
