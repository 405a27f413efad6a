/*
 * Exercises an AudioManager that keeps indexed slots of voice URLs, each with its own player item,
 * and plays them through one shared player. The fixture writes generated MP3 files into the home
 * documents folder and samples that player while the run loop advances, which yields the order in
 * which slots played. The tests cover continuous play that skips slots with no usable voice, each
 * slot keeping its position when another plays, rewind at the end, how slot indices are inserted
 * and ignored, which file locations are accepted, and clearing during continuous play.
 */
#include <gtest/gtest.h>

#include "Platform/foundation/paths.h"
#include "Platform/media/media_url.h"
#include "Voice/AudioManager.h"
#include "voice_test_support.h"

using Status = platform::PlayerItem::Status;

namespace {

class AudioManagerTest : public voice_test::VoiceFixture {
 protected:
  // Puts back the resource root that the bundle test changes, so later tests do not see it.
  ~AudioManagerTest() override { platform::Paths::setResourceRoot(""); }

  // A voice file of the application (under its home folder).
  std::string voice(double seconds) {
    // The counter gives each call its own file name (v0.mp3, v1.mp3, …), so voices written for the
    // next case never overwrite a file that an earlier slot still points to.
    const std::string path = documents("v" + std::to_string(files++) + ".mp3");
    voice_test::WriteBytes(path, voice_test::Mp3Bytes(seconds));
    return platform::MediaFileURL(path);
  }
  // Which slot's item is current each time one starts playing: sampled every 0.05 s.
  std::vector<int> playedOrder(double seconds) {
    std::vector<int> order;
    for (double t = 0; t < seconds; t += 0.05) {
      auto item = manager->player()->currentItem();
      // Only a running player counts, so a current item that is paused or finished is not
      // recorded.
      if (manager->player()->rate() > 0) {
        for (int i = 0; i < int(manager->count()); ++i) {
          // A slot is added only when it differs from the last one recorded, so a voice that plays
          // across many samples appears once.
          if (manager->getPlayerItem(i) == item && (order.empty() || order.back() != i)) {
            order.push_back(i);
          }
        }
      }
      loop.runFor(0.05);
    }
    return order;
  }

