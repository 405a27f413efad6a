#pragma once
// The environment of a test that sends the application's API requests: a fresh installation
// (AppEnv: manual-clock run loop, temporary home, fresh singletons), API settings with known keys,
// a fake transport answering by method and path, and a recorder of every alert shown.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/url.h"
#include "Platform/services/mobile_backend.h"
#include "Platform/ui/alert_view.h"
#include "Services/AppDelegate.h"
#include "Services/UserDataManager.h"
#include "support/app_env.h"

namespace testing_support {

class ApiEnv {
 public:
  static constexpr const char* kBaseURL = "https://api.tavri.test";
  static constexpr const char* kHost = "api.tavri.test";
  static constexpr const char* kApplicationKey =
      "6145f3c7e2b9d0a18f4c7e3b2d9a0f1c5e8b7a6d4c3f2e1d0b9a8c7f6e5d4c3b";
  static constexpr const char* kClientKey =
      "0f1e2d3c4b5a69788796a5b4c3d2e1f00123456789abcdef0fedcba987654321";

  struct Shown {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
  };

  explicit ApiEnv(double wallStart = 1.7e9) : app(wallStart) {
    platform::Settings::setCurrent(*platform::Settings::fromJSONText(
        std::string("{\"api_base_url\": \"") + kBaseURL + "\", \"application_key\": \"" +
        kApplicationKey + "\", \"client_key\": \"" + kClientKey + "\"}"));
    AppDelegate::installRequestHandlers();  // as a launch does
    transport = platform::FakeTransport::Install();
    transport->setResponder(
        [this](const platform::URLRequest& request) { return answer(request); });
    platform::AlertView::setShowObserver([this](platform::AlertView& alert) {
      shown.push_back({alert.title(), alert.message(), alert.buttonTitles()});
    });
  }

  ~ApiEnv() {
    platform::AlertView::setShowObserver(nullptr);
    // A request left in flight keeps itself and its connection alive until it ends: end them.
    while (transport &&
           transport->respond(platform::FakeReply::Failure(platform::kURLErrorCancelled))) {
    }
    app.runFor(0);
    platform::SetTransport(nullptr);
    platform::Settings::resetCurrent();
  }

  ApiEnv(const ApiEnv&) = delete;
  ApiEnv& operator=(const ApiEnv&) = delete;

  // A JSON reply.
  static platform::FakeReply Json(int status, const std::string& body) {
    return platform::FakeReply::Text(status, body);
  }
  // No reply: the connection could not be made.
  static platform::FakeReply NoReply() {
    return platform::FakeReply::Failure(platform::kURLErrorCannotConnectToHost);
  }

  // Answers every later request with `method` and `path` (the path as sent, without the query).
  // A request with no route is left unanswered (asynchronous) or fails (synchronous).
  void route(const std::string& method, const std::string& path, platform::FakeReply reply) {
    routes[{method, path}] = {std::move(reply)};
  }
  // Answers successive requests with the replies in order (the last one repeats).
  void routeSequence(const std::string& method, const std::string& path,
                     std::vector<platform::FakeReply> replies) {
    routes[{method, path}] = std::move(replies);
  }

  std::vector<platform::URLRequest> requests() const { return transport->requests(); }
  // The requests sent to `path`, any method.
  std::vector<platform::URLRequest> requestsTo(const std::string& path) const {
    std::vector<platform::URLRequest> out;
    for (auto& r : transport->requests()) {
      if (PathOf(r) == path) out.push_back(r);
    }
    return out;
  }
  static std::string PathOf(const platform::URLRequest& request) {
    auto url = platform::URL::Parse(request.url);
    return url ? url->percentEncodedPath() : std::string();
  }
  static std::string BodyOf(const platform::URLRequest& request) {
    return std::string(request.body.begin(), request.body.end());
  }

  // Presses `title` on the most recent alert still up; false when there is none.
  bool press(const std::string& title) {
    auto top = platform::AlertView::topAlert();
    return top && top->pressButtonWithTitle(title);
  }
  std::size_t visibleAlerts() const { return platform::AlertView::visibleAlerts().size(); }

  std::shared_ptr<MineUserData> mine() { return UserDataManager::Instance()->mineData(); }
  // Gives the own record an account: id, password, token and a login time.
  void signIn(const std::string& id = "user-1", const std::string& password = "pw-1",
              const std::string& token = "token-1") {
    auto m = mine();
    m->userData->user_id = id;
    m->password = password;
    m->sessionToken = token;
    m->latestLogin = platform::Now();
    UserDataManager::Instance()->saveMineData();
  }
  // The own record as "Info.dat" holds it now (read by a fresh manager).
  std::shared_ptr<MineUserData> saved() {
    UserDataManager::resetInstance();
    return UserDataManager::Instance()->mineData();
  }

  AppEnv app;
  ManualLoop& loop = app.loop;
  std::shared_ptr<platform::FakeTransport> transport;
  std::map<std::pair<std::string, std::string>, std::vector<platform::FakeReply>> routes;
  std::vector<Shown> shown;

 private:
  std::optional<platform::FakeReply> answer(const platform::URLRequest& request) {
    auto it = routes.find({request.method, PathOf(request)});
    if (it == routes.end() || it->second.empty()) return std::nullopt;
    platform::FakeReply reply = it->second.front();
    if (it->second.size() > 1) it->second.erase(it->second.begin());
    return reply;
  }
};

}  // namespace testing_support
