/*
 * Exercises Korvane, a recording HUD that writes a CAF file, takes a meter reading every 0.05 s
 * and hands the path and length to its delegate when a touch ends, a touch is cancelled or 15 s is
 * reached. TestHud opens the HUD's protected recorder, timer, meter history and panel rectangle to
 * the tests. RecordingDelegate keeps the last report and the run-loop time it arrived. The fixture
 * places the HUD in a 320×568 window, so touches go through the window's hit testing. Further
 * tests cover missing input hardware, a refused audio session, the time text, the meter history
 * carried into a new recording, the rendered meter and device options applied through the
 * application's set-up.
 */
#include "Voice/Korvane.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>

#include "Platform/base/log.h"
#include "Platform/foundation/device_options.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/window.h"
#include "Services/AppEnvironment.h"
#include "support/app_env.h"
#include "support/golden.h"
#include "voice_test_support.h"

using platform::AudioInputOptions;
using platform::Rect;

namespace {

// The HUD with its history and time open to the tests.
class TestHud : public Korvane {
 public:
  using Korvane::addSoundMeterItem;
  using Korvane::hudRect;
  using Korvane::Korvane;
  using Korvane::recorder;
  using Korvane::soundMeters;
  using Korvane::timer;
};

// The length starts at -1 so a report is told apart from none; the count shows whether a recording
// was reported more than once.
struct Recorded {
  std::string path;
  float length = -1;
  int calls = 0;
  double at = 0;
};

class RecordingDelegate : public KorvaneDelegate {
 public:
  void Korvane_voiceRecorded(Korvane&, const std::string& path, float length) override {
    result.path = path;
    result.length = length;
    // The time comes from the main run loop's clock, the clock the tests advance, so the limit
    // test can compare it with 15.05.
    result.at = platform::RunLoop::main().clock().monotonic();
    ++result.calls;
  }
  Recorded result;
};

class KorvaneTest : public voice_test::VoiceFixture {
 protected:
  KorvaneTest() {
    window = std::make_shared<platform::Window>(Rect(0, 0, 320, 568));
    hud = std::make_shared<TestHud>(Rect(0, 0, 320, 568));
    window->addSubview(hud);
    hud->delegate = delegate;
  }
  // A tap that ends on the stop glyph, which takes no touches itself.
  void tapStopGlyph() {
    // x 160 is the centre of the 320-point window; y is measured from the top of the panel, so the
    // tap follows the panel wherever it is placed.
    const platform::Point p(160, hud->hudRect.y() + 270 - 20);
    window->sendTouch(platform::TouchPhase::Began, p);
    window->sendTouch(platform::TouchPhase::Ended, p);
  }
  std::string cafPath() { return documents("MySound.caf"); }

