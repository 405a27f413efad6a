/*
 * Tests the singleton services (backend, analytics, ad network, crash reporter, invitations)
 * through the shared ServiceLog that records their calls: each call is kept in memory and, once a
 * file is set, appended as one JSON line, with secret arguments shown only by their length. The
 * fixture resets every singleton and a per-process temp folder before each test, so no call, user
 * or scripted outcome carries over. Backend logins, saves and queries answer with outcomes or
 * errors the tests script beforehand, delivered through the main loop, on a worker thread or
 * inline, as the delivery setting chooses. The log files are checked for owner-only permissions,
 * for a size bound with one rotated file, and for keeping what was already in them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/device_options.h"
#include "Platform/services/ad_network.h"
#include "Platform/services/analytics.h"
#include "Platform/services/crash_reporter.h"
#include "Platform/services/invitations.h"
#include "Platform/services/mobile_backend.h"
#include "Platform/services/service_log.h"
#include "support/manual_loop.h"

using namespace platform;
using nlohmann::json;
using Names = std::vector<std::string>;

namespace {

class ServicesTest : public ::testing::Test {
 protected:
  // Every singleton is reset so no test sees calls, users or scripted answers left by another; the
  // folder is removed in case an earlier run left it behind.
  void SetUp() override {
    ServiceLog::resetInstance();
    MobileBackend::resetInstance();
    Analytics::resetInstance();
    AdNetwork::resetInstance();
    CrashReporter::resetInstance();
    Invitations::resetInstance();
    dir_ = std::filesystem::temp_directory_path() / ("services_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override {
    ServiceLog::resetInstance();
    std::filesystem::remove_all(dir_);
  }

  static std::shared_ptr<ServiceLog> log() { return ServiceLog::Instance(); }
  static std::shared_ptr<MobileBackend> backend() { return MobileBackend::Instance(); }
  // Each ServiceCall keeps its arguments as JSON text, and parsing it lets tests compare whole
  // objects.
  static json args(const ServiceCall& c) { return json::parse(c.args); }
  static std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  testing_support::ManualLoop loop_;
  std::filesystem::path dir_;
};

// The launch-time set-up: every call lands in memory and in the file in call order, and no key is
// ever written in clear.
TEST_F(ServicesTest, CallsAreLoggedInOrderWithKeysRedacted) {
  // Keys of known lengths, so the redacted form "<redacted len=N>" can be checked against a known
  // N.
  const std::string appKey(64, 'a'), clientKey(64, 'b'), crashKey(40, 'c'), inviteKey(32, 'd');
  const std::string consumerKey = "CONSUMERKEY19CHARSx", consumerSecret(42, 'S');
  const auto file = dir_ / "home/Library/Logs/services.jsonl";

  AdNetwork::Instance()->sendDeviceIdentifier();  // recorded before the file is set: still written
  log()->setFile(file.string());
  CrashReporter::Instance()->startWithApiKey(crashKey);
  Invitations::Instance()->setApiKey(inviteKey);
  Invitations::Instance()->setFacebookAppId("1234567890");
  backend()->setApplicationKey(appKey, clientKey);
  backend()->setTwitterConsumerKey(consumerKey, consumerSecret);
  backend()->initializeFacebook();
  backend()->handleRichPush(json());
  backend()->trackAppOpened(json{{"k", 1}});
  Analytics::Instance()->setDispatchInterval(120.0);
  Analytics::Instance()->setTrackUncaughtExceptions(false);
  Analytics::Instance()->setLoggerLevel(0);
  Analytics::Instance()->trackerWithTrackingId("TRACKING-ID-1");

  // The indices used below: 4 is setApplicationKey, 5 setTwitterConsumerKey, 7 handleRichPush, 9
  // setDispatchInterval.
  const Names expected = {"ad.sendDeviceIdentifier",
                          "crash.startWithApiKey",
                          "invitations.setApiKey",
                          "invitations.setFacebookAppId",
                          "backend.setApplicationKey",
                          "backend.setTwitterConsumerKey",
                          "backend.initializeFacebook",
                          "backend.handleRichPush",
                          "backend.trackAppOpened",
                          "analytics.setDispatchInterval",
                          "analytics.setTrackUncaughtExceptions",
                          "analytics.setLoggerLevel",
                          "analytics.trackerWithTrackingId"};
  EXPECT_EQ(log()->callNames(), expected);

  const auto calls = log()->calls();
  EXPECT_EQ(args(calls[4]),
            (json{{"applicationKey", "<redacted len=64>"}, {"clientKey", "<redacted len=64>"}}));
  EXPECT_EQ(args(calls[5])["consumerSecret"], "<redacted len=42>");
  // An empty json() payload is logged as null rather than dropped.
  EXPECT_EQ(args(calls[7]), (json{{"payload", nullptr}}));
  EXPECT_EQ(args(calls[9]), (json{{"seconds", 120.0}}));

  // The file: one JSON object per line, same order and arguments, owner-only, no secret in it.
  const std::string text = readFile(file);
  std::istringstream lines(text);
  std::string line;
  std::size_t i = 0;
  // Line i of the file must match call i; ASSERT_LT stops before indexing past the end if the file
  // has extra lines, and the count check afterwards catches missing ones.
  for (; std::getline(lines, line); ++i) {
    ASSERT_LT(i, calls.size());
    json j = json::parse(line);
    EXPECT_EQ(j["service"], calls[i].service);
    EXPECT_EQ(j["call"], calls[i].call);
    EXPECT_EQ(j["args"], args(calls[i]));
  }
  EXPECT_EQ(i, calls.size());
  // None of the six secrets may appear anywhere in the file's text.
  for (const auto& secret : {appKey, clientKey, crashKey, inviteKey, consumerKey, consumerSecret})
    EXPECT_EQ(text.find(secret), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Masking with 0777 drops the file-type bits; the file must be 0600, and the folder made for it
  // by setFile 0700.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A log found readable by others (an older version left it so) is tightened when opened.
TEST_F(ServicesTest, ALooseLogFileIsTightenedToItsOwner) {
  const auto file = dir_ / "loose/services.jsonl";
  std::filesystem::create_directories(file.parent_path());
  // Seeds the file with one line and loosens it to 0644 before the log opens it.
  std::ofstream(file) << "{}\n";
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  log()->setFile(file.string());
  AdNetwork::Instance()->sendDeviceIdentifier();
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // rfind at position 0 tests for a prefix: the old line stays first and the new record follows
  // it.
  EXPECT_EQ(readFile(file).rfind("{}\n{", 0), 0u) << "what was there is kept";
}

TEST_F(ServicesTest, UnwritableLogFileIsReportedAndMemoryGoesOn) {
  std::filesystem::create_directories(dir_);
  // Because "plain" is a regular file, no Logs folder can be created beneath it.
  std::ofstream(dir_ / "plain") << "x";  // a file where a folder would have to be
  LogCapture capture;
  log()->setFile((dir_ / "plain/Logs/services.jsonl").string());
  AdNetwork::Instance()->sendDeviceIdentifier();
  EXPECT_TRUE(capture.contains("Services log: cannot"));
  // The failure is logged, and the call is still recorded in memory.
  EXPECT_EQ(log()->callNames(), Names{"ad.sendDeviceIdentifier"});
}

// Both logs of the home (the console lines and the service calls) are written for as long as the
// application is used: each keeps within its bound, the lines before in "<name>.1", and the
// newest line is always the last of the file.
TEST_F(ServicesTest, TheHomesLogsKeepWithinTheirBoundAcrossManyLines) {
  // 300 bytes per file; both the seeded content and the 230 lines go well past it, forcing
  // rotation.
  constexpr std::int64_t kBound = 300;
  struct Writer {
    const char* name;
    std::function<void(const std::filesystem::path&)> open;
    std::function<void(int)> write;  // one line naming the number
    std::function<void()> close;
  };
  const std::vector<Writer> writers = {
      {"console.log",
       [](const std::filesystem::path& f) {
         ASSERT_TRUE(SetLogDestination(f.string(), false, nullptr, kBound));
       },
       [](int i) { Log("line " + std::to_string(i)); },
       [] { SetLogDestination(std::nullopt, true); }},
      {"services.jsonl", [](const std::filesystem::path& f) { log()->setFile(f.string(), kBound); },
       [](int i) { Analytics::Instance()->setDispatchInterval(i); },
       [] { log()->setFile(std::nullopt); }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    const auto folder = dir_ / "Logs";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / w.name;
    // The seeded file alone is 1201 bytes, four times the bound plus a newline, so the first open
    // must cope with an oversized file.
    std::ofstream(file) << std::string(kBound * 4, 'x') << "\n";  // left by an earlier version
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    w.open(file);
    // Writing, closing, reopening and writing again checks that the bound also holds when a later
    // run appends.
    for (int i = 1; i <= 200; ++i) w.write(i);
    w.close();
    // A new run appends to what is there and keeps the bound too.
    w.open(file);
    for (int i = 201; i <= 230; ++i) w.write(i);
    w.close();

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the live file and a single older generation ".1" may exist.
    EXPECT_EQ(names, (Names{w.name, std::string(w.name) + ".1"}));
    for (const auto& f : {file, std::filesystem::path(file.string() + ".1")}) {
      EXPECT_LE(std::filesystem::file_size(f), std::uintmax_t(kBound)) << f;
      struct stat st {};
      ASSERT_EQ(::stat(f.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
    // The newest lines, whole and in order, end the file.
    const std::string text = readFile(file);
    // Putting ".1" before the live file gives the lines in write order, so "230" must come after
    // the last "229".
    const std::string both = readFile(file.string() + ".1") + text;
    const auto last = both.rfind("229");
    ASSERT_NE(last, std::string::npos);
    EXPECT_NE(both.find("230", last), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    // Searching back from size-2 skips the final newline and finds the one before the last line;
    // if there is none, npos+1 wraps to 0 and the whole text is searched.
    EXPECT_NE(text.substr(text.rfind('\n', text.size() - 2) + 1).find("230"), std::string::npos)
        << text;
  }
}

// Routes to the provider's login; the Facebook path always asks for the same three permissions,
// which the login test later looks for in the log.
void logIn(LoginProvider provider, MobileBackend::LoginCompletion done) {
  if (provider == LoginProvider::Twitter)
    MobileBackend::Instance()->logInWithTwitter(std::move(done));
  else
    MobileBackend::Instance()->logInWithFacebook(
        {"publish_actions", "publish_stream", "offline_access"}, std::move(done));
}

struct LoginCase {
  const char* name;
  LoginProvider provider;
  std::optional<LoginOutcome> outcome;  // none: nothing scripted
  std::string expectedMessage;          // empty: a user comes back
};

TEST_F(ServicesTest, LoginsAnswerTheScriptedOutcomeOnTheMainLoop) {
  const LoginCase cases[] = {
      {"new twitter user", LoginProvider::Twitter, LoginOutcome::user("OBJ1", true), ""},
      {"known facebook user", LoginProvider::Facebook, LoginOutcome::user("OBJ2", false), ""},
      {"text error", LoginProvider::Twitter,
       LoginOutcome::failure(BackendError::text(401, "cancelled")), "cancelled"},
      {"dictionary error", LoginProvider::Facebook,
       LoginOutcome::failure(BackendError::dictionary(400, {{"error", "bad token"}})), "bad token"},
      {"nothing scripted", LoginProvider::Twitter, std::nullopt,
       "Twitter login is not available on this device."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MobileBackend::resetInstance();
    if (c.outcome) {
      // Someone is logged in already; then the next login is scripted.
      backend()->setLoginOutcome(c.provider, LoginOutcome::user("BEFORE", false));
      // An empty completion is passed; running the loop delivers this login, so a current user
      // exists before the scripted outcome is set.
      logIn(c.provider, {});
      loop_.runFor(0);
      ASSERT_EQ(backend()->currentUser()->objectId(), "BEFORE");
      backend()->setLoginOutcome(c.provider, *c.outcome);
    }

    int calls = 0;
    std::shared_ptr<BackendUser> user;
    std::optional<BackendError> error;
    auto done = [&](std::shared_ptr<BackendUser> u, std::optional<BackendError> e) {
      ++calls;
      user = u;
      error = e;
      EXPECT_TRUE(RunLoop::isMainThread());
    };
    logIn(c.provider, done);
    EXPECT_EQ(calls, 0);  // never inside the call
    // Running the loop for zero time is enough to deliver the answer, which must arrive exactly
    // once, on the main thread.
    loop_.runFor(0);
    ASSERT_EQ(calls, 1);
    if (c.expectedMessage.empty()) {
      ASSERT_TRUE(user);
      EXPECT_FALSE(error);
      EXPECT_EQ(user->objectId(), *c.outcome->objectId);
      EXPECT_EQ(user->isNew(), c.outcome->isNew);
      EXPECT_EQ(backend()->currentUser(), user);
    } else {
      EXPECT_FALSE(user);
      ASSERT_TRUE(error);
      const auto& d = error->localizedDescription;
      // The description holds either plain text or a dictionary; for a dictionary the message is
      // its "error" entry.
      EXPECT_EQ(std::holds_alternative<std::string>(d) ? std::get<std::string>(d)
                                                       : std::get<1>(d).at("error"),
                c.expectedMessage);
      // A failed login leaves the current user as it was.
      if (c.outcome)
        EXPECT_EQ(backend()->currentUser()->objectId(), "BEFORE");
      else
        EXPECT_FALSE(backend()->currentUser());
    }
  }
  // The last case logs in with Twitter, so the backend's latest call is logInWithTwitter; the
  // latest Facebook login is found by searching backwards.
  auto last = log()->calls("backend").back();
  EXPECT_EQ(last.call, "logInWithTwitter");
  auto fb = log()->calls("backend");
  auto it = std::find_if(fb.rbegin(), fb.rend(),
                         [](const ServiceCall& c) { return c.call == "logInWithFacebook"; });
  EXPECT_EQ(args(*it)["permissions"],
            (json{"publish_actions", "publish_stream", "offline_access"}));
}

// The client's own refusals are worded in the device's language, like the system's texts.
TEST_F(ServicesTest, LoginRefusalsOfTheClientItselfFollowTheDeviceLanguage) {
  struct Case {
    const char* language;
    LoginProvider provider;
    std::optional<LoginOutcome> outcome;  // none: nothing scripted
    std::string message;
  };
  const Case cases[] = {
      {"ja", LoginProvider::Twitter, std::nullopt, "このデバイスではTwitterでログインできません。"},
      {"ja-JP", LoginProvider::Facebook, std::nullopt,
       "このデバイスではFacebookでログインできません。"},
      {"ja", LoginProvider::Twitter, LoginOutcome{},
       "ログインの応答にユーザーが含まれていませんでした。"},
      {"en", LoginProvider::Facebook, std::nullopt,
       "Facebook login is not available on this device."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    MobileBackend::resetInstance();
    // Builds device options whose only preferred language is the case's; "ja-JP" is expected to
    // get the same wording as "ja".
    auto device = DeviceOptions::fromJSONText(std::string(R"({"preferred_languages": [")") +
                                              c.language + R"("]})");
    ASSERT_TRUE(device);
    DeviceOptions::setCurrent(*device);
    // An empty LoginOutcome holds no user, which draws a different client-side refusal from having
    // nothing scripted at all.
    if (c.outcome) backend()->setLoginOutcome(c.provider, *c.outcome);
    std::optional<BackendError> error;
    logIn(c.provider,
          [&](std::shared_ptr<BackendUser>, std::optional<BackendError> e) { error = e; });
    loop_.runFor(0);
    ASSERT_TRUE(error);
    EXPECT_EQ(std::get<std::string>(error->localizedDescription), c.message);
  }
  // Restores the default device options so that later tests do not run in the last case's
  // language.
  DeviceOptions::resetCurrent();
}

TEST_F(ServicesTest, CurrentUserFieldsAccessListSaveAndLogout) {
  // Inline delivery completes the login inside the call, so currentUser is set without running a
  // loop.
  backend()->setLoginDelivery(MobileBackend::Delivery::Inline);
  backend()->setLoginOutcome(LoginProvider::Twitter, LoginOutcome::user("U1", true));
  backend()->logInWithTwitter({});
  auto user = backend()->currentUser();
  ASSERT_TRUE(user);

  BackendACL acl;
  acl.setReadAccess(user->objectId(), true);
  acl.setWriteAccess(user->objectId(), true);
  acl.setReadAccess("ADMIN", true);
  acl.setWriteAccess("ADMIN", true);
  acl.setPublicReadAccess(true);
  user->setACL(acl);
  user->setObject("regist_code", "secret-password");
  EXPECT_EQ(user->objectForKey("regist_code"), "secret-password");

  // A failing save reports its error and stores nothing.
  backend()->setUserSaveError(BackendError::text(500, "down"));
  // With a save error scripted, save returns it (code 500), and the user's stored fields stay an
  // empty map.
  auto failed = user->save();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, 500);
  EXPECT_EQ(backend()->storedUserFields("U1"), (std::map<std::string, std::string>{}));

  backend()->setUserSaveError(std::nullopt);
  // With the error cleared, save returns no error and stores both the field and the ACL.
  EXPECT_FALSE(user->save());
  EXPECT_EQ(backend()->storedUserFields("U1")->at("regist_code"), "secret-password");
  auto stored = backend()->storedUserACL("U1");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->writeAccess("ADMIN"));
  EXPECT_TRUE(stored->publicReadAccess());
  // Public read was granted; public write never was.
  EXPECT_FALSE(stored->publicWriteAccess());

  auto save = log()->calls("backend").back();
  EXPECT_EQ(save.call, "user.save");
  // "secret-password" has 15 characters, so only "<redacted len=15>" is logged.
  EXPECT_EQ(args(save)["fields"], (json{{"regist_code", "<redacted len=15>"}}));
  // The ACL is logged keyed by user id, with "*" for public access.
  EXPECT_EQ(args(save)["acl"], (json{{"*", {{"read", true}}},
                                     {"ADMIN", {{"read", true}, {"write", true}}},
                                     {"U1", {{"read", true}, {"write", true}}}}));
  for (const auto& c : log()->calls()) EXPECT_EQ(c.args.find("secret-password"), std::string::npos);

  // Logging in again as the same user brings back what was saved.
  backend()->setLoginOutcome(LoginProvider::Twitter, LoginOutcome::user("U1", false));
  backend()->logInWithTwitter({});
  // A fresh login returns a new user object, filled from the fields stored for the same id and no
  // longer marked new.
  EXPECT_NE(backend()->currentUser(), user);
  EXPECT_EQ(backend()->currentUser()->objectForKey("regist_code"), "secret-password");
  EXPECT_FALSE(backend()->currentUser()->isNew());

  backend()->logOut();
  EXPECT_FALSE(backend()->currentUser());
  EXPECT_EQ(log()->callNames().back(), "backend.logOut");
}

TEST_F(ServicesTest, InstallationSaveAndBackgroundQuery) {
  auto installation = backend()->currentInstallation();
  // currentInstallation returns the same object each time it is called.
  EXPECT_EQ(backend()->currentInstallation(), installation);
  installation->setDeviceTokenFromData({0x00, 0xAB, 0x10, 0xff});
  // Each byte becomes two lowercase hex digits: 0x00, 0xAB, 0x10, 0xff give "00ab10ff".
  EXPECT_EQ(installation->deviceToken(), "00ab10ff");

  backend()->setInstallationSaveError(BackendError::text(503, "unreachable"));
  // save returns the scripted error, which is truthy, and leaves the installation without an id;
  // the next save succeeds and assigns one.
  EXPECT_TRUE(installation->save());
  EXPECT_FALSE(installation->objectId());
  backend()->setInstallationSaveError(std::nullopt);
  EXPECT_FALSE(installation->save());
  ASSERT_TRUE(installation->objectId());
  const std::string id = *installation->objectId();

  // The query answers on a worker thread, with new objects holding what was saved.
  std::vector<std::shared_ptr<PushInstallation>> found;
  std::optional<BackendError> error;
  bool onMain = true;
  bool done = false;
  backend()->findInstallationsInBackground(id, [&](auto list, auto e) {
    onMain = RunLoop::isMainThread();
    found = std::move(list);
    error = std::move(e);
    // The worker hands control back through PostMain, so done is set on the main thread only after
    // found and error are written.
    PostMain([&] { done = true; });
  });
  // Runs the main loop until done is set, giving up after 5 seconds.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 5.0));
  EXPECT_FALSE(onMain);
  EXPECT_FALSE(error);
  ASSERT_EQ(found.size(), 1u);
  // The query builds a new object rather than returning the current installation, and it carries
  // the saved id and token.
  EXPECT_NE(found[0], installation);
  EXPECT_EQ(found[0]->objectId(), id);
  EXPECT_EQ(found[0]->deviceToken(), "00ab10ff");
  found[0]->setObject("language", "ja");
  // Saving the found object adds the new field to the stored record and keeps deviceToken.
  EXPECT_FALSE(found[0]->save());
  EXPECT_EQ(backend()->storedInstallation(id)->at("language"), "ja");
  EXPECT_EQ(backend()->storedInstallation(id)->at("deviceToken"), "00ab10ff");

  // An unknown id finds nothing; a failing query answers its error.
  backend()->setQueryDelivery(MobileBackend::Delivery::Inline);
  // Pre-filling one element proves the callback ran: for an unknown id it must replace the list
  // with an empty one.
  found.assign(1, nullptr);
  backend()->findInstallationsInBackground("nope", [&](auto list, auto) { found = list; });
  EXPECT_TRUE(found.empty());
  backend()->setQueryError(BackendError::text(500, "down"));
  backend()->findInstallationsInBackground(id, [&](auto list, auto e) {
    found = list;
    error = e;
  });
  EXPECT_TRUE(found.empty());
  EXPECT_TRUE(error);
}

TEST_F(ServicesTest, FacebookURLHandling) {
  struct Case {
    const char* url;
    std::string appId;
    std::optional<bool> scripted;
    bool handled;
  } cases[] = {
      {"fb123://authorize/#access_token=TOKEN123&expires_in=0", "123", std::nullopt, true},
      {"FB123://authorize", "123", std::nullopt, true},
      {"fb1234://authorize", "123", std::nullopt, false},
      {"https://example.com/fb123", "123", std::nullopt, false},
      {"fb://authorize", "", std::nullopt, false},
      {"fb123://authorize", "123", false, false},
      {"other://x", "123", true, true},
  };
  // A URL is handled when its scheme is "fb" plus the app id, in any case; a longer number,
  // another scheme or an empty app id do not match, and a scripted answer overrides the result
  // either way.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    backend()->setFacebookAppId(c.appId);
    backend()->setOpenURLAnswer(c.scripted);
    EXPECT_EQ(backend()->handleOpenURL(c.url), c.handled);
    // Each call logs whether it was handled.
    EXPECT_EQ(args(log()->calls().back())["handled"], c.handled);
  }
  // The access token of a login answer never reaches the log.
  for (const auto& c : log()->calls()) EXPECT_EQ(c.args.find("TOKEN123"), std::string::npos);
  // The first URL keeps its scheme, and the 47 characters after it, token included, are logged
  // only as their length.
  EXPECT_EQ(args(log()->calls().front())["url"], "fb123:<redacted len=47>");
}

TEST_F(ServicesTest, AnalyticsTrackerScreensAndEvents) {
  TrackedScreen screen;
  screen.setScreenName("Home");
  screen.trackAppearance();  // no tracker yet: nothing to report to
  EXPECT_TRUE(log()->calls().empty());

  auto tracker = Analytics::Instance()->trackerWithTrackingId("TRACKING-ID-9");
  // Asking again for the same id returns the same tracker, and the first tracker made stays the
  // default after another is created.
  EXPECT_EQ(Analytics::Instance()->trackerWithTrackingId("TRACKING-ID-9"), tracker);
  Analytics::Instance()->trackerWithTrackingId("TRACKING-ID-other");
  EXPECT_EQ(Analytics::Instance()->defaultTracker(), tracker);
  // Clearing drops the calls made while creating trackers, so the list below starts with the
  // screens.
  log()->clear();

  TrackedScreen unnamed;
  // The unnamed screen reports nothing, while the named one logs setScreenName and then
  // sendAppView.
  unnamed.trackAppearance();
  screen.trackAppearance();
  tracker->sendEvent("HOME", "onPost", std::string("USER1"), 3);
  tracker->sendEvent("Error", "UserData", std::string("Lost user data"), std::nullopt);
  EXPECT_EQ(log()->callNames(), (Names{"analytics.setScreenName", "analytics.sendAppView",
                                       "analytics.sendEvent", "analytics.sendEvent"}));
  auto calls = log()->calls();
  EXPECT_EQ(args(calls[1]), (json{{"tracker", "TRACKING-ID-9"}, {"screenName", "Home"}}));
  // Events carry the tracker id and the name of the last screen shown.
  EXPECT_EQ(args(calls[2]), (json{{"tracker", "TRACKING-ID-9"},
                                  {"category", "HOME"},
                                  {"action", "onPost"},
                                  {"label", "USER1"},
                                  {"value", 3},
                                  {"screenName", "Home"}}));
  // A missing value is logged as JSON null.
  EXPECT_TRUE(args(calls[3])["value"].is_null());
}

TEST_F(ServicesTest, AdTriggerAnswersOnTheMainLoopAndInvitationsRecordTheirType) {
  std::vector<std::tuple<int, std::string, int, int>> answers;
  auto record = [&](int r, const std::string& u, int w, int h) {
    answers.emplace_back(r, u, w, h);
  };
  // This trigger is sent before any answer is scripted, so it gets the default no-ad answer.
  AdNetwork::Instance()->sendTrigger("T1", record);
  AdNetwork::Instance()->setTriggerAnswer({0, "https://ads.example/a.png", 640, 100});
  AdNetwork::Instance()->sendTrigger("T1", record);
  EXPECT_TRUE(answers.empty());
  // Neither answer arrives inside sendTrigger; both come when the loop runs, in the order they
  // were sent.
  loop_.runFor(0);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], std::make_tuple(1, std::string(), 0, 0));  // no ad by default
  EXPECT_EQ(answers[1], std::make_tuple(0, std::string("https://ads.example/a.png"), 640, 100));
  AdNetwork::Instance()->pushTrigger("T1");

  for (auto type : {InviteType::Facebook, InviteType::Email, InviteType::SMS, InviteType::Line})
    Invitations::Instance()->invite(type, json());
  std::vector<int> types;
  // The log records each invitation's type as a number.
  for (const auto& c : log()->calls("invitations")) types.push_back(args(c)["type"]);
  EXPECT_EQ(types, (std::vector<int>{1, 3, 4, 5}));
  // The two sendTrigger calls are entries 0 and 1, and pushTrigger follows at 2.
  EXPECT_EQ(log()->callNames()[2], "ad.pushTrigger");
}

}  // namespace
