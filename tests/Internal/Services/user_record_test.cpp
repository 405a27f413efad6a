/*
 * Tests how user records are read, written and kept. It covers category masks and reading the API
 * object in UserData, the keyed archive of MineUserData, and UserDataManager. UserDataManager
 * loads the record when its singleton is first used, from Info.dat in the documents folder or else
 * from the user defaults. It writes the record back and updates it on login, withdrawal and
 * refresh. Each block makes its own AppEnv, and AppEnv::resetSingletons plays the next launch,
 * reading the files the previous one left. The load blocks feed damaged, foreign or special files
 * and check what is kept aside and what is rebuilt.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Platform/foundation/file_util.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/property_list.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/user_defaults.h"
#include "Platform/services/analytics.h"
#include "Platform/services/mobile_backend.h"
#include "Platform/services/service_log.h"
#include "Platform/ui/alert_view.h"
#include "Services/UserDataManager.h"
#include "support/app_env.h"

using testing_support::AppEnv;

namespace {

// A missing or unreadable file reads as empty bytes, which the load test rejects before using the
// fixture.
platform::Bytes ReadAll(const std::string& path) {
  return platform::ReadFileBytes(path).value_or(platform::Bytes{});
}

// Scans the logged analytics calls for a sendEvent whose arguments mention lost user data. One
// such call is enough.
bool LostDataEventSent() {
  for (const auto& c : platform::ServiceLog::Instance()->calls("analytics"))
    if (c.call == "sendEvent" && c.args.find("Lost user data") != std::string::npos) return true;
  return false;
}

// Starts analytics with a test tracking id. The lost-data block calls it again after each reset,
// before the record loads.
void StartAnalytics() { platform::Analytics::Instance()->trackerWithTrackingId("UA-TEST"); }

}  // namespace

// Bit n-1 stands for category n, for n from 1 to 18, so 5 (bits 0 and 2) gives 1 and 3. A mask of
// 0 gives no numbers yet joins as all 18. Bits above the 18th are ignored, so 0x40000 gives
// nothing and 0x80000001 just 1.
TEST(UserData, CategoryMasks) {
  struct Case {
    std::int32_t mask;
    std::vector<int> numbers;
    std::string joined;
  };
  const Case cases[] = {
      {0, {}, "1_2_3_4_5_6_7_8_9_10_11_12_13_14_15_16_17_18"},
      {5, {1, 3}, "1_3"},
      {0x3FFFF,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       "1_2_3_4_5_6_7_8_9_10_11_12_13_14_15_16_17_18"},
      {0x40000, {}, ""},
      {static_cast<std::int32_t>(0x80000001u), {1}, "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UserData::getCategories(c.mask), c.numbers) << c.mask;
    EXPECT_EQ(UserData::getCategoriesString(c.mask, "_"), c.joined) << c.mask;
  }
  EXPECT_EQ(UserData::getCategoriesString(5, ", "), "1, 3");
}

// sns_type and category keep their local values although the object carries both keys. A numeric
// id becomes text and a text count becomes a number. A null count becomes 0, while a null image
// stays absent.
TEST(UserData, ReadsTheApiObjectAndKeepsLocalFields) {
  UserData u;
  u.sns_type = 2;
  u.category = 9;
  auto json = nlohmann::json::parse(R"({"id": 1234, "name": "Hanako", "image": null,
      "thumb": "http://m/t.jpg", "to_user_count": "12", "from_user_count": 3, "post_count": null,
      "is_followed": true, "sns_type": 1, "category": 3})");
  u.makeUserFromDictionary(json);
  EXPECT_EQ(u.user_id, "1234");
  EXPECT_EQ(u.name, "Hanako");
  EXPECT_EQ(u.image, std::nullopt);
  EXPECT_EQ(u.thumb, "http://m/t.jpg");
  EXPECT_EQ(u.to_user_count, 12);
  EXPECT_EQ(u.from_user_count, 3);
  EXPECT_EQ(u.post_count, 0);
  EXPECT_TRUE(u.isFollow);
  EXPECT_EQ(u.sns_type, 2);
  EXPECT_EQ(u.category, 9);

  // The second object replaces the id and clears isFollow.
  u.makeUserFromDictionary(nlohmann::json::parse(R"({"id": "x", "is_followed": false})"));
  EXPECT_FALSE(u.isFollow);
  u.makeUserFromDictionary(nullptr);  // an absent object changes nothing
  EXPECT_EQ(u.user_id, "x");
}

TEST(MineUserData, ArchiveRoundTripAndAnotherWritersArchive) {
  AppEnv env;
  MineUserData::registerForArchiving();
  auto record = std::make_shared<MineUserData>();
  record->password = "pw";
  // An empty token must come back empty, not absent.
  record->sessionToken = "";
  record->latestLogin = 1401613503.25;
  record->latestNotify = 1401600000.5;
  record->loginSNS = 1;
  record->userData->user_id = "ID-1";
  record->userData->name = "名前";
  record->userData->isFollow = true;
  record->userData->to_user_count = 7;
  record->userData->category = 5;
  auto back = std::dynamic_pointer_cast<MineUserData>(
      platform::UnarchiveRootObject(platform::ArchiveRootObject(record)).object);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->password, "pw");
  EXPECT_EQ(back->sessionToken, "");
  EXPECT_DOUBLE_EQ(*back->latestLogin, 1401613503.25);
  EXPECT_DOUBLE_EQ(back->latestNotify, 1401600000.5);
  EXPECT_EQ(back->loginSNS, 1);
  EXPECT_EQ(back->userData->name, "名前");
  EXPECT_TRUE(back->userData->isFollow);
  EXPECT_EQ(back->userData->to_user_count, 7);
  EXPECT_EQ(back->userData->category, 5);
  // The record read back is not marked as a first launch.
  EXPECT_FALSE(back->isFirstLaunch);

  // Written by another keyed-archive writer.
  auto other = std::dynamic_pointer_cast<MineUserData>(
      platform::UnarchiveRootObject(
          ReadAll(testing_support::TestsPath("Platform/foundation/fixtures/mine_user_data.plist")))
          .object);
  ASSERT_TRUE(other);
  // Every key the other writer stored, so that a swap of two values cannot pass.
  EXPECT_EQ(other->password, "p4ssw0rd-fixture");
  EXPECT_EQ(other->sessionToken, "token-fixture-0123456789");
  ASSERT_TRUE(other->latestLogin);
  EXPECT_DOUBLE_EQ(*other->latestLogin, 736259415.25 + 978307200.0);  // NS.time since 2001
  EXPECT_DOUBLE_EQ(other->latestNotify, 1714566000.5);
  EXPECT_EQ(other->loginSNS, 2);
  const UserData& u = *other->userData;
  EXPECT_EQ(u.user_id, "8F2C61D4-3B6A-4E0F-9C1D-2A7B5E9F0C13");
  EXPECT_EQ(u.name, "テスト太郎");
  EXPECT_EQ(u.image, "http://media.tavri.example/face/8f2c.jpg");
  EXPECT_EQ(u.thumb, "http://media.tavri.example/face/8f2c.jpg:thumb");
  // Keys the fixture does not hold read as absent, not as empty text.
  EXPECT_EQ(u.description, std::nullopt);
  EXPECT_EQ(u.favorites_area, std::nullopt);
  EXPECT_EQ(u.to_user_count, 12);
  EXPECT_EQ(u.from_user_count, 3);
  EXPECT_EQ(u.post_count, 42);
  EXPECT_EQ(u.favorite_count, 7);
  EXPECT_EQ(u.sns_type, 0);
  EXPECT_EQ(u.category, 0);
  EXPECT_TRUE(u.isFollow);
}

// The first launch makes a 36-character id and marks the record as a first launch with a latest
// login of 0. It writes Info.dat with owner-only permissions: 0600 for the file and 0700 for its
// folder, other bits masked off.
TEST(UserDataManager, FirstLaunchCreatesAndSavesANewRecord) {
  AppEnv env;
  auto m = UserDataManager::Instance();
  const auto& id = m->getUserID();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 36u);
  EXPECT_FALSE(m->isCreatedUser());
  EXPECT_TRUE(m->checkNeedRefresh());
  EXPECT_TRUE(m->mineData()->isFirstLaunch);
  EXPECT_DOUBLE_EQ(m->mineData()->latestLogin.value_or(-1), 0.0);

  struct stat st {};
  ASSERT_EQ(stat(env.documents("Info.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(env.documents().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The next launch reads the same record back.
  AppEnv::resetSingletons();
  EXPECT_EQ(UserDataManager::Instance()->getUserID(), id);
}

TEST(UserDataManager, LoadMatrix) {
  const auto fixture =
      ReadAll(testing_support::TestsPath("Platform/foundation/fixtures/mine_user_data.plist"));
  ASSERT_FALSE(fixture.empty());
  const std::string fixtureId = "8F2C61D4-3B6A-4E0F-9C1D-2A7B5E9F0C13";

  {  // Legacy key first, then "my_data"; migrated into Info.dat and never read again.
    AppEnv env;
    // The settings name the legacy key, so the fixture under "old_key" is read, and the id stored
    // under "my_data" must lose to it.
    auto settings = platform::Settings::fromJSONText(R"({"legacy_user_defaults_key": "old_key"})");
    platform::Settings::setCurrent(*settings);
    auto other = std::make_shared<MineUserData>();
    other->userData->user_id = "FROM-MY-DATA";
    auto defaults = platform::UserDefaults::standard();
    defaults->setData(fixture, "old_key");
    defaults->setData(platform::ArchiveRootObject(other), "my_data");
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(UserDataManager::Instance()->getUserID(), fixtureId);
    EXPECT_TRUE(platform::FileExists(env.documents("Info.dat")));

    // After both defaults keys are removed, the next launch still finds the fixture's id, so the
    // id now comes from Info.dat.
    AppEnv::resetSingletons();
    auto d2 = platform::UserDefaults::standard();
    d2->removeObjectForKey("old_key");
    d2->removeObjectForKey("my_data");
    ASSERT_TRUE(d2->synchronize());
    EXPECT_EQ(UserDataManager::Instance()->getUserID(), fixtureId);
  }
  {  // "my_data" alone; written by another program.
    AppEnv env;
    auto defaults = platform::UserDefaults::standard();
    defaults->setData(fixture, "my_data");
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(UserDataManager::Instance()->getUserID(), fixtureId);
    EXPECT_EQ(UserDataManager::Instance()->mineData()->password, "p4ssw0rd-fixture");
  }
  {  // A corrupt Info.dat is kept aside and loading goes on with the user defaults.
    AppEnv env;
    { std::ofstream(env.documents("Info.dat")) << "not an archive"; }
    auto defaults = platform::UserDefaults::standard();
    defaults->setData(fixture, "my_data");
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(UserDataManager::Instance()->getUserID(), fixtureId);
    int aside = 0;
    for (auto& e : std::filesystem::directory_iterator(env.documents()))
      if (e.path().filename().string().rfind("Info.dat.corrupt", 0) == 0) ++aside;
    EXPECT_EQ(aside, 1);
  }
  {  // A FIFO or a link to a device in place of Info.dat is never opened for reading (it would
     // block or never end): it is kept aside and a fresh record is written.
    for (const std::string kind : {"fifo", "zero"}) {
      AppEnv env;
      const std::string path = env.documents("Info.dat");
      if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      } else {
        ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
      }
      EXPECT_TRUE(UserDataManager::Instance()->getUserID()) << kind;
      // The special file is replaced by a regular file holding the fresh record.
      EXPECT_TRUE(platform::IsRegularFile(path)) << kind;
    }
  }
  {  // A record read only in part (its own id stored as a number, its token as a date) goes on
     // with what was read, and the file as it was is kept before the launch rewrites it.
    AppEnv env;
    // Writes a whole record, then edits its parsed archive so my_id holds a number and my_token a
    // date. Each key must be found and changed once.
    auto whole = std::make_shared<MineUserData>();
    whole->password = "pw-kept";
    whole->sessionToken = "token-kept";
    whole->userData->user_id = "ID-KEEP";
    whole->userData->name = "Hana";
    auto archive = platform::ParsePropertyList(platform::ArchiveRootObject(whole));
    ASSERT_TRUE(archive);
    int changed = 0;
    for (auto& entry : *archive->asDict()->find("$objects")->asArray()) {
      if (!entry.isDict()) continue;
      if (entry.asDict()->contains("my_id")) {
        entry.asDict()->set("my_id", 42);
        ++changed;
      }
      if (entry.asDict()->contains("my_token")) {
        entry.asDict()->set("my_token", platform::PlistValue::date(0));
        ++changed;
      }
    }
    ASSERT_EQ(changed, 2);
    const auto damaged = platform::WriteBinaryPropertyList(*archive).value();
    ASSERT_TRUE(platform::WriteFileAtomically(env.documents("Info.dat"), damaged, 0600));

    auto m = UserDataManager::Instance();
    EXPECT_EQ(m->mineData()->password, "pw-kept");
    EXPECT_EQ(m->mineData()->userData->name, "Hana");
    // The id stored as the wrong type is lost, while the password and the name survive.
    EXPECT_FALSE(m->getUserID());
    std::vector<platform::Bytes> copies;
    for (auto& e : std::filesystem::directory_iterator(env.documents()))
      if (e.path().filename().string().rfind("Info.dat.corrupt", 0) == 0) {
        copies.push_back(ReadAll(e.path().string()));
        struct stat st {};
        ASSERT_EQ(stat(e.path().c_str(), &st), 0);
        // The copy kept aside has owner-only permissions, like Info.dat itself.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
      }
    ASSERT_EQ(copies.size(), 1u);
    // The copy is the damaged file byte for byte, while Info.dat itself has been rewritten.
    EXPECT_EQ(copies[0], damaged);
    EXPECT_NE(ReadAll(env.documents("Info.dat")), damaged);

    // The rewritten record reads whole: the next launch keeps no further copy.
    AppEnv::resetSingletons();
    UserDataManager::Instance();
    int aside = 0;
    for (auto& e : std::filesystem::directory_iterator(env.documents()))
      if (e.path().filename().string().rfind("Info.dat.corrupt", 0) == 0) ++aside;
    EXPECT_EQ(aside, 1);
  }
  {  // A record without a user id reports the lost data at every launch.
    AppEnv env;
    StartAnalytics();
    auto lost = std::make_shared<MineUserData>();
    lost->password = "pw";
    ASSERT_TRUE(platform::WriteFileAtomically(env.documents("Info.dat"),
                                              platform::ArchiveRootObject(lost), 0600));
    UserDataManager::Instance();
    EXPECT_TRUE(LostDataEventSent());
    AppEnv::resetSingletons();
    StartAnalytics();
    UserDataManager::Instance();
    EXPECT_TRUE(LostDataEventSent());
  }
}

TEST(UserDataManager, LoginStateAndWriters) {
  // The wall clock starts at 1.7e9 seconds, so the refresh checks below can move it by exact
  // amounts.
  AppEnv env(1.7e9);
  auto m = UserDataManager::Instance();
  AccountResult login;
  login.user_id = "";
  login.session_token = "tok";
  login.password = "secret";
  // The login carries an empty id, a token and a password.
  m->refreshSessionToken(login);
  EXPECT_NE(m->getUserID(), std::optional<std::string>(""));  // an empty id keeps the old one
  EXPECT_EQ(m->mineData()->password, "secret");
  EXPECT_TRUE(m->isCreatedUser());
  EXPECT_FALSE(m->checkNeedRefresh());

  // A refresh is due only once more than 43200 seconds have passed since the login. Exactly 43200
  // is not enough, and 43200.001 is.
  env.clock().setWallNow(1.7e9 + 43200.0);
  EXPECT_FALSE(m->checkNeedRefresh());
  env.clock().setWallNow(1.7e9 + 43200.001);
  EXPECT_TRUE(m->checkNeedRefresh());

  AccountResult again;
  again.session_token = "tok2";
  m->refreshSessionToken(again);  // an absent password keeps the old one
  EXPECT_EQ(m->mineData()->password, "secret");
  EXPECT_EQ(m->mineData()->sessionToken, "tok2");

  // Withdrawal clears the id and the password, leaves an empty token rather than none, and makes a
  // refresh due. The reload shows that all of this was saved.
  m->withdrawal();
  EXPECT_FALSE(m->isCreatedUser());
  EXPECT_EQ(m->mineData()->sessionToken, std::optional<std::string>(""));
  EXPECT_EQ(m->getUserID(), std::nullopt);
  EXPECT_EQ(m->mineData()->password, std::nullopt);
  EXPECT_TRUE(m->checkNeedRefresh());
  AppEnv::resetSingletons();
  auto reloaded = UserDataManager::Instance();
  EXPECT_EQ(reloaded->mineData()->sessionToken, std::optional<std::string>(""));
  EXPECT_EQ(reloaded->getUserID(), std::nullopt);

  // Creating an account on a record whose id was lost takes the id from the result.
  AccountResult created;
  created.user_id = "NEW-ID";
  created.password = "p";
  created.session_token = "t";
  reloaded->updateMyData("Taro", "http://f", "http://f:thumb", "hi", "Tokyo", created);
  EXPECT_EQ(reloaded->getUserID(), "NEW-ID");
  EXPECT_TRUE(reloaded->isCreatedUser());
}

TEST(UserDataManager, SnsLoginOutcomes) {
  AppEnv env;
  auto backend = platform::MobileBackend::Instance();
  auto m = UserDataManager::Instance();
  std::vector<bool> answers;
  auto handler = [&](bool ok) { answers.push_back(ok); };

  // doRefresh with 0 answers false at once, before the loop has run.
  m->doRefresh(0, handler);
  EXPECT_EQ(answers, std::vector<bool>{false});

  // After a Twitter login as OBJ-1, loginSNS becomes 1. The stored user's ACL lets both that user
  // and the admin id from the settings write.
  backend->setLoginOutcome(platform::LoginProvider::Twitter,
                           platform::LoginOutcome::user("OBJ-1", true));
  m->onTwitterLogin(handler);
  env.runFor(0.1);
  EXPECT_EQ(answers.back(), true);
  EXPECT_EQ(m->mineData()->loginSNS, 1);
  auto acl = backend->storedUserACL("OBJ-1");
  ASSERT_TRUE(acl);
  EXPECT_TRUE(acl->writeAccess("OBJ-1"));
  EXPECT_TRUE(acl->writeAccess(platform::Settings::current()->get("admin_user_id")));

  backend->setLoginOutcome(platform::LoginProvider::Facebook,
                           platform::LoginOutcome::failure(
                               platform::BackendError::dictionary(1, {{"error", "denied"}})));
  // doRefresh with 2 takes the Facebook outcome set above. The failure's "error" entry becomes the
  // alert message, and the record keeps loginSNS 1.
  m->doRefresh(2, handler);
  env.runFor(0.1);
  EXPECT_EQ(answers.back(), false);
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "denied");
  EXPECT_EQ(m->mineData()->loginSNS, 1);  // the record is unchanged
}

// Replacing the documents folder with a plain file makes the save fail. An "Error" alert appears,
// yet the in-memory latestNotify keeps the new time.
TEST(UserDataManager, FailedSaveShowsAnErrorAndKeepsTheRecord) {
  AppEnv env;
  auto m = UserDataManager::Instance();
  platform::AlertView::resetRegistry();
  std::filesystem::remove_all(env.documents());
  { std::ofstream(env.documents()) << "a file where the folder should be"; }
  m->setLastNotify();
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Error");
  EXPECT_DOUBLE_EQ(m->mineData()->latestNotify, platform::Now());
}