  std::shared_ptr<platform::Window> window;
  std::shared_ptr<TestHud> hud;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// Reads only the header through libsndfile: the frame count, plus the channels and rate when asked
// for. It returns -1 if the file does not open, and in that case the out-parameters are left as
// they were.
sf_count_t CafFrames(const std::string& path, int* channels = nullptr, int* rate = nullptr) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return -1;
  sf_close(f);
  if (channels) *channels = info.channels;
  if (rate) *rate = info.samplerate;
  return info.frames;
}

TEST_F(KorvaneTest, ATouchAtTwoSecondsCommitsTheTickCount) {
  setInput(Tone(-20.5));
  hud->startForFilePath(cafPath());
  EXPECT_EQ(hud->alpha(), 1);
  // The extra millisecond lets the fortieth tick, due at 2.0 s, fire before the tap.
  loop.runFor(2.001);
  tapStopGlyph();

  ASSERT_EQ(delegate->result.calls, 1);
  EXPECT_EQ(delegate->result.path, cafPath());
  EXPECT_NEAR(delegate->result.length, 2.0f, 1e-4) << "40 ticks of 0.05 s";
  EXPECT_EQ(hud->alpha(), 0);
  EXPECT_FALSE(hud->recorder->isRecording());
  int channels = 0, rate = 0;
  // The file holds audio up to the tap, about 2.001 × 22050 = 44122 frames, while the reported
  // length counts only whole ticks.
  EXPECT_NEAR(double(CafFrames(cafPath(), &channels, &rate)), 2.001 * 22050, 1);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(rate, 22050);
  // The -20.5 dB tone is kept in the int meter as -20 in the newest slot.
  EXPECT_EQ(hud->soundMeters[39], -20);

  // A further second adds no report and the timer is gone, so ticking stopped at the commit.
  loop.runFor(1.0);
  EXPECT_EQ(delegate->result.calls, 1) << "the meter stopped ticking";
  EXPECT_FALSE(hud->timer);
}

// The window hidden while the stopping finger is down takes the touch away: the recording ends
// there, as the lifted finger would have ended it, instead of running on to its limit unseen.
TEST_F(KorvaneTest, ATouchTakenAwayEndsTheRecordingAsALiftedFingerDoes) {
  setInput(Tone(-20.5));
  hud->startForFilePath(cafPath());
  loop.runFor(2.001);
  const platform::Point p(160, hud->hudRect.y() + 100);
  // Touching down alone does not end the recording.
  window->sendTouch(platform::TouchPhase::Began, p);
  EXPECT_EQ(delegate->result.calls, 0);
  window->sendTouch(platform::TouchPhase::Cancelled, p);

  ASSERT_EQ(delegate->result.calls, 1);
  EXPECT_NEAR(delegate->result.length, 2.0f, 1e-4);
  EXPECT_FALSE(hud->recorder->isRecording());
  EXPECT_EQ(hud->alpha(), 0);
  EXPECT_NEAR(double(CafFrames(cafPath())), 2.001 * 22050, 1);
  // Twenty more seconds pass the 15 s limit without a second report.
  loop.runFor(20);
  EXPECT_EQ(delegate->result.calls, 1);
}

TEST_F(KorvaneTest, TheLimitEndsTheRecordingWithoutATouch) {
  setInput(Tone(-20.5));
  hud->startForFilePath(cafPath());
  // At 14.9 s the limit has not been reached, so nothing has been reported yet.
  loop.runFor(14.9);
  EXPECT_EQ(delegate->result.calls, 0);
  loop.runFor(5.0);
  ASSERT_EQ(delegate->result.calls, 1);
  // The recorder stops itself at 15 s; the tick that finds it stopped (or at its limit) commits.
  EXPECT_GE(delegate->result.length, 15.0f - 1e-4f);
  // The bounds allow at most one 0.05 s tick after the recorder stops itself at 15 s.
  EXPECT_LE(delegate->result.length, 15.05f + 1e-4f);
  EXPECT_LE(delegate->result.at, 15.05 + 1e-6);
  EXPECT_EQ(hud->alpha(), 0);
  // The file is cut at exactly 15 s: 15 × 22050 = 330750 frames.
  EXPECT_EQ(CafFrames(cafPath()), 15 * 22050);
}

TEST_F(KorvaneTest, WithoutInputHardwareTheHudWarnsAndWaitsForATouch) {
  setInput(Kind(AudioInputOptions::Kind::None));
  hud->startForFilePath(cafPath());
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Warning");
  EXPECT_EQ(alert->message(), "Audio input hardware not available");
  EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"OK"});

  // With no input nothing records, so 20 s passes without reaching the limit and the time stays at
  // zero.
  loop.runFor(20);
  EXPECT_EQ(hud->alpha(), 1);
  EXPECT_EQ(hud->timeText(), " 0:00 / 15:00");
  EXPECT_EQ(delegate->result.calls, 0);
  tapStopGlyph();
  ASSERT_EQ(delegate->result.calls, 1);
  // The touch still reports, with a length of 0 and the requested path.
  EXPECT_EQ(delegate->result.length, 0.0f);
  EXPECT_EQ(delegate->result.path, cafPath());
}

TEST_F(KorvaneTest, ARefusedSessionIsLoggedAndRecordsNothing) {
  platform::AudioDeviceOptions options;
  options.refuseCategory = true;
  platform::AudioSession::sharedInstance()->setDeviceOptions(options);
  platform::LogCapture log;
  hud->startForFilePath(cafPath());
  // The refusal appears in the log, and no recorder or file is created.
  EXPECT_TRUE(log.contains("audioSession: platform.media.session 1 {"));
  EXPECT_FALSE(hud->recorder);
  EXPECT_FALSE(std::filesystem::exists(cafPath()));
  EXPECT_EQ(hud->alpha(), 1) << "waits for the touch";
}

TEST_F(KorvaneTest, TimeTextCountsSecondsAndHundredths) {
  setInput(Tone(-20.5));
  hud->startForFilePath(cafPath());
  // 3.456 s shows as 3:45 and 10.456 s as 10:45; the seconds field is padded to two characters.
  loop.runFor(3.456);
  EXPECT_EQ(hud->timeText(), " 3:45 / 15:00");
  loop.runFor(7.0);
  EXPECT_EQ(hud->timeText(), "10:45 / 15:00");
}

