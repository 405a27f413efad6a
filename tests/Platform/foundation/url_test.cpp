/*
 * Checks how URL text is split into its parts and round-tripped through absoluteString, which
 * malformed texts are rejected, percent encoding and decoding, and file URLs built from paths. It
 * also checks the HTTP header list and the texts of URL errors. Most cases are tables looped under
 * SCOPED_TRACE, so a failure names its input. The language test changes the process-wide
 * DeviceOptions and restores the default at its end.
 */
#include "Platform/foundation/url.h"

#include <gtest/gtest.h>

#include "Platform/foundation/device_options.h"
#include "Platform/foundation/url_request.h"

using platform::HTTPHeaders;
using platform::URL;

namespace {

// One parse expectation per row. A query of "" means an empty query was present, as in "x?", while
// nullptr means there was none.
struct ParseCase {
  const char* text;
  const char* scheme;
  const char* host;
  int port;  // 0: none
  const char* path;
  const char* query;     // nullptr: absent
  const char* fragment;  // nullptr: absent
};

TEST(URL, ParsesItsParts) {
  const ParseCase cases[] = {
      {"https://api.example.com:8443/v1/users/12.json?a=1&b=2#top", "https", "api.example.com",
       8443, "/v1/users/12.json", "a=1&b=2", "top"},
      {"HTTP://Media.Example.COM", "http", "Media.Example.COM", 0, "", nullptr, nullptr},
      {"http://bucket.media.example.test/20240101/abc.jpg:thumb", "http",
       "bucket.media.example.test", 0, "/20240101/abc.jpg:thumb", nullptr, nullptr},
      {"http://[::1]:8080/x?", "http", "::1", 8080, "/x", "", nullptr},
      {"http://user:pw@h:/p", "http", "h", 0, "/p", nullptr, nullptr},
      {"/posts.json?page=2", "", "", 0, "/posts.json", "page=2", nullptr},
      {"file:///tmp/My%20Sound.mp3", "file", "", 0, "/tmp/My Sound.mp3", nullptr, nullptr},
      {"http://h/a%2Fb%20c", "http", "h", 0, "/a/b c", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = URL::Parse(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), c.text);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port ? std::optional<int>(c.port) : std::nullopt);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->query(), c.query ? std::optional<std::string>(c.query) : std::nullopt);
    EXPECT_EQ(url->fragment(), c.fragment ? std::optional<std::string>(c.fragment) : std::nullopt);
  }
  auto url = URL::Parse("http://user:pw@h/p?q");
  // user() returns the whole part before '@', including the password.
  EXPECT_EQ(url->user(), "user:pw");
  EXPECT_EQ(url->pathAndQuery(), "/p?q");
  // With no port in the text, https gives 443, and an empty path yields "/" for the request line.
  EXPECT_EQ(URL::Parse("https://h")->effectivePort(), 443);
  EXPECT_EQ(URL::Parse("https://h")->pathAndQuery(), "/");
  // Host comparison ignores letter case. A parent domain does not count as the same host.
  EXPECT_TRUE(
      URL::Parse("https://API.example.com/x")->hasSameHost(*URL::Parse("https://api.EXAMPLE.com")));
  EXPECT_FALSE(
      URL::Parse("https://api.example.com")->hasSameHost(*URL::Parse("https://example.com")));
}

TEST(URL, RejectsWhatIsNoURL) {
  for (const char* text :
       {"", "http://h/a b", "http://h/%zz", "http://h/%4", "http://h:99999/", "http://h:8a/",
        "http://h/\xC3\xA9", "http://[::1/", "http://h/{id}", "http://h/a\nb"}) {
    SCOPED_TRACE(text);
    // Each text is rejected outright: a raw space, bad or truncated percent escapes, a port over
    // 65535 or with letters, raw non-ASCII bytes, an unclosed bracket, braces and a line break.
    EXPECT_FALSE(URL::Parse(text));
  }
}

TEST(URL, PercentEncodingKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(URL::percentEncode("AZaz09-._~"), "AZaz09-._~");
  // Every reserved character, including '+' and '%', is escaped.
  EXPECT_EQ(URL::percentEncode("a b/c?d=e&f+g%"), "a%20b%2Fc%3Fd%3De%26f%2Bg%25");
  EXPECT_EQ(URL::percentEncode("\xE6\x97\xA5"), "%E6%97%A5");
  EXPECT_EQ(URL::percentEncode(""), "");
  for (const char* text : {"a b/c?d=e&f+g%", "\xE6\x97\xA5\xE6\x9C\xAC", "12345"}) {
    EXPECT_EQ(URL::percentDecode(URL::percentEncode(text)), text);
  }
  // Decoding leaves '+' as it is and accepts lowercase hex, so "%2b" becomes "+".
  EXPECT_EQ(URL::percentDecode("a+b%2b"), "a+b+");
  EXPECT_FALSE(URL::percentDecode("%zz"));
  EXPECT_FALSE(URL::percentDecode("abc%4"));
}

TEST(URL, FileURLs) {
  URL url = URL::fileURLWithPath("/tmp/voice 1/My#Sound.mp3");
  // The space and '#' in the path are escaped, while path() gives the original path back.
  EXPECT_EQ(url.absoluteString(), "file:///tmp/voice%201/My%23Sound.mp3");
  EXPECT_TRUE(url.isFileURL());
  EXPECT_EQ(url.path(), "/tmp/voice 1/My#Sound.mp3");
  auto reparsed = URL::Parse(url.absoluteString());
  ASSERT_TRUE(reparsed);
  EXPECT_EQ(reparsed->path(), url.path());
  // A relative path is made absolute, so the path starts with '/'.
  EXPECT_EQ(URL::fileURLWithPath("rel.txt").path().front(), '/');
}

