/*
 * Wraps the application's transport so that each request is recorded, seeds the local service once
 * per suite, and gives each test a fresh signed-in user and a window driven by a Driver.
 * ScreenTest::SetUp runs the base set-up first, then installs the recording transport, signs in,
 * and builds the delegate, window, navigation stack and driver in that order. TearDown undoes this
 * in reverse. The store helpers open the service's own database file again on every call, so a
 * test can write rows that the service then serves.
 */
#include "support/screen_fixture.h"

#include <nlohmann/json.hpp>

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/Scene.h"
#include "Platform/base/clock.h"
#include "Platform/foundation/url.h"
#include "Platform/ui/action_sheet.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/NETBase.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"

namespace testing_support {

// ---- RecordingTransport

std::shared_ptr<platform::TransportTask> RecordingTransport::start(
    const platform::URLRequest& request, platform::TransportHandlers handlers) {
  // The request is noted before it is forwarded, so it is recorded even when the real transport
  // fails, in the order the requests were started.
  note(request);
  return real->start(request, std::move(handlers));
}

platform::TransportResult RecordingTransport::send(const platform::URLRequest& request) {
  note(request);
  return real->send(request);
}

// `rfind(prefix, 0) == 0` is a starts-with test, so an empty prefix returns every request. The
// copy is taken under the lock, so the caller gets a snapshot while other threads keep recording.
std::vector<std::string> RecordingTransport::seen(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& s : seen_)
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  return out;
}

void RecordingTransport::note(const platform::URLRequest& request) {
  auto url = platform::URL::Parse(request.url);
  std::lock_guard<std::mutex> lock(mutex_);
  seen_.push_back(request.method + " " + (url ? url->path() : request.url) +
                  (url && url->query() ? "?" + *url->query() : ""));
}

// ---- SeededServiceTest

void SeededServiceTest::SetUpTestSuite() {
  // This hides LocalServiceTest::SetUpTestSuite so that the service starts seeded. The inherited
  // TearDownTestSuite still deletes it.
  service = new testsupport::LocalService();
  testsupport::LocalService::Options options;
  options.seed = std::make_pair(kSeedLatitude, kSeedLongitude);
  // A failed start leaves `service` allocated but not running, and LocalServiceTest::SetUp then
  // fails every test of the suite.
  ASSERT_TRUE(service->start(options)) << service->error();
  // The faces, voices and photos live under the store's public host name.
  service->mergeSettings(
      {{"hosts", {{service->bucket(), "https://127.0.0.1:" + std::to_string(service->port())}}}});
}

void SeededServiceTest::signIn(const std::string& id) {
  // The account is created through the application's own request code, which by now goes through
  // the recording transport.
  auto reply = NETBase::PostConnectionSync(
      "/users.json", nlohmann::json{{"id", id}, {"password", "pw-" + id}, {"name", id}}, nullptr);
  ASSERT_TRUE(reply) << "account not created";
  auto m = UserDataManager::Instance();
  // Copies the id and session token from the service's reply into the device's stored login;
  // saveMineData has to succeed for later screens to see the user.
  m->mineData()->userData->user_id = (*reply)["data"]["id"].get<std::string>();
  m->mineData()->userData->name = id;
  m->mineData()->sessionToken = (*reply)["data"]["session_token"].get<std::string>();
  m->mineData()->password = "pw-" + id;
  m->mineData()->latestLogin = platform::Now();
  ASSERT_TRUE(m->saveMineData());
}

// "" when no user is signed in.
std::string SeededServiceTest::me() const {
  return UserDataManager::Instance()->getUserID().value_or("");
}

void SeededServiceTest::exec(const std::string& sql) {
  // The error text is printed with the failing SQL, and then released.
  withStore([&](sqlite3* db) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "") << " in " << sql;
    sqlite3_free(error);
  });
}

std::int64_t SeededServiceTest::scalar(const std::string& sql) {
  // -1 both when there is no row and when preparing the statement fails, so a stored -1 reads the
  // same as no row. Only the first row's first column is read.
  std::int64_t v = -1;
  withStore([&](sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (st && sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  });
  return v;
}

std::string SeededServiceTest::text(const std::string& sql) {
  std::string v;
  withStore([&](sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    // A NULL value leaves "" too.
    if (st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  });
  return v;
}

// ---- ScreenTest

void ScreenTest::SetUp() {
  // The base SetUp sets the transport to null, so the recording transport must be installed after
  // it.
  LocalServiceTest::SetUp();
  transport = std::make_shared<RecordingTransport>();
  platform::SetTransport(transport);
  // `users_` is static and only grows, so names stay distinct across suites in one process. For
  // example, the third user in a test named OpensPost, with the defaults, is "reader-3-OpensPost";
  // `npos` keeps the whole name.
  signIn(userPrefix + "-" + std::to_string(++users_) + "-" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())
             .substr(0, userNameChars));
  app = std::make_shared<AppDelegate>();
  platform::Application::shared()->setDelegate(app);
  MainStoryboard::registerScenes();
  app->window = std::make_shared<platform::Window>(platform::Screen::bounds());
  app->window->setTintColor(platform::Color(0.2, 0.2, 0.2, 1.0));  // as the launch sets it
  root = std::make_shared<Scene>();
  nav = std::make_shared<platform::NavigationController>(root);
  app->window->setRootViewController(nav);
  app->window->makeKeyAndVisible();
  driver = std::make_unique<platform::Driver>(app->window);
}

void ScreenTest::closeWindow() {
  // Each step tolerates what is already gone (`app` is checked), so a test may call closeWindow
  // and TearDown calls it again.
  driver.reset();
  nav.reset();
  root.reset();
  if (app) app->window.reset();
  platform::Application::shared()->setDelegate(nullptr);
  app.reset();
  platform::AlertView::resetRegistry();
  platform::ActionSheet::resetRegistry();
}

// The window is released before the transport is cleared and before the base tears the environment
// down.
void ScreenTest::TearDown() {
  closeWindow();
  platform::SetTransport(nullptr);
  transport.reset();
  LocalServiceTest::TearDown();
}

// Needs `driver`, so it is only usable between SetUp and closeWindow. A null view is reported with
// " (no view)" added.
bool ScreenTest::tapView(const std::shared_ptr<platform::View>& v) {
  std::string error;
  bool ok = driver->tap(v, &error);
  EXPECT_TRUE(ok) << error << (v ? "" : " (no view)");
  return ok;
}

std::string L(const std::string& key) { return NETBase::Localized(key); }

}  // namespace testing_support
