/*
 * Tests UIDecibelChecker in two ways: the static calcLike table from a level in dB to a like
 * volume, and whole measures fed by a scripted WAV input on the fixture's virtual-time loop. Each
 * test builds a fresh checker whose delegate only records reports. A case scripts the input, calls
 * startMeasure, advances the loop and may end early with touchesEnded. It then reads the reports,
 * alpha, timeText and decibelLikeNowValue, expecting exactly one report and no TempLike.caf left
 * in the documents folder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Voice/UIDecibelChecker.h"
#include "voice_test_support.h"

using platform::AudioInputOptions;
using voice_test::Segment;

namespace {

// Lifts the protected timer into public view so a test can see whether ticking has stopped;
// constructors are inherited unchanged.
class TestChecker : public UIDecibelChecker {
 public:
  using UIDecibelChecker::timer;
  using UIDecibelChecker::UIDecibelChecker;
};

class ReportDelegate : public UIDecibelCheckerDelegate {
 public:
  // Keeps every report in arrival order, so a test can tell one report from a repeated one.
  void reportDecibelMax(float v) override { reports.push_back(v); }
  std::vector<float> reports;
};

class DecibelCheckerTest : public voice_test::VoiceFixture {
 protected:
  DecibelCheckerTest() {
    checker = std::make_shared<TestChecker>(platform::Rect(0, 0, 320, 568));
    checker->setCheckerDelegate(delegate);
  }
  // The input plays the segments (16 kHz mono) from the start of the measure.
  void script(const std::vector<Segment>& segments) {
    const std::string wav = home.file("input.wav");
    ASSERT_TRUE(voice_test::WriteWav(wav, voice_test::Render(16000, {segments}), 16000, 1));
    setInput(Kind(AudioInputOptions::Kind::WavFile, wav));
  }

  std::shared_ptr<TestChecker> checker;
  std::shared_ptr<ReportDelegate> delegate = std::make_shared<ReportDelegate>();
};

TEST(CalcLike, MapsLevelsToLikeVolumes) {
  const struct {
    float decibel;
    int like;
  } cases[] = {{-160, 1}, {-60, 1}, {-20.5f, 1}, {-20, 1}, {-19.9f, 1},       {-19.8f, 1},
               {-10, 50}, {-1, 95}, {0, 100},    {3, 100}, {std::nanf(""), 1}};
  // Read from the table: NaN and every level at or below -19.8 dB give 1, -10 gives 50, -1 gives
  // 95, and 0 dB or more is held at 100.
  for (const auto& c : cases) EXPECT_EQ(UIDecibelChecker::calcLike(c.decibel), c.like) << c.decibel;
}

// Background level between shouts, well under the -19.8 dB that already maps to 1.
constexpr double kQuiet = -40;
constexpr double kSilent = -std::numeric_limits<double>::infinity();

// Scripted levels, measured for the whole 5 seconds or ended by a touch.
TEST_F(DecibelCheckerTest, ReportsTheLikeVolumeOfTheLoudestLevelOnce) {
  const struct {
    const char* name;
    std::vector<Segment> input;
    double touchAt;  // 0: no touch
    float report;
    int likeNowAtEnd;
  } cases[] = {
      {"silence", {{6, kSilent}}, 0, 1, 1},
      {"one shout at -0.9 dB", {{1, kQuiet}, {0.5, -0.9}, {4.5, kQuiet}}, 0, 95, 1},
      {"-9.9 dB then quiet", {{2, -9.9}, {4, kQuiet}}, 0, 50, 1},
      {"-19.9 dB", {{6, -19.9}}, 0, 1, 1},
      {"a touch after the first shout",
       {{1, -9.9}, {1, kQuiet}, {1, -0.9}, {3, kQuiet}},
       1.5,
       50,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture and its checker live across all cases, so earlier reports are dropped first.
    delegate->reports.clear();
    script(c.input);
    checker->startMeasure();
    EXPECT_EQ(checker->alpha(), 1);
    if (c.touchAt > 0) {
      loop.runFor(c.touchAt);
      checker->touchesEnded({});
      EXPECT_EQ(checker->alpha(), 0);
    }
    loop.runFor(10);
    ASSERT_EQ(delegate->reports.size(), 1u);
    // In the touch case the -9.9 dB second is heard, and the touch at 1.5 s falls before the -0.9
    // dB shout at 2 s, so 50 is reported rather than 95.
    EXPECT_EQ(delegate->reports[0], c.report);
    EXPECT_EQ(checker->decibelLikeNowValue(), c.likeNowAtEnd) << "the digits follow the level";
    EXPECT_FALSE(std::filesystem::exists(documents("TempLike.caf")));
  }
}

TEST_F(DecibelCheckerTest, TheTimerStopsAtTheEndAndTheTimeTextSwitchesAtFourSeconds) {
  script({{6, -9.9}});
  checker->startMeasure();
  loop.runFor(3.5);
  // At 3.5 s into a -9.9 dB input the running form shows the elapsed time and the digits already
  // read 50.
  EXPECT_EQ(checker->timeText(), " 3:50 / 4:00");
  EXPECT_EQ(checker->decibelLikeNowValue(), 50);
  loop.runFor(0.6);
  EXPECT_EQ(checker->timeText(), " 0:0.00 / 4:00") << "the end form from 4 seconds on";
  // At 4.1 s the text has switched but the timer is still alive; by 5.1 s it has reported once and
  // dropped the timer.
  EXPECT_TRUE(checker->timer);
  loop.runFor(1.0);
  ASSERT_EQ(delegate->reports.size(), 1u);
  EXPECT_FALSE(checker->timer) << "no tick after the end";
  loop.runFor(30);
  EXPECT_EQ(delegate->reports.size(), 1u);
}

TEST_F(DecibelCheckerTest, AnEarlyEndReportsOneNotAPreviousMeasure) {
  script({{6, -0.9}});
  checker->startMeasure();
  loop.runFor(6);
  ASSERT_EQ(delegate->reports, std::vector<float>{95});

  // Stopped before its first tick: nothing was measured, the result is the smallest volume.
  checker->startMeasure();
  checker->touchesEnded({});
  loop.runFor(1);
  EXPECT_EQ(delegate->reports, (std::vector<float>{95, 1}));
}

TEST_F(DecibelCheckerTest, WithoutInputNothingIsReported) {
  setInput(Kind(AudioInputOptions::Kind::None));
  // With no input hardware startMeasure refuses and shows an alert, and a later touch plus ten
  // seconds of loop still produce no report.
  EXPECT_FALSE(checker->startMeasure());
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "Audio input hardware not available");
  EXPECT_FALSE(std::filesystem::exists(documents("TempLike.caf"))) << "no measure, no file left";
  checker->touchesEnded({});
  loop.runFor(10);
  EXPECT_TRUE(delegate->reports.empty());
}

}  // namespace
