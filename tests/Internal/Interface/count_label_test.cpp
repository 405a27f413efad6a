/*
 * Drives UICountLabel on the environment's simulated clock and counts how often its delegate is
 * told the count has ended. Each step lasts 0.75 s, so a count from 3 shows 2 at 0.75 s and 1 at
 * 1.5 s, then ends at 2.25 s. When it ends, the last number stays as the text and the label's
 * alpha is 0.
 */
#include <gtest/gtest.h>

#include "Interface/View/UICountLabel.h"
#include "support/app_env.h"

using testing_support::AppEnv;

namespace {
// Delegate that only counts notifyCountEnd calls.
struct Ends : UICountLabelDelegate {
  int ends = 0;
  void notifyCountEnd() override { ++ends; }
};
}  // namespace

TEST(UICountLabel, CountsDownInStepsOfThreeQuartersOfASecond) {
  AppEnv env;
  auto label = UICountLabel::initWithFrame({0, 0, 100, 100});
  auto ends = std::make_shared<Ends>();
  label->setDelegate(ends);
  label->setCount(3);
  EXPECT_EQ(label->text(), "3");
  EXPECT_EQ(label->textColor(), platform::Color(233 / 255.0, 58 / 255.0, 54 / 255.0, 1));
  // 0.74 s is just short of the first step, and the next 0.02 s carries it just past.
  env.runFor(0.74);
  EXPECT_EQ(label->text(), "3");
  env.runFor(0.02);
  EXPECT_EQ(label->text(), "2");
  env.runFor(0.75);
  EXPECT_EQ(label->text(), "1");
  EXPECT_EQ(ends->ends, 0);
  env.runFor(0.75);
  EXPECT_EQ(ends->ends, 1);
  EXPECT_EQ(label->text(), "1");
  EXPECT_EQ(label->alpha(), 0);
  // Five more seconds bring no second end.
  env.runFor(5);
  EXPECT_EQ(ends->ends, 1);
}

TEST(UICountLabel, OneOrLessEndsAfterOneStep) {
  // Any start of 1 or less, zero and negatives included, is shown as given and ends after one 0.75
  // s step, so between 0.7 s and 0.8 s.
  for (int start : {1, 0, -2}) {
    AppEnv env;
    auto label = UICountLabel::initWithFrame({});
    auto ends = std::make_shared<Ends>();
    label->setDelegate(ends);
    label->setCount(start);
    EXPECT_EQ(label->text(), std::to_string(start));
    env.runFor(0.7);
    EXPECT_EQ(ends->ends, 0) << start;
    env.runFor(0.1);
    EXPECT_EQ(ends->ends, 1) << start;
  }
}

TEST(UICountLabel, RestartStopsTheRunningCount) {
  AppEnv env;
  auto label = UICountLabel::initWithFrame({});
  auto ends = std::make_shared<Ends>();
  label->setDelegate(ends);
  label->setCount(3);
  env.runFor(1.0);
  label->setCount(2);  // 0.25 s into the second step of the first count
  EXPECT_EQ(label->text(), "2");
  // The new count of 2 ends at 1.0 + 1.5 = 2.5 s, and the first count would have ended at 2.25 s.
  // No end by 2.4 s shows the first count stopped, and the one end by 2.6 s belongs to the new
  // count.
  env.runFor(1.4);
  EXPECT_EQ(ends->ends, 0);
  env.runFor(0.2);
  EXPECT_EQ(ends->ends, 1);
  env.runFor(5);
  EXPECT_EQ(ends->ends, 1);
}
