#pragma once
// Screens against the local service. `SeededServiceTest`: the service seeded with four users and
// a neighbourhood of posts around one point (its faces, photos and voices under the store's
// public host name), accounts signed in on the device, and the service's store at hand for
// writing what a test needs. `ScreenTest` adds a fresh signed-in user per test, a window whose
// root is a navigation stack, a Driver on it, and a transport that keeps every request.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/foundation/transport.h"
#include "Platform/ui/driver.h"
#include "Platform/ui/navigation_controller.h"
#include "support/service_test.h"

class AppDelegate;
class Scene;

namespace testing_support {

// Passes every request to the real transport and keeps "METHOD /path?query" of each.
class RecordingTransport : public platform::Transport {
 public:
  std::shared_ptr<platform::Transport> real = platform::MakeCurlTransport();

  std::shared_ptr<platform::TransportTask> start(const platform::URLRequest& request,
                                                 platform::TransportHandlers handlers) override;
  platform::TransportResult send(const platform::URLRequest& request) override;
  // The requests that began with `prefix` ("GET /comments/12.json"), in order.
  std::vector<std::string> seen(const std::string& prefix = "") const;
  // How many requests began with `prefix`.
  std::size_t count(const std::string& prefix) const { return seen(prefix).size(); }

 private:
  void note(const platform::URLRequest& request);
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};

// The seed point of the service's neighbourhood.
inline constexpr double kSeedLatitude = 35.6812;
inline constexpr double kSeedLongitude = 139.7671;

class SeededServiceTest : public LocalServiceTest {
 protected:
  static void SetUpTestSuite();

  // Creates an account `id` (password "pw-<id>", name `id`) on the service and stores it as the
  // device's fresh login.
  void signIn(const std::string& id);
  // The signed-in user's id.
  std::string me() const;

  // ---- the service's store
  template <typename Fn>
  void withStore(Fn fn) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((service->dataDir() + "/service.db").c_str(), &db,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    fn(db);
    sqlite3_close(db);
  }
  void exec(const std::string& sql);
  // The first column of the first row, -1 without a row.
  std::int64_t scalar(const std::string& sql);
  // The first column of the first row as text, "" without a row.
  std::string text(const std::string& sql);
};

class ScreenTest : public SeededServiceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Closes the window and lets its screens go (TearDown does it too).
  void closeWindow();
  // Taps `v` through the driver; a failure is reported.
  bool tapView(const std::shared_ptr<platform::View>& v);

  // The signed-in user of each test is "<userPrefix>-<n>-<test name>", the test name cut to
  // `userNameChars` characters (the service bounds the length of its fields).
  std::string userPrefix = "reader";
  std::size_t userNameChars = std::string::npos;

  std::shared_ptr<RecordingTransport> transport;
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<Scene> root;
  std::shared_ptr<platform::NavigationController> nav;
  std::unique_ptr<platform::Driver> driver;
  // The users signed in so far.
  static inline int users_ = 0;
};

// A text of the application's string table.
std::string L(const std::string& key);

}  // namespace testing_support
