/*
 * Tests the request signer. With a fixed clock and keys, a signed GET has a known signature and
 * identity headers in a fixed order, and its logged steps contain no key material. The
 * random-password HMAC also has a known answer. A table recomputes the HMAC over method, host,
 * path and parameters to show how the query feeds the signed text. Further tests cover query
 * splitting and joining, the millisecond timestamp's effect, and how the id and session-token
 * headers follow the signed-in record.
 */
#include <gtest/gtest.h>

#include "Platform/base/crypto.h"
#include "Platform/base/log.h"
#include "Services/NETBase.h"
#include "Services/SignatureRequest.h"
#include "support/api_env.h"

namespace {

using testing_support::ApiEnv;

// 2014-06-01T09:05:03.042Z
constexpr double kSignTime = 1401613503.042;
// Must match kSignTime to the millisecond; the signed parameters carry the time in this form.
const std::string kTimestamp = "2014-06-01T09:05:03.042Z";
// The four parameters every signature carries, already in sorted order; the table rows build on
// this text.
const std::string kFixed = std::string("SignatureMethod=HmacSHA256&SignatureVersion=2&") +
                           "X-NCMB-Application-Key=" + ApiEnv::kApplicationKey +
                           "&X-NCMB-Timestamp=" + kTimestamp;

// The query is added only to the URL, and makeSignature gets the bare path. The signed text in
// QueryTable reflects this: the path, then the parameters on their own line.
SignatureRequest Signed(const std::string& method, const std::string& path,
                        const std::string& query = "") {
  SignatureRequest request = SignatureRequest::requestWithURL(
      std::string(ApiEnv::kBaseURL) + path + (query.empty() ? "" : "?" + query), 0, 30.0);
  request.setHTTPMethod(method);
  request.makeSignature(path);
  return request;
}

TEST(SignatureRequest, KnownAnswerAndHeaders) {
  ApiEnv env(kSignTime);
  env.signIn("user-1", "pw-1", "token-1");
  platform::LogCapture log;
  SignatureRequest request = Signed("GET", "/posts.json", "lat=35.0&page=1");

  // printf 'GET\napi.tavri.test\n/posts.json\n<parameters>' |
  //   openssl dgst -sha256 -hmac <client key> -binary | base64
  EXPECT_EQ(request.valueForHTTPHeaderField("X-NCMB-Signature"),
            "tgIygSZUl+IwkCxOeImhkgISwScu4Y9/nneJ3jRfq94=");
  std::vector<std::pair<std::string, std::string>> expected = {
      {"X-NCMB-Application-Key", ApiEnv::kApplicationKey},
      {"X-NCMB-Object-Id", "user-1"},
      {"X-NCMB-Apps-Session-Token", "token-1"},
      {"X-NCMB-Signature", "tgIygSZUl+IwkCxOeImhkgISwScu4Y9/nneJ3jRfq94="},
      {"X-NCMB-Timestamp", kTimestamp}};
  // Compared as an ordered list, so the order of the headers is checked too.
  EXPECT_EQ(request.headers.fields(), expected);
  for (const auto& [name, value] : request.headers) {
    // No header may carry the client key.
    EXPECT_EQ(value.find(ApiEnv::kClientKey), std::string::npos) << name;
  }
  // The signing steps are logged without the credentials they carry.
  EXPECT_TRUE(log.contains("lat=35.0"));
  for (const auto& line : log.lines()) {
    for (const std::string& secret :
         {std::string(ApiEnv::kApplicationKey), std::string(ApiEnv::kClientKey),
          std::string("tgIygSZUl+IwkCxOeImhkgISwScu4Y9")}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

TEST(SignatureRequest, RandomPasswordKnownAnswerIsNotLogged) {
  ApiEnv env(kSignTime);
  platform::LogCapture log;
  // The same steps with POST, the UUID in place of the path and no query (openssl as above).
  const std::string password =
      SignatureRequest::makeHMACStringNoURL("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
  EXPECT_EQ(password, "KRAPWsS5xBx2RS9VcwPG+B8yAPnAP62rD+xWOr09qyP=");
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find(password), std::string::npos) << line;
    EXPECT_EQ(line.find(ApiEnv::kClientKey), std::string::npos) << line;
  }
  // Changing only the UUID's last character changes the password.
  EXPECT_NE(SignatureRequest::makeHMACStringNoURL("3F2504E0-4F89-41D3-9A0C-0305E82C3302"),
            password);
}

// What each query contributes to the signed parameter text.
TEST(SignatureRequest, QueryTable) {
  struct Case {
    const char* name;
    const char* method;
    const char* query;
    std::string parameters;
  };
  const Case cases[] = {
      {"duplicate key keeps the later value", "GET", "page=1&page=2", kFixed + "&page=2"},
      {"'=' inside a value", "GET", "sig=ab==&x=1", kFixed + "&sig=ab==&x=1"},
      {"query key overrides a fixed parameter", "GET", "SignatureVersion=3",
       "SignatureMethod=HmacSHA256&SignatureVersion=3&X-NCMB-Application-Key=" +
           std::string(ApiEnv::kApplicationKey) + "&X-NCMB-Timestamp=" + kTimestamp},
      {"sorted by character codes", "GET", "b=1&Z=2&a=3&A=0", "A=0&" + kFixed + "&Z=2&a=3&b=1"},
      {"escapes are signed as sent", "GET", "name=a%20b&c=%2F", kFixed + "&c=%2F&name=a%20b"},
      {"empty pieces are skipped", "GET", "a=1&&b=2&", kFixed + "&a=1&b=2"},
      {"POST signs no query", "POST", "page=1", kFixed},
      {"DELETE signs no query", "DELETE", "page=1", kFixed},
  };
  for (const Case& c : cases) {
    ApiEnv env(kSignTime);
    SignatureRequest request = Signed(c.method, "/posts.json", c.query);
    // The signed text: method, host, path and parameters, each on its own line.
    const std::string text =
        std::string(c.method) + "\n" + ApiEnv::kHost + "\n/posts.json\n" + c.parameters;
    EXPECT_EQ(request.valueForHTTPHeaderField("X-NCMB-Signature"),
              platform::Base64Encode(platform::HmacSha256(ApiEnv::kClientKey, text)))
        << c.name;
  }
}

TEST(SignatureRequest, SplitAndConcatenate) {
  ApiEnv env;
  SignatureRequest request;
  // Both a missing query and an empty one give no pairs.
  EXPECT_FALSE(request.splitQuery(std::nullopt));
  EXPECT_FALSE(request.splitQuery(std::string()));
  auto pairs = request.splitQuery(std::string("k=v=w&flag"));
  ASSERT_TRUE(pairs);
  // A piece splits at its first '=' only, and a piece without '=' gets an empty value.
  EXPECT_EQ(*pairs, (SignatureRequest::Parameters{{"k", "v=w"}, {"flag", ""}}));
  EXPECT_FALSE(SignatureRequest::concatenateQuery({}));
  // Joining sorts by key, so b=2 then A=1 comes out as A=1&b=2; an empty list gives nothing.
  EXPECT_EQ(SignatureRequest::concatenateQuery({{"b", "2"}, {"A", "1"}}), "A=1&b=2");
}

TEST(SignatureRequest, SameMillisecondSameSignature) {
  ApiEnv env(kSignTime);
  auto a = Signed("GET", "/posts.json", "page=1");
  auto b = Signed("GET", "/posts.json", "page=1");
  EXPECT_EQ(a.valueForHTTPHeaderField("X-NCMB-Signature"),
            b.valueForHTTPHeaderField("X-NCMB-Signature"));
  // Advancing one millisecond changes the timestamp text, which alone changes the signature.
  env.loop.clock->advance(0.001);
  auto c = Signed("GET", "/posts.json", "page=1");
  EXPECT_NE(a.valueForHTTPHeaderField("X-NCMB-Signature"),
            c.valueForHTTPHeaderField("X-NCMB-Signature"));
}

// An absent id or token leaves its header out; the empty token after a withdrawal is sent empty.
TEST(SignatureRequest, IdentityHeadersFollowTheRecord) {
  ApiEnv env;
  auto fresh = Signed("GET", "/users/x.json");
  // A fresh environment's record has a user id but no session token.
  EXPECT_EQ(fresh.valueForHTTPHeaderField("X-NCMB-Object-Id"), env.mine()->userData->user_id);
  EXPECT_FALSE(fresh.valueForHTTPHeaderField("X-NCMB-Apps-Session-Token"));
  EXPECT_TRUE(fresh.valueForHTTPHeaderField("X-NCMB-Signature"));

  env.signIn();
  UserDataManager::Instance()->withdrawal();
  auto after = Signed("GET", "/users/x.json");
  // After withdrawal the id header is left out, while the token header is sent empty.
  EXPECT_FALSE(after.valueForHTTPHeaderField("X-NCMB-Object-Id"));
  EXPECT_EQ(after.valueForHTTPHeaderField("X-NCMB-Apps-Session-Token"), "");
}

}  // namespace
