/*
 * Tests the social layer over a fake device and a fake network. JSON device options decide which
 * URL schemes open, which accounts exist and how access requests are answered, and a FakeTransport
 * records each HTTP request and answers it with a canned reply. Each test starts from SetUp, which
 * resets the service log, URL opener and account access, installs kDevice and kSettings, and sets
 * a transport that answers 200 with {"ok":1}. Access answers and request handlers arrive on a
 * worker thread, so the fixture's helpers block on a semaphore until the handler has run and
 * record which thread it ran on. Accounts are handed out only after access was granted, so tests
 * that send requests ask for access first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "Platform/base/dispatch.h"
#include "Platform/base/format.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/url.h"
#include "Platform/services/device_accounts.h"
#include "Platform/services/service_log.h"
#include "Platform/services/social_request.h"
#include "Platform/services/url_opener.h"
#include "support/manual_loop.h"

using namespace platform;
using nlohmann::json;

namespace {

// Device description used by most tests: T-1's user id is a JSON number too large for a double to
// hold exactly, T-2 has no credentials and so cannot sign a request, and F-1 carries a token for
// the Facebook graph.
const char kDevice[] = R"({
  "can_open_schemes": ["http", "https", "line"],
  "accounts": {
    "twitter": [
      {"identifier": "T-1", "username": "alice", "properties": {"user_id": 1234567890123456789},
       "credentials": {"oauth_token": "tok-1", "oauth_token_secret": "toksecret-1"}},
      {"identifier": "T-2", "username": "bob", "properties": {"user_id": "42"}}
    ],
    "facebook": [
      {"identifier": "F-1", "username": "carol", "properties": {"uid": "100001"},
       "credentials": {"access_token": "fb-token"}}
    ]
  }
})";

// Hosts that SocialServiceURL builds request URLs on, and the consumer key and secret that the
// Twitter signatures are checked against.
const char kSettings[] = R"({
  "twitter_api_host": "tw.test", "facebook_graph_host": "graph.test",
  "twitter_consumer_key": "ckey", "twitter_consumer_secret": "csecret"
})";

// Installs a device description as the current one; ASSERT_TRUE in a void helper only returns from
// the helper, so a parse failure fails the test but leaves the old device in place.
void UseDevice(const std::string& text) {
  std::string error;
  auto options = DeviceOptions::fromJSONText(text, &error);
  ASSERT_TRUE(options) << error;
  DeviceOptions::setCurrent(*options);
}

// The arguments one request handler received, copied out of the worker thread, plus whether that
// handler ran on the main thread.
struct Answer {
  std::optional<Bytes> data;
  int status = -1;
  std::optional<Error> error;
  bool onMainThread = true;
};

// The form pairs of a body or query, decoded.
std::map<std::string, std::string> Pairs(const std::string& text) {
  // Splits on '&' and each piece at its first '='; keys go into a std::map, so order is lost and a
  // repeated key keeps its last value, e.g. "a=1&b=%20&a=2" gives {a:"2", b:" "}.
  std::map<std::string, std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('&', pos);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(pos, end - pos);
    std::size_t eq = piece.find('=');
    out[*URL::percentDecode(piece.substr(0, eq))] = *URL::percentDecode(piece.substr(eq + 1));
    pos = end + 1;
  }
  return out;
}

// The oauth_ fields of an Authorization header, decoded.
std::map<std::string, std::string> OAuthFields(std::string header) {
  std::map<std::string, std::string> out;
  // Fails the test but carries on if the header does not start with the scheme word, then drops
  // those six characters.
  EXPECT_EQ(header.rfind("OAuth ", 0), 0u) << header;
  header = header.substr(6);
  std::size_t pos = 0;
  while (pos < header.size()) {
    // Each field has the form key="value"; the value runs to the next quote and is
    // percent-decoded, and the commas and spaces after it are skipped before the next key.
    std::size_t eq = header.find("=\"", pos);
    std::size_t close = header.find('"', eq + 2);
    out[header.substr(pos, eq - pos)] = *URL::percentDecode(header.substr(eq + 2, close - eq - 2));
    pos = close + 1;
    while (pos < header.size() && (header[pos] == ',' || header[pos] == ' ')) ++pos;
  }
  return out;
}

class SocialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The singletons and the application-wide access state are reset first, so log entries, opened
    // URLs and grants from earlier tests do not leak in.
    ServiceLog::resetInstance();
    URLOpener::resetInstance();
    AccountStore::resetAccess();
    UseDevice(kDevice);
    Settings::setCurrent(*Settings::fromJSONText(kSettings));
    transport_ = FakeTransport::Install();
    // Default reply for every request; tests that need failures or other statuses replace the
    // responder.
    transport_->setResponder([](const URLRequest&) { return FakeReply::Text(200, "{\"ok\":1}"); });
  }
  void TearDown() override {
    // Undoes the process-wide access grants, device, settings and transport that SetUp put in
    // place.
    AccountStore::resetAccess();
    DeviceOptions::resetCurrent();
    Settings::resetCurrent();
    SetTransport(nullptr);
  }

  // Asks for access and waits for the answer (it comes on a worker thread).
  std::pair<bool, std::optional<Error>> requestAccess(
      const char* type, const std::optional<AccountAccessOptions>& options = std::nullopt) {
    // The completion runs off the main thread, so the semaphore blocks until it has stored its
    // results; the locals captured by reference outlive it because wait returns only after signal.
    Semaphore done;
    bool granted = false, onMain = true;
    std::optional<Error> error;
    store_.requestAccessToAccountsWithType(store_.accountTypeWithAccountTypeIdentifier(type),
                                           options, [&](bool g, const std::optional<Error>& e) {
                                             granted = g;
                                             error = e;
                                             onMain = RunLoop::isMainThread();
                                             done.signal();
                                           });
    done.wait();
    // An access answer must arrive on a worker, whichever way it was decided.
    EXPECT_FALSE(onMain);
    return {granted, error};
  }

  static AccountAccessOptions FacebookOptions(std::vector<std::string> permissions) {
    // App id "12345" is what lets a Facebook access request through; without options the request
    // is refused with kAccountsErrorMissingOptions.
    return AccountAccessOptions{"12345", std::move(permissions), kFacebookAudienceOnlyMe};
  }

  Answer perform(const std::shared_ptr<SocialRequest>& request) {
    Semaphore done;
    Answer answer;
    // Same wait pattern as requestAccess: the handler copies its arguments into answer before
    // signalling.
    request->performRequestWithHandler(
        [&](const std::optional<Bytes>& data, int status, const std::optional<Error>& error) {
          answer = {data, status, error, RunLoop::isMainThread()};
          done.signal();
        });
    done.wait();
    return answer;
  }

  std::shared_ptr<Account> account(const char* identifier) {
    // Null until access for the account's type has been granted, as the accounts test shows.
    return store_.accountWithIdentifier(identifier);
  }

  // Manual run loop; the Twitter test reads its wall clock to predict the oauth_timestamp.
  testing_support::ManualLoop loop_;
  AccountStore store_;
  std::shared_ptr<FakeTransport> transport_;
};

TEST_F(SocialTest, URLOpenerAnswersFromTheDeviceSchemesAndRecordsWhatItOpened) {
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"line://msg/text/hello%20you", true},
      {"LINE://", true},
      {"https://example.test/a", true},
      {"twitter://post", false},
      {"line msg", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(URLOpener::Instance()->canOpen(c.url), c.opens) << c.url;
    EXPECT_EQ(URLOpener::Instance()->open(c.url), c.opens) << c.url;
  }
  // Only the URLs that opened are recorded, in the order they were opened.
  EXPECT_EQ(URLOpener::Instance()->openedURLs(),
            (std::vector<std::string>{"line://msg/text/hello%20you", "LINE://",
                                      "https://example.test/a"}));
  UseDevice("{}");  // the default schemes have no messenger
  EXPECT_FALSE(URLOpener::Instance()->canOpen("line://"));
}

TEST_F(SocialTest, AccountsAreHandedOutOnlyAfterAccessWasGranted) {
  auto twitter = store_.accountTypeWithAccountTypeIdentifier(kAccountTypeTwitter);
  ASSERT_TRUE(twitter);
  EXPECT_FALSE(store_.accountTypeWithAccountTypeIdentifier("mastodon"));
  EXPECT_TRUE(AccountStore::deviceHasAccountsOfType(kAccountTypeTwitter));
  // Before access is asked for, the device has accounts but the store hands out none.
  EXPECT_TRUE(store_.accountsWithAccountType(twitter).empty());
  EXPECT_FALSE(account("T-1"));

  auto [granted, error] = requestAccess(kAccountTypeTwitter);
  EXPECT_TRUE(granted);
  EXPECT_FALSE(error);
  auto accounts = store_.accountsWithAccountType(twitter);
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0]->identifier(), "T-1");
  EXPECT_EQ(accounts[1]->username(), "bob");
  // Ids stay exact: a 19-digit number does not pass through a double.
  EXPECT_EQ(accounts[0]->valueForKeyPath("properties.user_id"), "1234567890123456789");
  EXPECT_EQ(accounts[1]->valueForKeyPath("properties.user_id"), "42");
  // Values come back as text; a key missing from the account's properties gives no value.
  EXPECT_FALSE(accounts[1]->valueForKeyPath("properties.uid"));
  EXPECT_FALSE(account("F-1"));  // Facebook access was not asked for

  // Another store sees the same access: it belongs to the application.
  EXPECT_EQ(AccountStore().accountWithIdentifier("T-2")->username(), "bob");
}

TEST_F(SocialTest, AccessAnswersFromTheDeviceOptionsOrTheResponder) {
  UseDevice(R"({"accounts": {"twitter": [{"identifier": "T-1"}],
               "access": {"twitter": "denied", "facebook": {"granted": false, "error": "No way"}}}})");
  // The string "denied" refuses without an error; the object form refuses and carries its own
  // error text.
  auto [twGranted, twError] = requestAccess(kAccountTypeTwitter);
  EXPECT_FALSE(twGranted);
  EXPECT_FALSE(twError);
  auto [fbGranted, fbError] = requestAccess(kAccountTypeFacebook, FacebookOptions({"email"}));
  EXPECT_FALSE(fbGranted);
  ASSERT_TRUE(fbError);
  EXPECT_EQ(fbError->localizedDescription, "No way");

  // A Facebook request without the application id is refused whatever the user would say.
  auto [noIdGranted, noIdError] = requestAccess(kAccountTypeFacebook);
  EXPECT_FALSE(noIdGranted);
  ASSERT_TRUE(noIdError);
  EXPECT_EQ(noIdError->code, kAccountsErrorMissingOptions);

  // Once a responder is set it decides instead of the device options, and it receives the options
  // given, or none for Twitter.
  std::vector<std::string> asked;
  AccountStore::setAccessResponder([&](const std::string& type, const auto& options) {
    asked.push_back(type + ":" + (options ? options->facebookPermissions.at(0) : "-"));
    return AccountAccessAnswer{true, std::nullopt};
  });
  EXPECT_TRUE(requestAccess(kAccountTypeTwitter).first);
  EXPECT_TRUE(requestAccess(kAccountTypeFacebook, FacebookOptions({"publish_actions"})).first);
  EXPECT_EQ(asked, (std::vector<std::string>{"twitter:-", "facebook:publish_actions"}));

  // Every request is in the service log with its options, in order.
  auto calls = ServiceLog::Instance()->calls("accounts");
  // Five calls: the two refusals, the one without an app id and the two the responder granted; the
  // last is the Facebook request with its options, the first the Twitter one with null options.
  ASSERT_EQ(calls.size(), 5u);
  json last = json::parse(calls[4].args);
  EXPECT_EQ(last["type"], "facebook");
  EXPECT_EQ(last["options"]["facebookAppId"], "12345");
  EXPECT_EQ(last["options"]["facebookPermissions"], json::array({"publish_actions"}));
  EXPECT_EQ(last["options"]["facebookAudience"], kFacebookAudienceOnlyMe);
  EXPECT_TRUE(json::parse(calls[0].args)["options"].is_null());
}

TEST_F(SocialTest, OAuthSignatureMatchesThePublishedExample) {
  const std::vector<std::pair<std::string, std::string>> params = {
      {"status", "Hello Ladies + Gentlemen, a signed OAuth request!"},
      {"oauth_consumer_key", "xvz1evFS4wEEPTGEFPHBog"},
      {"oauth_nonce", "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"},
      {"oauth_signature_method", "HMAC-SHA1"},
      {"oauth_timestamp", "1318622958"},
      {"oauth_token", "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd"},
      {"oauth_version", "1.0"}};
  // A fixed set of inputs with its expected signature, so the base string, signing key and
  // HMAC-SHA1 are checked apart from any request.
  EXPECT_EQ(OAuth1Signature(
                "POST", "https://api.twitter.com/1.1/statuses/update.json?include_entities=true",
                params, "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw",
                "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE"),
            "hCtSmYh+iHYCEqBWrE7C7hYmtUk=");
}

TEST_F(SocialTest, ParameterTexts) {
  // Widened to double, the float shows its own rounding (139.7671f becomes 139.76710510253906)
  // rather than the digits written.
  const float longitude = 139.7671f;
  struct Case {
    json value;
    std::optional<std::string> text;
  } cases[] = {
      {"text", "text"},
      {200, "200"},
      {json(std::uint64_t(18446744073709551615u)), "18446744073709551615"},
      {35.681236, "35.681236"},
      {double(longitude), "139.76710510253906"},
      {true, "true"},
      {json{{"value", "EVERYONE"}}, R"({"value":"EVERYONE"})"},
      {nullptr, std::nullopt},
  };
  // Each value becomes the text sent as a parameter: strings as they are, numbers and booleans as
  // written, objects as compact JSON, and null as no text at all rather than an empty string.
  for (const Case& c : cases) EXPECT_EQ(SocialParameterText(c.value), c.text) << c.value.dump();
}

TEST_F(SocialTest, TwitterRequestIsSignedWithTheAccountAndAnsweredOnAWorker) {
  requestAccess(kAccountTypeTwitter);
  auto request = SocialRequest::requestForServiceType(
      SocialService::Twitter, SocialRequestMethod::POST,
      SocialServiceURL(SocialService::Twitter, "/1.1/statuses/update.json"),
      json{{"status", "Hi & bye #TAVRI"}, {"lat", 35.5}, {"long", 139.25}});
  request->setAccount(account("T-1"));
  // Signing uses T-1's token and secret together with the consumer key and secret from kSettings.
  Answer answer = perform(request);

  EXPECT_FALSE(answer.onMainThread);
  EXPECT_FALSE(answer.error);
  EXPECT_EQ(answer.status, 200);
  ASSERT_TRUE(answer.data);
  EXPECT_EQ(std::string(answer.data->begin(), answer.data->end()), "{\"ok\":1}");

  ASSERT_EQ(transport_->requests().size(), 1u);
  const URLRequest sent = transport_->requests()[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "https://tw.test/1.1/statuses/update.json");
  // POST parameters travel in a form body, not in the query.
  EXPECT_EQ(sent.valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
  const std::string body(sent.body.begin(), sent.body.end());
  EXPECT_EQ(Pairs(body), (std::map<std::string, std::string>{
                             {"lat", "35.5"}, {"long", "139.25"}, {"status", "Hi & bye #TAVRI"}}));
  // Spaces are sent as %20 and '&' and '#' are escaped, so the status cannot split into extra
  // pairs or be cut at a fragment.
  EXPECT_NE(body.find("status=Hi%20%26%20bye%20%23TAVRI"), std::string::npos) << body;

  auto oauth = OAuthFields(*sent.valueForHTTPHeaderField("Authorization"));
  EXPECT_EQ(oauth["oauth_consumer_key"], "ckey");
  EXPECT_EQ(oauth["oauth_token"], "tok-1");
  EXPECT_EQ(oauth["oauth_signature_method"], "HMAC-SHA1");
  EXPECT_EQ(oauth["oauth_version"], "1.0");
  // The timestamp is the manual loop's wall clock in whole seconds.
  EXPECT_EQ(oauth["oauth_timestamp"], std::to_string(std::int64_t(loop_.clock->wallNow())));
  EXPECT_EQ(oauth["oauth_nonce"].size(), 32u);
  // Rebuilds the signed parameter list from what was actually sent, the body pairs plus every
  // oauth_ field except the signature, and recomputes the signature with the consumer and token
  // secrets.
  std::vector<std::pair<std::string, std::string>> signed_;
  for (auto& [k, v] : Pairs(body)) signed_.emplace_back(k, v);
  for (auto& [k, v] : oauth)
    if (k != "oauth_signature") signed_.emplace_back(k, v);
  EXPECT_EQ(oauth["oauth_signature"],
            OAuth1Signature("POST", sent.url, signed_, "csecret", "toksecret-1"));
}

TEST_F(SocialTest, GetCarriesParametersInTheQueryAndFacebookUsesTheToken) {
  requestAccess(kAccountTypeTwitter);
  requestAccess(kAccountTypeFacebook, FacebookOptions({"publish_actions"}));

  auto friends = SocialRequest::requestForServiceType(
      SocialService::Twitter, SocialRequestMethod::GET,
      SocialServiceURL(SocialService::Twitter, "/1.1/friends/list.json"),
      json{{"user_id", "12"}, {"count", 200}, {"skip_status", "true"}});
  friends->setAccount(account("T-1"));
  EXPECT_FALSE(perform(friends).error);

  auto feed = SocialRequest::requestForServiceType(
      SocialService::Facebook, SocialRequestMethod::POST,
      SocialServiceURL(SocialService::Facebook, "/100001/feed"),
      json{{"message", "m"}, {"privacy", {{"value", "EVERYONE"}}}});
  feed->setAccount(account("F-1"));
  EXPECT_FALSE(perform(feed).error);

  auto sent = transport_->requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "GET");
  // GET puts every parameter in the query and sends no body; here the keys come out in
  // alphabetical order.
  EXPECT_EQ(sent[0].url,
            "https://tw.test/1.1/friends/list.json?count=200&skip_status=true&user_id=12");
  EXPECT_TRUE(sent[0].body.empty());
  EXPECT_EQ(sent[1].url, "https://graph.test/100001/feed");
  // Facebook requests carry the account's token as a bearer header instead of an OAuth signature.
  EXPECT_EQ(sent[1].valueForHTTPHeaderField("Authorization"), "Bearer fb-token");
  // A nested object is sent as compact JSON in a single form field.
  EXPECT_EQ(Pairs(std::string(sent[1].body.begin(), sent[1].body.end()))["privacy"],
            R"({"value":"EVERYONE"})");
}

TEST_F(SocialTest, RefusedRequestsFailAtOnceAndSendNothing) {
  requestAccess(kAccountTypeTwitter);
  auto t1 = account("T-1"), t2 = account("T-2");
  requestAccess(kAccountTypeFacebook, FacebookOptions({"publish_actions"}));
  auto f1 = account("F-1");

  // Cases run in order and their setUp lambdas change process-wide state: after "account removed
  // from the device" only T-1 exists, and the last case makes the responder refuse every access
  // request.
  struct Case {
    const char* name;
    SocialService service;
    std::function<std::shared_ptr<Account>()> setUp;
    int code;
  } cases[] = {
      {"no account", SocialService::Twitter, [] { return nullptr; }, kSocialErrorNoAccount},
      {"another service's account", SocialService::Twitter, [&] { return f1; },
       kSocialErrorWrongService},
      {"no credentials", SocialService::Twitter, [&] { return t2; }, kSocialErrorNoCredentials},
      {"account removed from the device", SocialService::Facebook,
       [&] {
         UseDevice(R"({"accounts": {"twitter": [{"identifier": "T-1"}]}})");
         return f1;
       },
       kSocialErrorAccountGone},
      {"access refused later", SocialService::Twitter,
       [&] {
         AccountStore::setAccessResponder([](const std::string&, const auto&) {
           return AccountAccessAnswer{false, {}};
         });
         requestAccess(kAccountTypeTwitter);
         return t1;
       },
       kSocialErrorAccessNotGranted},
  };
  // Each refused request still answers on a worker, with status 0, no data, and an error in the
  // social domain that has a text.
  for (Case& c : cases) {
    auto request = SocialRequest::requestForServiceType(
        c.service, SocialRequestMethod::POST, SocialServiceURL(c.service, "/x"), json{{"a", 1}});
    request->setAccount(c.setUp());
    Answer answer = perform(request);
    EXPECT_FALSE(answer.onMainThread) << c.name;
    EXPECT_FALSE(answer.data) << c.name;
    EXPECT_EQ(answer.status, 0) << c.name;
    ASSERT_TRUE(answer.error) << c.name;
    EXPECT_EQ(answer.error->domain, kSocialErrorDomain) << c.name;
    EXPECT_EQ(answer.error->code, c.code) << c.name;
    EXPECT_FALSE(answer.error->localizedDescription.empty()) << c.name;
  }
  // Refusals happen before anything reaches the transport.
  EXPECT_TRUE(transport_->requests().empty());
}

// The refusals are the phone's own texts, in the device's language.
TEST_F(SocialTest, RefusalsSpeakTheDevicesLanguage) {
  // Japanese comes first in the preferred languages, so the refusal texts below come in Japanese.
  json device = json::parse(kDevice);
  device["preferred_languages"] = {"ja", "en"};
  UseDevice(device.dump());
  requestAccess(kAccountTypeTwitter);
  auto request = SocialRequest::requestForServiceType(
      SocialService::Twitter, SocialRequestMethod::POST,
      SocialServiceURL(SocialService::Twitter, "/x"), json{{"a", 1}});
  // T-2 has no credentials, so this is the no-credentials refusal.
  request->setAccount(account("T-2"));
  Answer answer = perform(request);
  ASSERT_TRUE(answer.error);
  EXPECT_EQ(answer.error->localizedDescription, "このアカウントには認証情報がありません。");

  auto [granted, noId] = requestAccess(kAccountTypeFacebook);
  EXPECT_FALSE(granted);
  ASSERT_TRUE(noId);
  EXPECT_EQ(noId->localizedDescription, "FacebookのアプリケーションIDが指定されていません。");
}

TEST_F(SocialTest, TransportFailuresAndStatusesReachTheHandler) {
  requestAccess(kAccountTypeTwitter);
  // Any URL containing /down fails at the transport; every other URL gets a 403 with an error
  // body.
  transport_->setResponder([](const URLRequest& r) -> std::optional<FakeReply> {
    if (r.url.find("/down") != std::string::npos)
      return FakeReply::Failure(kURLErrorNotConnectedToInternet);
    return FakeReply::Text(403, R"({"errors":[{"message":"Forbidden"}]})");
  });
  for (const char* path : {"/down", "/forbidden"}) {
    auto request = SocialRequest::requestForServiceType(
        SocialService::Twitter, SocialRequestMethod::POST,
        SocialServiceURL(SocialService::Twitter, path), nullptr);
    request->setAccount(account("T-1"));
    Answer answer = perform(request);
    // A transport failure keeps its own error code and gives no data; a 403 is not an error here,
    // and its status and body reach the handler as they came.
    if (std::string(path) == "/down") {
      EXPECT_FALSE(answer.data);
      ASSERT_TRUE(answer.error);
      EXPECT_EQ(answer.error->code, kURLErrorNotConnectedToInternet);
    } else {
      EXPECT_FALSE(answer.error);
      EXPECT_EQ(answer.status, 403);
      ASSERT_TRUE(answer.data);
    }
  }
}

}  // namespace
