/*
 * Tests VoiceFile: saving the current documents MySound.mp3 into the home's Voices folder under a
 * local-time name, listing that folder, and copying a saved voice back over the current MP3. The
 * fixture pins TZ to Asia/Tokyo so the names are predictable and puts the previous value back
 * afterwards. The manual loop's wall clock sets the time of each save.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>

#include "Platform/base/date.h"
#include "Platform/foundation/file_util.h"
#include "Voice/VoiceFile.h"
#include "voice_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class VoiceFileTest : public voice_test::VoiceFixture {
 protected:
  VoiceFileTest() {
    // getenv returns null when TZ is unset; the destructor then unsets it instead of restoring a
    // value, and each change is followed by tzset so local-time conversion sees it.
    const char* tz = std::getenv("TZ");
    if (tz) oldTZ_ = tz;
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
  }
  ~VoiceFileTest() override {
    if (oldTZ_) {
      setenv("TZ", oldTZ_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string voice(const std::string& name) { return home.path() + "/Voices/" + name; }
  void writeCurrent(const Bytes& b) { voice_test::WriteBytes(documents("MySound.mp3"), b); }
  Bytes current() { return voice_test::ReadBytes(documents("MySound.mp3")); }

 private:
  std::optional<std::string> oldTZ_;
};

TEST_F(VoiceFileTest, SavedVoicesAreNamedByLocalTimeAndNeverReplaced) {
  // 2023-11-14 22:13:20 UTC is 2023-11-15 07:13:20 in Tokyo.
  loop.clock->setWallNow(1700000000.4);
  EXPECT_FALSE(VoiceFile::saveEffectedFile()) << "no current MP3 yet";

  writeCurrent({1, 2, 3});
  EXPECT_TRUE(VoiceFile::saveEffectedFile());
  EXPECT_EQ(voice_test::ReadBytes(voice("2023-11-15-07-13-20.mp3")), (Bytes{1, 2, 3}));

  writeCurrent({4, 5});
  // A second save within the same second finds the name taken, returns false and leaves the first
  // file as it was.
  EXPECT_FALSE(VoiceFile::saveEffectedFile()) << "the same second gives the same name";
  EXPECT_EQ(voice_test::ReadBytes(voice("2023-11-15-07-13-20.mp3")), (Bytes{1, 2, 3}));

  loop.clock->setWallNow(1700000001.0);
  EXPECT_TRUE(VoiceFile::saveEffectedFile());
  EXPECT_EQ(voice_test::ReadBytes(voice("2023-11-15-07-13-21.mp3")), (Bytes{4, 5}));
}

TEST_F(VoiceFileTest, AVoiceSavedOnlyInPartLeavesNothingBehind) {
  // The disk fills in the middle of the copy: no short voice under the final name, nor anything
  // else in the folder.
  loop.clock->setWallNow(1700000000.4);
  writeCurrent(Bytes(64 * 1024, 7));
  // 1000 bytes of write space against a 64 KiB source forces the copy to fail part way; nullopt
  // lifts the limit again.
  platform::SetWriteSpaceForTesting(1000);
  EXPECT_FALSE(VoiceFile::saveEffectedFile());
  platform::SetWriteSpaceForTesting(std::nullopt);
  EXPECT_EQ(VoiceFile::getArrayVoice(), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::is_empty(home.path() + "/Voices"));
  // With space back, the same second's name is free, so no partial file held it.
  EXPECT_TRUE(VoiceFile::saveEffectedFile());
  EXPECT_EQ(voice_test::ReadBytes(voice("2023-11-15-07-13-20.mp3")), Bytes(64 * 1024, 7));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path() + "/Voices"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(VoiceFileTest, ListsOnlyNamesEndingInLowerCaseMp3) {
  // No folder yields an empty optional, an empty folder an empty list.
  EXPECT_FALSE(VoiceFile::getArrayVoice()) << "no folder yet";
  std::filesystem::create_directories(home.path() + "/Voices");
  EXPECT_EQ(VoiceFile::getArrayVoice(), std::vector<std::string>{});
  for (const char* name : {"a.mp3", "b.MP3", "c.mp3.txt", "d.caf", "e.mp3"}) {
    voice_test::WriteBytes(voice(name), {1});
  }
  auto names = VoiceFile::getArrayVoice();
  ASSERT_TRUE(names);
  // Listing order is not asserted, so the names are sorted first; b.MP3, c.mp3.txt and d.caf fall
  // out because the suffix test is exact and case-sensitive.
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"a.mp3", "e.mp3"}));
}

TEST_F(VoiceFileTest, ChoosingASavedVoiceReplacesTheCurrentMp3) {
  std::filesystem::create_directories(home.path() + "/Voices");
  voice_test::WriteBytes(voice("old.mp3"), {9, 9, 9, 9});
  writeCurrent({1});

  EXPECT_TRUE(VoiceFile::swapLocalToEffect("old.mp3"));
  EXPECT_EQ(current(), (Bytes{9, 9, 9, 9}));
  EXPECT_EQ(voice_test::ReadBytes(voice("old.mp3")), (Bytes{9, 9, 9, 9})) << "a copy";

  EXPECT_FALSE(VoiceFile::swapLocalToEffect("missing.mp3"));
  EXPECT_EQ(current(), (Bytes{9, 9, 9, 9}));

  std::filesystem::remove(documents("MySound.mp3"));
  EXPECT_TRUE(VoiceFile::swapLocalToEffect("old.mp3")) << "also without a current MP3";
  EXPECT_EQ(current(), (Bytes{9, 9, 9, 9}));
}

}  // namespace
