/*
 * Tests VoiceManager, which plays the voices of a list of posts either one index at a time or
 * continuously, announcing each index to its delegate. HomeScreen stands in for that delegate: it
 * records each event with its monotonic time and answers an announced index by posting playAtIndex
 * to the main loop, so continuous play advances by the path the screen uses. VoiceManagerTest
 * serves http voice URLs from an in-memory map through the media fetcher and resets the singleton
 * after each test. VoiceManagerServiceTest instead fetches seeded voices from a local service over
 * TLS.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"
#include "Platform/media/media_url.h"
#include "Services/PostData.h"
#include "Voice/VoiceManager.h"
#include "support/local_service.h"
#include "voice_test_support.h"

using Status = platform::PlayerItem::Status;

namespace {

// What the home screen does: each announced index selects its pin, which plays the post on the
// next turn of the main loop.
class HomeScreen : public VoiceManagerDelegate {
 public:
  void notifyContinuousIndex(std::int32_t index) override {
    events.push_back("index " + std::to_string(index));
    // Monotonic times let tests compare the gap between announcements with the voice lengths.
    times.push_back(platform::RunLoop::main().clock().monotonic());
    // Held weakly so a post left in the loop after the singleton is reset does nothing.
    std::weak_ptr<VoiceManager> weak = manager;
    platform::PostMain([weak, index] {
      if (auto m = weak.lock()) m->playAtIndex(index);
    });
  }
  void notifyContinuousEnd() override {
    events.push_back("end");
    times.push_back(platform::RunLoop::main().clock().monotonic());
  }
  void notifyEndPlay() override { events.push_back("end play"); }

  std::weak_ptr<VoiceManager> manager;
  std::vector<std::string> events;
  std::vector<double> times;
};

class VoiceManagerTest : public voice_test::VoiceFixture {
 protected:
  VoiceManagerTest() {
    // The service's voices: http URLs answered from memory at once.
    platform::SetMediaFetcher([this](const std::string& url, platform::MediaFetchCompletion done) {
      platform::MediaFetchResult r;
      auto it = served.find(url);
      if (it != served.end()) {
        r.ok = true;
        r.data = it->second;
      } else {
        r.error = "404";
      }
      done(std::move(r));
    });
    manager = VoiceManager::Instance();
    screen->manager = manager;
    manager->setDelegate(screen);
  }
  // Drops the singleton so the next test's Instance() builds a fresh manager.
  ~VoiceManagerTest() override { VoiceManager::resetInstance(); }

  // A post whose voice lasts `seconds`, served over http.
  std::shared_ptr<PostData> post(double seconds) {
    // Numbered by how many voices are already served, so each call gives a new URL: 0.mp3, then
    // 1.mp3, and so on.
    const std::string url = "https://voices.example/" + std::to_string(served.size()) + ".mp3";
    served[url] = voice_test::Mp3Bytes(seconds);
    return postWithURL(url);
  }
  static std::shared_ptr<PostData> postWithURL(std::optional<std::string> url) {
    auto p = std::make_shared<PostData>();
    p->soundURL = std::move(url);
    return p;
  }

  std::map<std::string, std::vector<std::uint8_t>> served;
  std::shared_ptr<VoiceManager> manager;
  std::shared_ptr<HomeScreen> screen = std::make_shared<HomeScreen>();
};

TEST_F(VoiceManagerTest, ContinuousPlayAnnouncesEachIndexSkipsAFailedVoiceAndEnds) {
  // home is <root>/home, so this file lands in the temporary root outside the home folder and is
  // still removed with it.
  const std::string outside = home.file("../elsewhere.mp3");
  voice_test::WriteBytes(outside, voice_test::Mp3Bytes(0.5));
  const struct {
    const char* name;
    std::optional<std::string> url;
  } broken[] = {
      {"no voice URL", std::nullopt},
      {"a voice the service cannot give", "https://voices.example/missing.mp3"},
      {"a file the application did not make", platform::MediaFileURL(outside)},
      {"not a URL", "voice 1.mp3"},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name);
    screen->events.clear();
    screen->times.clear();
    manager->setArrayPostData({post(0.5), postWithURL(b.url), post(0.5)});
    manager->continuousPlayback();
    // The first index is announced inside continuousPlayback, before the loop runs.
    EXPECT_EQ(screen->events, std::vector<std::string>{"index 0"}) << "at once";
    loop.runFor(5);
    EXPECT_EQ(screen->events, (std::vector<std::string>{"index 0", "index 1", "index 2", "end"}));
    ASSERT_EQ(screen->times.size(), 4u);
    EXPECT_NEAR(screen->times[1] - screen->times[0], 0.5, 0.01);
    // Each broken middle voice fails at once, so index 2 is announced at the same virtual time as
    // index 1, while the working voices each take 0.5 s.
    EXPECT_NEAR(screen->times[2], screen->times[1], 1e-9) << "the failure moves on at once";
    EXPECT_NEAR(screen->times[3] - screen->times[2], 0.5, 0.01);
    EXPECT_FALSE(manager->isContinuous());
    EXPECT_EQ(manager->player()->rate(), 0);
    EXPECT_TRUE(manager->isSoundLoaded(1)) << "a failed voice counts as loaded";
  }
}

TEST_F(VoiceManagerTest, ContinuousPlayOfNothingEndsAtOnce) {
  manager->setArrayPostData({});
  manager->continuousPlayback();
  EXPECT_EQ(screen->events, std::vector<std::string>{"end"});
}

TEST_F(VoiceManagerTest, StoppingEndsContinuousPlayWithoutTheEnd) {
  manager->setArrayPostData({post(1.0), post(1.0)});
  manager->continuousPlayback();
  loop.runFor(0.5);
  // Half-way through the first 1 s voice; the five seconds that follow must bring neither index 1
  // nor end.
  manager->stop();
  EXPECT_FALSE(manager->isContinuous());
  EXPECT_EQ(manager->player()->rate(), 0);
  EXPECT_EQ(manager->player()->currentTime(), 0) << "rewound";
  loop.runFor(5);
  EXPECT_EQ(screen->events, std::vector<std::string>{"index 0"});
}

TEST_F(VoiceManagerTest, SinglePlayFromTheStartAndItsEnd) {
  manager->setArrayPostData({post(1.0), postWithURL(std::nullopt)});
  // Before any play the http voice is unopened, the post without a URL already counts as loaded,
  // and index 2 lies outside the two-post list.
  EXPECT_FALSE(manager->isSoundLoaded(0)) << "not opened before it plays";
  EXPECT_TRUE(manager->isSoundLoaded(1));
  EXPECT_FALSE(manager->isSoundLoaded(2));

  manager->playAtIndex(0);
  loop.runFor(0.6);
  EXPECT_TRUE(manager->isSoundLoaded(0));
  manager->playAtIndex(0);
  // Replaying the same index rewinds rather than resuming from 0.6 s.
  EXPECT_EQ(manager->player()->currentTime(), 0) << "each play starts from the start";
  loop.runFor(2);
  // Single play ends with end play only; no index or end is announced.
  EXPECT_EQ(screen->events, std::vector<std::string>{"end play"});

  // Outside the list: nothing happens.
  manager->playAtIndex(5);
  manager->playAtIndex(-1);
  EXPECT_EQ(manager->player()->currentItem(), manager->itemAt(0));

  // A voice that cannot be played is made current (a bar lent the player shows it as broken)
  // but not played, and nothing more happens in single play.
  manager->playAtIndex(1);
  loop.runFor(1);
  EXPECT_EQ(manager->player()->currentItem()->status(), Status::Failed);
  EXPECT_EQ(screen->events, std::vector<std::string>{"end play"});
}

TEST_F(VoiceManagerTest, ReplacedItemsNoLongerCallTheManager) {
  manager->setArrayPostData({post(1.0)});
  manager->playAtIndex(0);
  loop.runFor(0.5);
  auto old = manager->player()->currentItem();
  manager->setArrayPostData({post(1.0), post(1.0)});
  // Replacing the list keeps the item that is playing; it runs on to its end at 1.0 s, yet no
  // event reaches the delegate.
  EXPECT_EQ(manager->player()->currentItem(), old) << "the playing item stays";
  EXPECT_EQ(manager->count(), 2u);
  loop.runFor(2);
  EXPECT_EQ(manager->player()->currentTime(), 1.0) << "it played to its end";
  EXPECT_TRUE(screen->events.empty());
}

// The voices of the local service's seeded posts, downloaded over TLS through URL loading and
// played one after another.
class VoiceManagerServiceTest : public voice_test::VoiceFixture {
 protected:
  ~VoiceManagerServiceTest() override {
    VoiceManager::resetInstance();
    // An empty config puts URL loading back to its defaults for later tests.
    platform::SetURLLoadingConfig({});
  }
  // The voice URLs the service holds for its first posts.
  static std::vector<std::string> VoiceURLs(const std::string& dataDir, int count) {
    std::vector<std::string> urls;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((dataDir + "/service.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT voice FROM posts WHERE voice != '' ORDER BY id LIMIT ?",
                             -1, &st, nullptr) == SQLITE_OK) {
        // Binds count to the single LIMIT parameter, which SQLite numbers from 1.
        sqlite3_bind_int(st, 1, count);
        while (sqlite3_step(st) == SQLITE_ROW) {
          urls.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return urls;
  }
};

TEST_F(VoiceManagerServiceTest, PlaysTheServicesVoicesOneAfterAnother) {
  testsupport::LocalService service;
  ASSERT_TRUE(service.start({std::make_pair(35.68, 139.76)})) << service.error();
  // Trust and reach the service as the application does with its settings.
  auto settings = platform::Settings::load(service.settingsPath());
  ASSERT_TRUE(settings);
  platform::URLLoadingConfig config;
  config.caFile = settings->get(platform::setting::kCaFile);
  config.hostMap = settings->hosts();
  platform::SetURLLoadingConfig(config);
  const auto urls = VoiceURLs(service.dataDir(), 3);
  ASSERT_EQ(urls.size(), 3u);

  auto manager = VoiceManager::Instance();
  auto screen = std::make_shared<HomeScreen>();
  screen->manager = manager;
  manager->setDelegate(screen);
  std::vector<std::shared_ptr<PostData>> posts;
  for (const auto& url : urls) {
    // The store's public URLs ("http://<bucket>/<key>") are plain http, which the stand-in does
    // not speak: its objects are read path-style over its TLS port instead.
    const std::string prefix = "http://" + service.bucket() + "/";
    // rfind at position 0 is a starts-with test.
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    posts.push_back(std::make_shared<PostData>());
    posts.back()->soundURL =
        service.baseURL() + "/" + service.bucket() + "/" + url.substr(prefix.size());
  }
  manager->setArrayPostData(posts);
  manager->continuousPlayback();
  // Waits for three announcements plus the end, with 60 as the bound on the wait.
  ASSERT_TRUE(loop.loop().runUntil([&] { return screen->events.size() == 4; }, 60));
  EXPECT_EQ(screen->events, (std::vector<std::string>{"index 0", "index 1", "index 2", "end"}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(manager->itemAt(i)->status(), Status::ReadyToPlay) << urls[std::size_t(i)];
    // Real downloads are checked to have decoded to a playable length above 0.2 s.
    EXPECT_GT(manager->itemAt(i)->duration(), 0.2);
  }
  // Each voice played whole before the next was announced.
  EXPECT_NEAR(screen->times[1] - screen->times[0], manager->itemAt(0)->duration(), 0.01);
  EXPECT_NEAR(screen->times[3] - screen->times[2], manager->itemAt(2)->duration(), 0.01);
}

}  // namespace