TEST(HTTPHeaders, KeepOrderAndIgnoreCaseOfNames) {
  HTTPHeaders h;
  h.set("X-App-Key", "app");
  h.set("Content-Type", "text/plain");
  h.set("X-Empty", "");
  // A name that matches an existing field in another case replaces the value in place, so the
  // field keeps its first spelling and its position.
  h.set("content-type", "application/json");  // replaced in place
  h.add("Accept", "a");
  h.add("ACCEPT", "b");  // joined
  // There are four fields: X-App-Key, Content-Type, X-Empty and one Accept that holds both added
  // values.
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h.fields()[0].first, "X-App-Key");
  EXPECT_EQ(h.fields()[1], (HTTPHeaders::Field{"Content-Type", "application/json"}));
  // An empty value is present and returns "". Only a missing name returns nothing.
  EXPECT_EQ(h.get("x-empty"), "");
  EXPECT_EQ(h.get("accept"), "a, b");
  EXPECT_FALSE(h.get("Missing"));
  h.remove("X-EMPTY");
  EXPECT_FALSE(h.contains("X-Empty"));
  EXPECT_EQ(h.size(), 3u);
}

TEST(URLError, TextsAsThePlatformShowsThem) {
  using namespace platform;
  EXPECT_EQ(MakeURLError(kURLErrorTimedOut).localizedDescription, "The request timed out.");
  EXPECT_EQ(MakeURLError(kURLErrorCannotConnectToHost).localizedDescription,
            "Could not connect to the server.");
  EXPECT_EQ(MakeURLError(kURLErrorSecureConnectionFailed).localizedDescription,
            "An SSL error has occurred and a secure connection to the server cannot be made.");
  Error untrusted = MakeURLError(kURLErrorServerCertificateUntrusted, "https://api.example.com/x");
  EXPECT_EQ(untrusted.domain, kURLErrorDomain);
  EXPECT_EQ(untrusted.code, -1202);
  // The untrusted-certificate text contains the host of the failing URL wrapped in the byte
  // sequences checked here.
  EXPECT_NE(untrusted.localizedDescription.find("\xE2\x80\x9C"
                                                "api.example.com\xE2\x80\x9D"),
            std::string::npos);
  EXPECT_EQ(untrusted.failingURL, "https://api.example.com/x");
}

// The descriptions are the phone's own: in the device's first preferred language, chosen as the
// application's tables are ("ja", "ja-JP" and "JA_jp" are Japanese; any other language English).
TEST(URLError, DescriptionsTakeTheDevicesLanguage) {
  using namespace platform;
  // Each case sets the first preferred language, with "en" after it. Codes with no text of their
  // own get a generic text, as 12345 shows. Without a URL, the certificate text names a generic
  // server instead of a host.
  struct Case {
    const char* language;
    int code;
    const char* url;
    const char* text;
  } cases[] = {
      {"ja", kURLErrorCannotConnectToHost, "", "サーバに接続できませんでした。"},
      {"ja", kURLErrorTimedOut, "", "要求がタイムアウトになりました。"},
      {"ja", kURLErrorNotConnectedToInternet, "", "インターネット接続がオフラインのようです。"},
      {"ja", kURLErrorCannotFindHost, "", "指定されたホスト名のサーバが見つかりませんでした。"},
      {"ja", kURLErrorNetworkConnectionLost, "", "ネットワーク接続が切れました。"},
      {"ja", kURLErrorSecureConnectionFailed, "",
       "SSLエラーが起きたため、サーバへの安全な接続を確立できません。"},
      {"ja", kURLErrorCancelled, "", "キャンセルしました"},
      {"ja", 12345, "", "不明なエラー"},
      {"ja-JP", kURLErrorTimedOut, "", "要求がタイムアウトになりました。"},
      {"JA_jp", kURLErrorCannotConnectToHost, "", "サーバに接続できませんでした。"},
      {"ja", kURLErrorServerCertificateUntrusted, "https://api.example.com/x",
       "このサーバの証明書は無効です。“api.example.com”になりすましたサーバに接続している可能性が"
       "あり、機密情報が漏洩するおそれがあります。"},
      {"ja", kURLErrorServerCertificateUntrusted, "",
       "このサーバの証明書は無効です。“サーバ”になりすましたサーバに接続している可能性があり、"
       "機密情報が漏洩するおそれがあります。"},
      {"en", kURLErrorCannotConnectToHost, "", "Could not connect to the server."},
      {"fr", kURLErrorTimedOut, "", "The request timed out."},
      {"jav", kURLErrorTimedOut, "", "The request timed out."},
      {"en", kURLErrorServerCertificateUntrusted, "",
       "The certificate for this server is invalid. You might be connecting to a server that is "
       "pretending to be \xE2\x80\x9Cthe server\xE2\x80\x9D which could put your confidential "
       "information at risk."},
  };
  for (const Case& c : cases) {
    DeviceOptions device;
    // "jav" stays English: only the whole language subtag "ja" counts as Japanese, in any case and
    // with any region.
    device.preferredLanguages = {c.language, "en"};
    DeviceOptions::setCurrent(device);
    Error e = MakeURLError(c.code, c.url);
    EXPECT_EQ(e.localizedDescription, c.text) << c.language << " " << c.code;
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.failingURL, c.url);
  }
  // Restores the default device so that later tests do not inherit the last language. The loop
  // uses only EXPECT, so this line is always reached.
  DeviceOptions::resetCurrent();
}

}  // namespace