  int files = 0;
  std::shared_ptr<AudioManager> manager = std::make_shared<AudioManager>();
};

TEST_F(AudioManagerTest, ContinuousPlayPlaysEachPlayableSlotInOrderAndStops) {
  const struct {
    const char* name;
    std::optional<std::string> middle;
    std::vector<int> played;
  } cases[] = {
      {"three voices", "ok", {0, 1, 2}},
      {"no voice URL", std::nullopt, {0, 2}},
      {"malformed text", "not a url", {0, 2}},
      {"a voice that fails", "https://voices.example/404.mp3", {0, 2}},
  };
  // Every remote fetch fails with "404", so the https case fails at once without a network.
  platform::SetMediaFetcher([](const std::string&, platform::MediaFetchCompletion done) {
    platform::MediaFetchResult r;
    r.error = "404";
    done(std::move(r));
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the slots from the previous case before the three new ones are set.
    manager->clear();
    manager->setItemURLAt_stringURL(0, voice(0.3));
    // "ok" means a real generated voice; otherwise the case's text, or no URL at all, is passed as
    // it stands.
    manager->setItemURLAt_stringURL(1, c.middle && *c.middle == "ok" ? voice(0.3) : c.middle);
    manager->setItemURLAt_stringURL(2, voice(0.3));
    manager->continuousPlayback();
    // Three 0.3 s voices take 0.9 s, so 2 s of sampling covers the whole run and its stop.
    EXPECT_EQ(playedOrder(2), c.played);
    // At the end of the run continuous mode is off, the next index is back at 0 and the player is
    // stopped.
    EXPECT_FALSE(manager->isContinuous());
    EXPECT_EQ(manager->nextContinuousIndex(), 0);
    EXPECT_EQ(manager->player()->rate(), 0);
  }
}

TEST_F(AudioManagerTest, SlotsKeepTheirPositionAndRewindAfterTheirEnd) {
  manager->clear();
  manager->setItemURLAt_stringURL(0, voice(2.0));
  manager->setItemURLAt_stringURL(1, voice(2.0));
  manager->playAtIndex(0);
  loop.runFor(0.8);
  manager->playAtIndex(1);
  // Switching to slot 1 pauses slot 0's item at 0.8 s instead of rewinding it.
  EXPECT_NEAR(manager->getPlayerItem(0)->currentTime(), 0.8, 1e-6) << "paused where it was";
  loop.runFor(0.5);
  manager->playAtIndex(0);
  EXPECT_NEAR(manager->player()->currentTime(), 0.8, 1e-6) << "resumes";
  // Slot 0 resumes at 0.8 s with 1.2 s left, so 3 s is enough for it to reach its end and be
  // rewound.
  loop.runFor(3);
  EXPECT_EQ(manager->player()->rate(), 0);
  EXPECT_EQ(manager->player()->currentTime(), 0) << "rewound at its end";
  manager->playAtIndex(0);
  loop.runFor(0.5);
  EXPECT_NEAR(manager->player()->currentTime(), 0.5, 1e-6);
}

TEST_F(AudioManagerTest, SlotsAndTheirStatus) {
  EXPECT_EQ(manager->count(), 0u);
  EXPECT_EQ(manager->getPlayerItemStatus(0), 2);
  manager->setItemURLAt_stringURL(0, voice(0.3));
  // A second URL set at index 0 is inserted before the existing one, which moves the voice to slot
  // 1.
  manager->setItemURLAt_stringURL(0, std::nullopt);  // inserted before
  // With a count of 2, index 5 is past the end and nothing is added.
  manager->setItemURLAt_stringURL(5, voice(0.3));    // beyond the end: ignored
  // Index 2 equals the count, so an empty slot is appended and the count becomes 3.
  manager->setItemURLAt_url(2, std::nullopt);
  ASSERT_EQ(manager->count(), 3u);
  EXPECT_EQ(manager->getPlayerItemStatus(0), 2);
  EXPECT_FALSE(manager->getPlayerItem(0));
  // Status 2 is reported for empty slots and for indices outside 0..count-1, such as 3 and -1.
  EXPECT_EQ(manager->getPlayerItemStatus(1), 0) << "loading until played";
  EXPECT_EQ(manager->getPlayerItemStatus(2), 2);
  EXPECT_EQ(manager->getPlayerItemStatus(3), 2);
  EXPECT_EQ(manager->getPlayerItemStatus(-1), 2);
  manager->playAtIndex(1);
  // A run of 0.01 s is enough for the played item to reach status 1.
  loop.runFor(0.01);
  EXPECT_EQ(manager->getPlayerItemStatus(1), 1);
  manager->playAtIndex(7);  // ignored
  EXPECT_EQ(manager->player()->currentItem(), manager->getPlayerItem(1));
}

TEST_F(AudioManagerTest, PlaysTheBundlesSoundButNoOtherFileOutsideTheHome) {
  voice_test::TempDir resources;
  platform::Paths::setResourceRoot(resources.path());
  voice_test::WriteBytes(resources.file("tutorial.mp3"), voice_test::Mp3Bytes(0.3));
  voice_test::TempDir elsewhere;
  voice_test::WriteBytes(elsewhere.file("x.mp3"), voice_test::Mp3Bytes(0.3));

  manager->clear();
  manager->setItemURLAt_url(0, platform::URL::fileURLWithPath(resources.file("tutorial.mp3")));
  manager->setItemURLAt_url(1, platform::URL::fileURLWithPath(elsewhere.file("x.mp3")));
  // The "../.." climbs out of the documents folder, so this path is rejected even though it is
  // built from the home.
  manager->setItemURLAt_stringURL(2, platform::MediaFileURL(documents("../../x.mp3")));
  EXPECT_TRUE(manager->getPlayerItem(0));
  EXPECT_FALSE(manager->getPlayerItem(1));
  EXPECT_FALSE(manager->getPlayerItem(2));
}

TEST_F(AudioManagerTest, ClearedItemsNoLongerMoveThePlayOn) {
  manager->clear();
  manager->setItemURLAt_stringURL(0, voice(1.0));
  manager->setItemURLAt_stringURL(1, voice(1.0));
  manager->continuousPlayback();
  loop.runFor(0.5);
  auto playing = manager->player()->currentItem();
  manager->clear();
  // Two seconds is more than the 0.5 s left of the 1 s voice, so any advance to slot 1 would have
  // happened.
  loop.runFor(2);
  EXPECT_EQ(manager->player()->currentItem(), playing) << "nothing else was played";
  // Clearing leaves continuous mode on and the next index at 1, but it starts no further slot.
  EXPECT_TRUE(manager->isContinuous());
  EXPECT_EQ(manager->nextContinuousIndex(), 1);
}

}  // namespace
