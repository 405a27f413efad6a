/*
 * Starts a local service with one seed point and requests the web pages with different
 * Accept-Language headers. It checks each status, a phrase in the language expected, and that
 * every page, error pages included, embeds the same picture. It then fetches that picture and a
 * notice page in Japanese.
 */
#include <gtest/gtest.h>

#include "api_client.h"
#include "support/local_service.h"

namespace {

using servicetest::Reply;
using servicetest::Send;

// The web site the settings open, in the reader's language, with its picture.
TEST(WebSite, ServesItsPagesInEnglishAndJapaneseWithAPicture) {
  testsupport::LocalService svc;
  testsupport::LocalService::Options options;
  options.seed = {{35.68, 139.77}};
  ASSERT_TRUE(svc.start(options)) << svc.error();
  struct Case {
    const char *path, *language;
    int status;
    const char* contains;
  };
  // The reader's first preference decides the language: "en-GB, ja;q=0.5" gives English and "ja,
  // en;q=0.9" gives Japanese. An encoded "../" path must get the 404 page, not a file.
  for (auto c :
       {Case{"/web", "en", 200, "<title>TAVRI</title>"},
        Case{"/web/faq", "en-GB, ja;q=0.5", 200, "Questions and answers"},
        Case{"/web/faq", "ja, en;q=0.9", 200, "よくある質問"},
        Case{"/web/rule", "ja", 200, "利用規約"}, Case{"/web/policy", "en", 200, "Privacy policy"},
        Case{"/web/news/", "en", 200, "<h1>News</h1>"},
        Case{"/web/missing", "ja", 404, "ページが見つかりません"},
        Case{"/web/faq%2F..%2F..%2Fetc", "en", 404, "Page not found"}}) {
    // Labels every failure below with the path and language being tried.
    SCOPED_TRACE(std::string(c.path) + " " + c.language);
    Reply r = Send(svc, "GET", c.path, "", {{"Accept-Language", c.language}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.body.find(c.contains), std::string::npos) << r.body.substr(0, 300);
    EXPECT_NE(r.body.find("<img src=\"/web/picture.png\""), std::string::npos);
  }
  Reply picture = Send(svc, "GET", "/web/picture.png", "", {});
  ASSERT_EQ(picture.status, 200);
  // A PNG file begins with one byte followed by the letters "PNG".
  EXPECT_EQ(picture.body.substr(1, 3), "PNG");
  Reply notice = Send(svc, "GET", "/notices/1", "", {{"Accept-Language", "ja"}});
  EXPECT_EQ(notice.status, 200);
  EXPECT_NE(notice.body.find("<html lang=\"ja\">"), std::string::npos);
}

}  // namespace