TEST_F(KorvaneTest, ASecondRecordingStartsWithTheLastTwentyReadingsOfTheFirst) {
  setInput(Tone(-20.5));
  hud->startForFilePath(cafPath());
  // Thirty readings take 60 meter slots, which is more than the 40 kept, so every slot holds -20.
  loop.runFor(1.501);  // 30 readings
  tapStopGlyph();
  for (int level : hud->soundMeters) EXPECT_EQ(level, -20);

  setInput(Kind(AudioInputOptions::Kind::Silence));
  hud->startForFilePath(cafPath());
  // Starting again keeps the previous history instead of clearing it.
  for (int level : hud->soundMeters) EXPECT_EQ(level, -20);
  loop.runFor(0.051);
  // Each reading fills two slots, so one silent reading (-160) changes slots 38 and 39 while slot
  // 37 and earlier keep the first recording's -20.
  EXPECT_EQ(hud->soundMeters[39], -160);
  EXPECT_EQ(hud->soundMeters[38], -160);
  EXPECT_EQ(hud->soundMeters[37], -20);
  EXPECT_EQ(hud->soundMeters[0], -20);
}

// The HUD while it hears -20 dB, drawn by the renderer at twice the point size, against the
// stored picture.
TEST_F(KorvaneTest, MeterAtMinusTwentyDecibelsMatchesItsPicture) {
  // Twenty readings fill all 40 slots, as in the recording test above.
  for (int i = 0; i < 20; ++i) hud->addSoundMeterItem(-20);
  hud->setAlpha(1);
  auto image = platform::Renderer::renderView(*hud, 2);
  ASSERT_TRUE(image);

  // Independent of fonts: the newest slot (odd) lies 20 points above the baseline, the one
  // before it 20 points below; the baseline itself is the panel's colour there.
  const Rect r = hud->hudRect;
  // The meter's baseline lies 123 points below the panel top, truncated to a whole point.
  const double base = std::trunc(r.y() + 123);
  const platform::Color stroke = platform::Color::rgb255(204, 33, 28);
  const platform::Color panel = platform::Color::rgb255(233, 58, 54);
  // The image is rendered at scale 2, so point coordinates are doubled to find pixels.
  auto at = [&](double x, double y) { return image->pixelAt(int(x * 2), int(y * 2)); };
  auto near = [](platform::Color a, platform::Color b) {
    return std::fabs(a.r - b.r) < 0.02 && std::fabs(a.g - b.g) < 0.02 &&
           std::fabs(a.b - b.b) < 0.02;
  };
  // Each slot is 6.75 points wide, measured from the panel's left edge.
  const double x39 = r.x() + 6.75 * 39, x38 = r.x() + 6.75 * 38;
  EXPECT_TRUE(near(at(x39 + 3, base - 20), stroke)) << at(x39 + 3, base - 20).toHex();
  EXPECT_TRUE(near(at(x38 + 1.5, base + 20), stroke)) << at(x38 + 1.5, base + 20).toHex();
  EXPECT_TRUE(near(at(x39 + 3, base), panel)) << at(x39 + 3, base).toHex();
  EXPECT_TRUE(near(at(r.x() + 135, r.y() + 2), panel));
  // The corner pixel is fully transparent because the panel's corners are rounded.
  EXPECT_EQ(at(r.x() + 1, r.y() + 1).a, 0) << "rounded corner";

  EXPECT_TRUE(testing_support::MatchesGolden(*image, "korvane_meter_minus20db"));
}

// What the device options say of the microphone reaches the HUD through the application's set-up.
TEST(KorvaneDeviceTest, TheDeviceOptionsMicrophoneReachesTheHud) {
  testing_support::AppEnv env;
  platform::DeviceOptions::setCurrent(
      *platform::DeviceOptions::fromJSONText(R"({"microphone": {"kind": "none"}})"));
  AppEnvironment::applyCurrent();
  auto hud = std::make_shared<Korvane>(Rect(0, 0, 320, 568));
  hud->startForFilePath(env.documents("MySound.caf"));
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "Audio input hardware not available");
  // Puts the device options back so that later tests see the defaults.
  platform::DeviceOptions::resetCurrent();
}

}  // namespace
