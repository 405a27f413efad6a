// Request signatures, query splitting and object keys, without a running service.
#include <gtest/gtest.h>

#include <fstream>

#include "api_signature.h"
#include "objects.h"
#include "options.h"
#include "service_clock.h"
#include "sigv4.h"
#include "support/temp_dir.h"
#include "text_util.h"

namespace {

using namespace service;

ServiceSettings KnownSettings() {
  ServiceSettings s;
  s.applicationKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  s.clientKey = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
  s.apiBaseURL = "https://api.tavri.test:8443";
  s.apiHost = HostOfURL(s.apiBaseURL);
  return s;
}

const char* const kTime = "2014-06-01T09:05:03.042Z";

// Known answers computed once with the openssl command line:
//   printf 'GET\napi.tavri.test\n/posts.json\n<S>' | openssl dgst -sha256 -hmac <client key>
//     -binary | openssl base64 -A
TEST(ApiSignatureTest, MatchesKnownAnswers) {
  ServiceSettings s = KnownSettings();
  EXPECT_EQ(s.apiHost, "api.tavri.test");
  const std::string query = "lat=35.681198&lng=139.767105&range=0.001000&tag=1_2&page=1";
  EXPECT_EQ(SignatureParameterText("GET", query, s.applicationKey, kTime),
            "SignatureMethod=HmacSHA256&SignatureVersion=2&X-NCMB-Application-Key=" +
                s.applicationKey + "&X-NCMB-Timestamp=" + kTime +
                "&lat=35.681198&lng=139.767105&page=1&range=0.001000&tag=1_2");
  EXPECT_EQ(SignApiRequest(s, "GET", "/posts.json", query, kTime),
            "fwh69BZs0K9vPsFQZ1S6OhA6w4JV23zk6SpUa9tuzJo=");
  // Other methods sign no query.
  EXPECT_EQ(SignApiRequest(s, "POST", "/users/login.json", "ignored=1", kTime),
            "0FL1GJ7aEJ3ILyScIskZQIsPO+688wRZoFFagTdsnbw=");
}

TEST(ApiSignatureTest, QueryPiecesFollowTheSigningRules) {
  const std::string app = "K";
  // A later duplicate wins; a value keeps everything after the first "=" (Base64 padding).
  EXPECT_EQ(SignatureParameterText("GET", "b=1&a=x==&b=2", app, "T"),
            "SignatureMethod=HmacSHA256&SignatureVersion=2&X-NCMB-Application-Key=K&"
            "X-NCMB-Timestamp=T&a=x==&b=2");
  // Escapes are signed as they stand in the URL.
  EXPECT_TRUE(SignatureParameterText("GET", "q=a%2Bb", app, "T").ends_with("&q=a%2Bb"));
  EXPECT_EQ(QueryParams("latlng=W1sxLjAsMi4wXV0=&x=a+b%21")["x"], "a+b!");
  EXPECT_EQ(QueryParams("latlng=W1sxLjAsMi4wXV0=")["latlng"], "W1sxLjAsMi4wXV0=");
}

TEST(ApiSignatureTest, VerificationRefusesEachBrokenPart) {
  ServiceSettings s = KnownSettings();
  const double now = *ParseApiTimestamp(kTime);
  const std::string query = "user=ABC&limit=100&page=1";
  auto good = [&] {
    return ApiHeaders{s.applicationKey, "U", "T",
                      SignApiRequest(s, "GET", "/posts.json", query, kTime), std::string(kTime)};
  };
  EXPECT_EQ(VerifyApiSignature(s, "GET", "/posts.json", query, good(), now), AuthFailure::None);
  EXPECT_EQ(VerifyApiSignature(s, "GET", "/posts.json", query, good(), now + 899),
            AuthFailure::None);

  struct Case {
    const char* name;
    std::string method, path, query;
    ApiHeaders headers;
    double now;
    AuthFailure expected;
  };
  ApiHeaders noSignature = good();
  noSignature.signature.reset();
  ApiHeaders otherApp = good();
  otherApp.applicationKey = std::string(64, '0');
  ApiHeaders badTime = good();
  badTime.timestamp = "2014-06-01 09:05:03";
  ApiHeaders shiftedTime = good();
  shiftedTime.timestamp = "2014-06-01T09:05:03.043Z";
  const std::vector<Case> cases = {
      {"missing signature", "GET", "/posts.json", query, noSignature, now,
       AuthFailure::MissingHeader},
      {"other application", "GET", "/posts.json", query, otherApp, now,
       AuthFailure::ApplicationKey},
      {"malformed time", "GET", "/posts.json", query, badTime, now, AuthFailure::Timestamp},
      {"stale", "GET", "/posts.json", query, good(), now + 901, AuthFailure::StaleTimestamp},
      {"from the future", "GET", "/posts.json", query, good(), now - 901,
       AuthFailure::StaleTimestamp},
      {"time changed", "GET", "/posts.json", query, shiftedTime, now, AuthFailure::Signature},
      {"path changed", "GET", "/posts.jsoN", query, good(), now, AuthFailure::Signature},
      {"query changed", "GET", "/posts.json", "user=ABC&limit=100&page=2", good(), now,
       AuthFailure::Signature},
      {"method changed", "DELETE", "/posts.json", query, good(), now, AuthFailure::Signature},
      {"fixed name in query", "GET", "/posts.json", query + "&X-NCMB-Timestamp=x", good(), now,
       AuthFailure::ReservedQueryKey},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VerifyApiSignature(s, c.method, c.path, c.query, c.headers, c.now), c.expected)
        << c.name;
  }
}

