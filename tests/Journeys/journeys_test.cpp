// The application end to end against the seeded local service: five journeys of two people
// through the window, from a first launch to the first user leaving.
#include "support/journeys.h"

#include <gtest/gtest.h>

#include <cstdio>

using testing_support::JourneyWorld;

namespace {

class Journeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world = new JourneyWorld();
    auto started = world->start();
    ASSERT_TRUE(started);
  }
  static void TearDownTestSuite() {
    for (const auto& note : world->notes) std::printf("left out: %s\n", note.c_str());
    delete world;
    world = nullptr;
  }
  static JourneyWorld* world;
};

JourneyWorld* Journeys::world = nullptr;

TEST_F(Journeys, FirstRunEndsOnTheHomeMapWithTheSeededPosts) {
  EXPECT_TRUE(testing_support::JourneyFirstRun(*world));
}

TEST_F(Journeys, RecordedVoiceWithAPhotoIsPostedPinnedAndPlayed) {
  EXPECT_TRUE(testing_support::JourneyRecordAndPost(*world));
}

TEST_F(Journeys, SecondUserFindsThePostLikesAndCommentsByVoice) {
  EXPECT_TRUE(testing_support::JourneySecondUser(*world));
}

TEST_F(Journeys, FirstUserHearsOfTheLikeTheCommentAndTheFollow) {
  EXPECT_TRUE(testing_support::JourneyFirstUserHears(*world));
}

TEST_F(Journeys, ExpiredSessionsLogInAgainThenTheTutorialAndLeaving) {
  EXPECT_TRUE(testing_support::JourneySessionAndLeaving(*world));
}

}  // namespace
