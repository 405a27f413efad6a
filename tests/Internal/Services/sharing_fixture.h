/*
 * A gtest fixture for the sharing tests. SetUp resets the social singletons, account access and
 * the alert and sheet registries. It then loads a device with three Twitter accounts and one
 * Facebook account, sets the API hosts and keys, and installs a fake transport that answers every
 * request with 200 "{}". Tests change the transport's answer with reply or replyFailure and the
 * user's access answer with answerAccess. They read back what was sent through sent, params,
 * token, alerts and accessRequests. TearDown resets most of the same state again and removes the
 * transport.
 */
#pragma once
// A device with Twitter and Facebook accounts, the social hosts in the settings, a recording
// transport, and fresh singletons, alerts and sheets for each test.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "Platform/base/format.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/url.h"
#include "Platform/services/device_accounts.h"
#include "Platform/services/invitations.h"
#include "Platform/services/service_log.h"
#include "Platform/services/url_opener.h"
#include "Platform/ui/action_sheet.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/view.h"
#include "Services/FaceBook.h"
#include "Services/Inviter.h"
#include "Services/TwitterAPI.h"
#include "Services/TwitterController.h"
#include "support/manual_loop.h"

namespace sharing_test {

// Alice's user_id is a JSON number, while the other two are texts. can_open_schemes lists the URL
// schemes the device reports it can open.
inline const char kDevice[] = R"({
  "can_open_schemes": ["http", "https", "line"],
  "accounts": {
    "twitter": [
      {"identifier": "T-1", "username": "alice", "properties": {"user_id": 9007199254740993},
       "credentials": {"oauth_token": "tok-1", "oauth_token_secret": "s-1"}},
      {"identifier": "T-2", "username": "bob", "properties": {"user_id": "22"},
       "credentials": {"oauth_token": "tok-2", "oauth_token_secret": "s-2"}},
      {"identifier": "T-3", "username": "carol", "properties": {"user_id": "33"},
       "credentials": {"oauth_token": "tok-3", "oauth_token_secret": "s-3"}}
    ],
    "facebook": [
      {"identifier": "F-1", "username": "dave", "properties": {"uid": "100001"},
       "credentials": {"access_token": "fb-token"}}
    ]
  }
})";

// A text that does not parse fails the test with the parser's error. Because ASSERT in a void
// helper returns only from the helper, the calling test keeps running.
inline void UseDevice(const std::string& text) {
  std::string error;
  auto options = platform::DeviceOptions::fromJSONText(text, &error);
  ASSERT_TRUE(options) << error;
  platform::DeviceOptions::setCurrent(*options);
}

// The device above with only the given Twitter accounts ("[]" for none) and Facebook ones.
inline std::string DeviceWith(int twitterCount, bool facebook) {
  // twitterCount must be between 0 and 3. The erase keeps the first twitterCount accounts in
  // order, so DeviceWith(1, false) leaves only alice and an empty Facebook list.
  auto doc = nlohmann::json::parse(kDevice);
  auto& tw = doc["accounts"]["twitter"];
  tw.erase(tw.begin() + twitterCount, tw.end());
  if (!facebook) doc["accounts"]["facebook"] = nlohmann::json::array();
  return doc.dump();
}