TEST(ApiSignatureTest, TimestampsRoundTrip) {
  EXPECT_EQ(ApiTimestampText(1401613503.042), kTime);
  EXPECT_NEAR(*ParseApiTimestamp(kTime), 1401613503.042, 1e-6);
  for (const char* bad : {"2014-06-01T09:05:03Z", "2014-13-01T09:05:03.042Z",
                          "2014-06-01T09:05:03.042", "x014-06-01T09:05:03.042Z"}) {
    EXPECT_FALSE(ParseApiTimestamp(bad)) << bad;
  }
  EXPECT_EQ(UtcTimeText(1417428000.25), "2014-12-01 10:00:00.2");
}

// The storage service's published example of a signed GET (Signature Version 4, header form).
TEST(SigV4Test, AcceptsThePublishedExampleAndRefusesChanges) {
  ServiceSettings::Storage storage{"AKIAIOSFODNN7EXAMPLE",
                                   "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1",
                                   "examplebucket"};
  S3Request r{
      "GET",
      "/test.txt",
      "",
      {{"Host", "examplebucket.s3.amazonaws.com"},
       {"Range", "bytes=0-9"},
       {"x-amz-content-sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
       {"x-amz-date", "20130524T000000Z"},
       {"Authorization",
        "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/"
        "aws4_request,SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,Signature="
        "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"}},
      ""};
  const double when = 1369353600;  // 2013-05-24 00:00:00 UTC
  EXPECT_FALSE(VerifySigV4(r, storage, when));

  auto failure = [&](S3Request changed, ServiceSettings::Storage st, double now) {
    auto f = VerifySigV4(changed, st, now);
    return f ? f->code : std::string("accepted");
  };
  S3Request otherRange = r;
  otherRange.headers[1].second = "bytes=0-10";
  EXPECT_EQ(failure(otherRange, storage, when), "SignatureDoesNotMatch");
  S3Request otherPath = r;
  otherPath.rawPath = "/test.txu";
  EXPECT_EQ(failure(otherPath, storage, when), "SignatureDoesNotMatch");
  S3Request withBody = r;
  withBody.body = "x";
  EXPECT_EQ(failure(withBody, storage, when), "XAmzContentSHA256Mismatch");
  auto wrongSecret = storage;
  wrongSecret.secretKey[0] = 'X';
  EXPECT_EQ(failure(r, wrongSecret, when), "SignatureDoesNotMatch");
  auto otherKey = storage;
  otherKey.accessKey = "AKIAOTHER";
  EXPECT_EQ(failure(r, otherKey, when), "InvalidAccessKeyId");
  EXPECT_EQ(failure(r, storage, when + 901), "RequestTimeTooSkewed");
  S3Request unsigned_ = r;
  unsigned_.headers.pop_back();
  EXPECT_EQ(failure(unsigned_, storage, when), "AccessDenied");
}

TEST(ObjectKeyTest, OnlyTheMediaFoldersWithoutEscapes) {
  for (const char* ok : {"voice/2014-06-01/0cc175b9c0f1b6a831c399e269772661.mp3",
                         "photo/2014-06-01/abc.jpg:thumb", "icon/x.jpg"}) {
    EXPECT_TRUE(ObjectStore::ValidKey(ok)) << ok;
  }
  for (const char* bad : {"", "voice", "voice/", "other/x.mp3", "/voice/x.mp3", "voice/../x",
                          "voice/a/../../x", "voice//x", "voice/./x", "voice/a\\b", "voice/a\nb"}) {
    EXPECT_FALSE(ObjectStore::ValidKey(bad)) << bad;
  }
}

TEST(SettingsTest, SameFileAndDefaultsAsTheApplication) {
  std::string error;
  auto s = ParseServiceSettings(
      R"({"api_base_url": "https://127.0.0.1:8443", "storage": {"bucket": "b.tavri.test"}})",
      &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->apiHost, "127.0.0.1");
  EXPECT_EQ(s->storage.bucket, "b.tavri.test");
  EXPECT_EQ(s->storage.region, "ap-northeast-1");  // a default the file leaves out
  EXPECT_EQ(s->clientKey.size(), 64u);
  EXPECT_FALSE(ParseServiceSettings("[1]", &error));
  EXPECT_FALSE(ParseServiceSettings(R"({"storage": {"bucket": "a/b"}})", &error));
  EXPECT_FALSE(ParseServiceSettings(R"({"client_key": ""})", &error));
  EXPECT_EQ(HostOfURL("https://[::1]:8443/base"), "::1");
}

// The clock a test moves: the system's time plus the seconds in a file, read afresh each time; a
// file that does not hold exactly one number adds nothing.
TEST(ServiceClockTest, OffsetFileIsReadAtEveryReading) {
  testing_support::TempDir dir;
  const std::string path = dir / "clock";
  auto clock = OffsetFileClock(path);
  struct Case {
    const char* text;  // nullptr: no file
    bool readable;
    double offset;
  };
  const Case cases[] = {{"3600\n", true, 3600},
                        {" -90.5 ", true, -90.5},
                        {nullptr, false, 0},
                        {"", false, 0},
                        {"soon", false, 0},
                        {"1 2", false, 0},
                        {"12abc", false, 0},
                        {"nan", false, 0},
                        // Moves of the same length one right after the other.
                        {"+10\n", true, 10},
                        {"90\n", true, 90},
                        {"30\n", true, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    std::remove(path.c_str());
    if (c.text) std::ofstream(path) << c.text;
    double offset = -1;
    EXPECT_EQ(ReadClockOffset(path, &offset), c.readable);
    if (c.readable) {
      EXPECT_EQ(offset, c.offset);
    }
    EXPECT_NEAR(clock->now() - NowSeconds(), c.offset, 1.0);
    EXPECT_NEAR(clock->monotonic() - SystemClock()->monotonic(), c.offset, 1.0);
  }
  EXPECT_NEAR(SystemClock()->now(), NowSeconds(), 1.0);
}

TEST(OptionsTest, CommandLine) {
  std::string error;
  auto o = ParseOptions(
      {"--settings", "s.json", "--data", "d", "--listen", "127.0.0.1:0", "--tls-cert", "c.pem",
       "--tls-key", "k.pem", "--seed", "35.5,139.25", "--clock-file", "clock.txt"},
      &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->listenHost, "127.0.0.1");
  EXPECT_EQ(o->listenPort, 0);
  EXPECT_EQ(o->seedLatitude, 35.5);
  EXPECT_EQ(o->seedLongitude, 139.25);
  EXPECT_EQ(o->clockFile, "clock.txt");
  const std::vector<std::vector<std::string>> bad = {
      {"--settings", "s", "--data", "d"},
      {"--settings", "s", "--data", "d", "--listen", "0.0.0.0:80"},
      {"--settings", "s", "--data", "d", "--listen", "127.0.0.1:99999"},
      {"--settings", "s", "--data", "d", "--listen", "127.0.0.1:1", "--tls-cert", "c"},
      {"--settings", "s", "--data", "d", "--listen", "127.0.0.1:1", "--seed", "91,0"},
      {"--settings", "s", "--data", "d", "--listen", "127.0.0.1:1", "--verbose"},
      {"--settings", "s", "--data", "d", "--listen", "127.0.0.1:1", "--session-lifetime", "0"},
      {"--settings", "s", "--data", "d", "--listen", "127.0.0.1:1", "--tiles", "/nonexistent/t"},
  };
  for (auto& args : bad) EXPECT_FALSE(ParseOptions(args, &error)) << args.back();
  EXPECT_EQ(error, "--tiles /nonexistent/t is not a folder");
  // A folder of tiles that is there is taken.
  EXPECT_TRUE(ParseOptions(
      {"--settings", "s", "--data", "d", "--listen", "127.0.0.1:1", "--tiles", testing::TempDir()},
      &error))
      << error;
}

}  // namespace