// An alert reduced to its title and message; the printer below lets gtest show it in failure
// messages.
struct Shown {
  std::string title;
  std::string message;
  bool operator==(const Shown&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << "{" << s.title << " | " << s.message << "}";
}

class SharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ServiceLog::resetInstance();
    platform::URLOpener::resetInstance();
    platform::Invitations::resetInstance();
    platform::AccountStore::resetAccess();
    platform::AlertView::resetRegistry();
    platform::ActionSheet::resetRegistry();
    FaceBook::resetInstance();
    TwitterAPI::resetInstance();
    TwitterController::resetInstance();
    Inviter::resetInstance();
    UseDevice(kDevice);
    platform::Settings::setCurrent(*platform::Settings::fromJSONText(
        R"({"twitter_api_host": "tw.test", "facebook_graph_host": "graph.test",
            "facebook_app_id": "555000", "twitter_consumer_key": "ck",
            "twitter_consumer_secret": "cs"})"));
    // The transport is installed first so the default reply has a responder to attach to. Each
    // test then starts with 200 "{}".
    transport_ = platform::FakeTransport::Install();
    reply(200, "{}");
  }
  void TearDown() override {
    FaceBook::resetInstance();
    TwitterAPI::resetInstance();
    TwitterController::resetInstance();
    Inviter::resetInstance();
    platform::AccountStore::resetAccess();
    platform::AlertView::resetRegistry();
    platform::ActionSheet::resetRegistry();
    platform::DeviceOptions::resetCurrent();
    platform::Settings::resetCurrent();
    platform::SetTransport(nullptr);
  }

  // Every request is answered with this reply.
  void reply(int status, const std::string& body) {
    transport_->setResponder([status, body](const platform::URLRequest&) {
      return platform::FakeReply::Text(status, body);
    });
  }
  void replyFailure(int code) {
    transport_->setResponder(
        [code](const platform::URLRequest&) { return platform::FakeReply::Failure(code); });
  }
  // The user's answer to every access request from now on.
  static void answerAccess(bool granted, std::optional<std::string> error = std::nullopt) {
    // The same answer is given for any account type and options.
    platform::AccountStore::setAccessResponder([granted, error](const std::string&, const auto&) {
      return platform::AccountAccessAnswer{granted, error};
    });
  }

  static std::vector<Shown> alerts() {
    std::vector<Shown> out;
    for (auto& a : platform::AlertView::visibleAlerts()) out.push_back({a->title(), a->message()});
    return out;
  }
  // Only the title is a localization key; the message is compared as given.
  static Shown shown(const char* titleKey, const std::string& message) {
    return {platform::LocalizedString(titleKey), message};
  }

  std::vector<platform::URLRequest> sent() const { return transport_->requests(); }
  // The decoded form pairs of a request's body (POST) or query (GET).
  static std::map<std::string, std::string> params(const platform::URLRequest& r) {
    std::string text(r.body.begin(), r.body.end());
    // A GET's body is ignored and its query after '?' is read instead; a URL with no '?' gives no
    // pairs.
    if (r.method == "GET") {
      auto q = r.url.find('?');
      text = q == std::string::npos ? "" : r.url.substr(q + 1);
    }
    std::map<std::string, std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('&', pos);
      if (end == std::string::npos) end = text.size();
      std::string piece = text.substr(pos, end - pos);
      std::size_t eq = piece.find('=');
      // Each piece splits at its first '='; a later duplicate key overwrites the earlier value.
      out[*platform::URL::percentDecode(piece.substr(0, eq))] =
          *platform::URL::percentDecode(piece.substr(eq + 1));
      pos = end + 1;
    }
    return out;
  }
  // The OAuth token a Twitter request was signed with.
  static std::string token(const platform::URLRequest& r) {
    auto header = r.valueForHTTPHeaderField("Authorization").value_or("");
    auto at = header.find("oauth_token=\"");
    if (at == std::string::npos) return "";
    // 13 is the length of oauth_token=" in the header, so `at` now points at the token's first
    // character.
    at += 13;
    return header.substr(at, header.find('"', at) - at);
  }
  // "type options.facebookPermissions[0]" of each access request, in order.
  static std::vector<std::string> accessRequests() {
    std::vector<std::string> out;
    for (auto& call : platform::ServiceLog::Instance()->calls("accounts")) {
      // Each logged "accounts" call stores its arguments as JSON text with a type and, optionally,
      // an options object.
      auto args = nlohmann::json::parse(call.args);
      std::string line = args["type"].get<std::string>();
      if (args["options"].is_object())
        line.append(" ").append(args["options"]["facebookPermissions"][0].get<std::string>());
      out.push_back(line);
    }
    return out;
  }

  testing_support::ManualLoop loop_;
  std::shared_ptr<platform::FakeTransport> transport_;
  // A fresh view for each test to present sheets and dialogs from.
  std::shared_ptr<platform::View> view_ = std::make_shared<platform::View>();
};

}  // namespace sharing_test
