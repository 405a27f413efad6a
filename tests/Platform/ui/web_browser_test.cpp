/*
 * Tests a web browser view controller, together with the HTML code beneath it: bounding hostile
 * markup, resolving addresses, breaking Japanese lines and drawing part of a page. The fixture
 * installs a fake transport that records every request and answers through the replaceable
 * `respond`. It then presents each browser in a navigation controller over a parent in a key
 * window. Parsing runs on a worker thread, so `waitFor` turns the manual loop with short real
 * sleeps until a condition holds. One test uses a real clock and a local TLS service instead of
 * the fake transport. Pixel checks read the raw cairo surface memory directly.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "Platform/base/clock.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/html_document.h"
#include "Platform/services/image_loader.h"
#include "Platform/ui/application.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/readymade_web_browser.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/window.h"
#include "support/golden.h"
#include "support/local_service.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

// The same help page in two languages. The responder picks one by the request's Accept-Language
// header.
const char kPageEn[] = R"(<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">
<title>Help centre</title><style>body{color:#222} img{display:block} .note{color:#080}</style></head>
<body><h1>Help</h1><ul><li>First</li><li>Second</li></ul>
<p>Read the <a href="/rule">terms</a> or <a href="mailto:help@tavri.test">write</a>.</p>
<p class="note">日本語の段落です。</p><p><img src="pic.png" alt=""></p><p>Caption</p></body></html>)";

const char kPageJa[] = R"(<!DOCTYPE html><html lang="ja"><head><meta charset="utf-8">
<title>ヘルプ</title><style>img{display:block}</style></head>
<body><h1>ヘルプ</h1><ul><li>一つ目</li><li>二つ目</li></ul>
<p><a href="/rule">利用規約</a>をお読みください。</p>
<p>日本語の段落です。</p><p><img src="pic.png" alt=""></p><p>Caption</p></body></html>)";

const char kRule[] =
    R"(<html><head><title>Terms of Use</title></head><body><h1>Terms</h1></body></html>)";

// A 120 by 60 point red picture as PNG bytes, used as the page's image and as a non-HTML reply.
Bytes Picture() { return Image::withColor(Color(0.9, 0.1, 0.1, 1), {120, 60})->pngData(); }

FakeReply Html(const std::string& body, int status = 200) {
  return FakeReply::Text(status, body, "text/html; charset=utf-8");
}

// Reads one raw 32-bit pixel after flushing cairo's pending drawing. The point is multiplied by
// the image's scale and truncated. The tests read bits 16 to 23 as red and the low byte as blue,
// which is cairo's ARGB32 word order.
std::uint32_t PixelAt(const Image& img, const Point& p) {
  cairo_surface_t* s = img.surface();
  cairo_surface_flush(s);
  int x = int(p.x * img.scale()), y = int(p.y * img.scale());
  const unsigned char* row =
      cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

class WebBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    transport = FakeTransport::Install();
    ImageLoader::resetShared();
    WebBrowserViewController::resetRequests();
    // Each request is recorded before `respond` is asked, so tests can inspect its headers.
    // `respond` is read at call time, so a test can replace it before opening a page.
    transport->setResponder([this](const URLRequest& r) -> std::optional<FakeReply> {
      requests.push_back(r);
      return respond(r);
    });
    window->setRootViewController(parent);
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    // The window goes first, while the image loader and transport it may use still exist.
    window.reset();
    ImageLoader::resetShared();
    SetTransport(nullptr);
    DeviceOptions::resetCurrent();
  }

  // The site: two pages and a picture; a Japanese page for a Japanese reader.
  std::function<std::optional<FakeReply>(const URLRequest&)> respond =
      [](const URLRequest& r) -> std::optional<FakeReply> {
    // `rfind(..., 0) == 0` is a starts-with test, so "ja-JP" also counts as Japanese. A missing
    // header becomes an empty value and gets English.
    bool ja = r.valueForHTTPHeaderField("Accept-Language").value_or("").rfind("ja", 0) == 0;
    if (r.url == "https://help.tavri.test/faq") return Html(ja ? kPageJa : kPageEn);
    if (r.url == "https://help.tavri.test/rule") return Html(kRule);
    if (r.url == "https://help.tavri.test/pic.png") {
      FakeReply p;
      p.headers.set("Content-Type", "image/png");
      p.body = Picture();
      return p;
    }
    // Any other address gets a 404 page.
    return Html("<h1>Not Found</h1>", 404);
  };

  std::shared_ptr<WebBrowserViewController> open(const std::string& url) {
    auto b = std::make_shared<WebBrowserViewController>(url);
    b->setShowsProgress(false);
    b->setShowsShare(false);
    // Presented without animation, so no transition time has to run before the browser is checked.
    parent->presentViewController(NavigationController::withRoot(b), false);
    return b;
  }
  // Turns the loop until `done` (parsing runs on a worker thread).
  bool waitFor(const std::function<bool()>& done) {
    // Runs at most 3000 turns of 0.02 seconds of loop time, which is 60 seconds in all, each with
    // 1 millisecond of real sleep for the worker. The final 0.1 seconds lets follow-up work land
    // before `done` is read once more.
    for (int i = 0; i < 3000 && !done(); ++i) {
      loop.runFor(0.02);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loop.runFor(0.1);
    return done();
  }
  bool settled(const WebBrowserViewController& b) {
    // Leaving Loading means either Shown or Failed.
    return waitFor([&] { return b.state() != WebBrowserViewController::State::Loading; });
  }
  void japanese(const std::string& language = "ja") {
    // The chosen language comes first, with English after it. The ASSERT only returns from this
    // helper, not from the test.
    auto device = DeviceOptions::fromJSONText(R"({"preferred_languages": [")" + language +
                                              R"(", "en"]})");
    ASSERT_TRUE(device);
    DeviceOptions::setCurrent(*device);
  }
  // Returns the first recorded run whose text matches exactly, or null. Runs are recorded only for
  // draws made after recording was turned on.
  const HtmlDocument::DrawnText* drawn(const HtmlDocument& doc, const std::string& text) {
    for (auto& d : doc.drawnText())
      if (d.text == text) return &d;
    return nullptr;
  }

  testing_support::ManualLoop loop;
  std::shared_ptr<FakeTransport> transport;
  std::vector<URLRequest> requests;
  std::shared_ptr<ViewController> parent = std::make_shared<ViewController>();
  std::shared_ptr<Window> window = std::make_shared<Window>();
};

TEST_F(WebBrowserTest, DrawsHeadingsListLinkJapaneseAndPictureInEachLanguage) {
  struct Case {
    bool ja;
    const char *title, *heading, *item, *link, *japanese, *golden;
  };
  // Japanese text is laid out (and so drawn) a character at a time, where lines may break.
  for (auto c : {Case{false, "Help centre", "Help", "First", "terms", "日", "web_page_en"},
                 Case{true, "ヘルプ", "ヘ", "一", "利", "日", "web_page_ja"}}) {
    SCOPED_TRACE(c.golden);
    // Only the Japanese case sets the device languages, and it comes second, so the English case
    // runs with the default languages.
    if (c.ja) japanese();
    auto b = open("https://help.tavri.test/faq");
    ASSERT_TRUE(settled(*b));
    ASSERT_EQ(b->state(), WebBrowserViewController::State::Shown);
    EXPECT_EQ(b->title(), c.title);
    // The parsed document must list exactly one image before the picture's arrival is awaited.
    ASSERT_TRUE(waitFor([&] { return b->pageView()->document()->imageURLs().size() == 1; }));
    // The picture arrives and the page is laid out again around it.
    loop.runFor(0.5);
    auto doc = b->pageView()->document();
    // Recording is turned on before the screen is rendered, so that rendering fills `drawnText`.
    doc->setRecordsText(true);
    window->layoutIfNeeded();
    auto shot = Renderer::renderScreen(*window);

    auto heading = drawn(*doc, c.heading), item = drawn(*doc, c.item), link = drawn(*doc, c.link);
    auto japanese = drawn(*doc, c.japanese), caption = drawn(*doc, "Caption");
    ASSERT_TRUE(heading && item && link && japanese && caption);
    EXPECT_TRUE(heading->bold);
    EXPECT_EQ(heading->fontSize, 32);
    EXPECT_LT(heading->rect.y(), 40);
    // The list item is indented under the heading, the link blue and underlined text after it.
    EXPECT_GT(item->rect.y(), heading->rect.maxY());
    // The list item is indented by at least 40 points.
    EXPECT_GE(item->rect.x(), 40);
    EXPECT_GT(link->rect.y(), item->rect.maxY());
    // The link's blue must exceed its red by more than 0.3.
    EXPECT_GT(link->color.b, link->color.r + 0.3);
    EXPECT_EQ(japanese->fontFamily, "IPAGothic");
    // More than 60 points between the Japanese text and the caption leaves room for the
    // 60-point-high picture.
    EXPECT_GT(caption->rect.y(), japanese->rect.maxY() + 60);
    // The picture (120 x 60, red) sits above the caption, at the body's margin.
    Point centre = b->pageView()->convertPoint({8 + 60, caption->rect.y() - 16 - 30}, nullptr);
    std::uint32_t px = PixelAt(*shot, centre);
    // The sampled pixel must be strongly red and have little blue.
    EXPECT_GT((px >> 16) & 0xff, 200u);
    EXPECT_LT(px & 0xff, 60u);
    EXPECT_TRUE(testing_support::MatchesGolden(*shot, c.golden));
    // Scrolling draws the page in tiles it keeps: the same picture.
    doc->setRecordsText(false);
    // Without recording, the screen is drawn from the page view's kept tiles, and it must still
    // match the same golden image.
    EXPECT_TRUE(testing_support::MatchesGolden(*Renderer::renderScreen(*window), c.golden));
    // The first request of the case is the page itself, sent with the reader's language first.
    auto sent = requests.front().valueForHTTPHeaderField("Accept-Language").value_or("");
    EXPECT_EQ(sent.substr(0, 2), c.ja ? "ja" : "en");

    // Dismissing and clearing means the next case's first request is its own.
    parent->dismissViewController(false);
    requests.clear();
  }
}

// The page is drawn in tiles, and the tile a scroll is about to reach is drawn ahead on an idle
// turn of the loop: scrolled down and back up, each stop shows what drawing the page there
// directly shows.
TEST_F(WebBrowserTest, ScrolledWithTilesDrawnAheadShowsThePageItself) {
  // 40 headed sections make the page well over 2000 points tall.
  std::string html = "<html><body style='margin:0'>";
  for (int i = 0; i < 40; ++i)
    html += "<h2 style='background:#fc0'>Section " + std::to_string(i) +
            "</h2><p>A paragraph of text under it, long enough to wrap onto a second line.</p>";
  // Every address now returns this long page.
  respond = [html](const URLRequest&) -> std::optional<FakeReply> { return Html(html); };
  auto b = open("https://help.tavri.test/long");
  ASSERT_TRUE(settled(*b));
  ASSERT_EQ(b->state(), WebBrowserViewController::State::Shown);
  window->layoutIfNeeded();
  auto view = b->pageView();
  auto doc = view->document();
  ASSERT_GT(doc->contentSize().height, 2000);
  const Size size = view->bounds().size;
  // Scrolls down in steps of 300 and back up again, so the stops on the way up reuse tiles that
  // were drawn earlier.
  for (double y : {0, 300, 600, 900, 1200, 900, 600, 300, 0}) {
    SCOPED_TRACE(y);
    view->setContentOffset({0, y});
    // Both bitmaps are the view's size at scale 2 and are shifted up by the offset. One is drawn
    // through the view's tiles, and the other straight from the document.
    BitmapContext tiled(size, 2), direct(size, 2);
    tiled.context().translate(0, -y);
    view->drawRect(tiled.context(), view->bounds());
    direct.context().translate(0, -y);
    doc->draw(direct.context(), view->bounds());
    auto a = tiled.takeImage(), d = direct.takeImage();
    cairo_surface_flush(a->surface());
    cairo_surface_flush(d->surface());
    int differing = 0;
    // Compares row by row because each row's stride can hold padding past its pixels. The count is
    // of differing rows, not differing pixels.
    for (int row = 0; row < a->pixelHeight(); ++row)
      differing += std::memcmp(cairo_image_surface_get_data(a->surface()) +
                                   row * cairo_image_surface_get_stride(a->surface()),
                               cairo_image_surface_get_data(d->surface()) +
                                   row * cairo_image_surface_get_stride(d->surface()),
                               std::size_t(a->pixelWidth()) * 4) != 0;
    EXPECT_EQ(differing, 0) << "rows differ";
    // A turn with no time passing lets an idle turn draw the next tile ahead before the next stop.
    loop.runFor(0);
  }
}

TEST_F(WebBrowserTest, FollowsALinkAndComesBackHandsOtherSchemesToTheOpener) {
  auto b = open("https://help.tavri.test/faq");
  ASSERT_TRUE(settled(*b));
  auto doc = b->pageView()->document();
  doc->setRecordsText(true);
  window->layoutIfNeeded();
  // Rendered once so that the links' drawn rects are recorded.
  Renderer::renderScreen(*window);
  auto link = drawn(*doc, "terms"), mail = drawn(*doc, "write");
  ASSERT_TRUE(link && mail);

  // A tap on the mail link hands it over and stays on the page.
  ASSERT_TRUE(b->pageView()->tapAt(mail->rect.center()));
  // A mail link is handed to the application's opener rather than loaded, and the current address
  // stays the same.
  EXPECT_EQ(Application::shared()->openedURLs().back(), "mailto:help@tavri.test");
  EXPECT_EQ(b->currentURL(), "https://help.tavri.test/faq");

  ASSERT_TRUE(b->pageView()->tapAt(link->rect.center()));
  EXPECT_EQ(b->state(), WebBrowserViewController::State::Loading);
  // The page view is hidden while the next page loads.
  EXPECT_TRUE(b->pageView()->isHidden());
  ASSERT_TRUE(settled(*b));
  EXPECT_EQ(b->currentURL(), "https://help.tavri.test/rule");
  EXPECT_EQ(b->title(), "Terms of Use");
  // The address label shows the relative link resolved against the page's address.
  EXPECT_EQ(b->addressLabel()->text(), "https://help.tavri.test/rule");
  ASSERT_TRUE(b->canGoBack());
  EXPECT_FALSE(b->canGoForward());

  // The first left bar item is the back button.
  auto back = b->navigationItem()->leftBarButtonItems().at(0);
  EXPECT_EQ(back->accessibilityIdentifier(), "web.back");
  back->sendAction();
  ASSERT_TRUE(settled(*b));
  EXPECT_EQ(b->title(), "Help centre");
  EXPECT_TRUE(b->canGoForward());
  // Going back adds no entry to the list of requested addresses, which the fixture clears in
  // SetUp.
  EXPECT_EQ(
      WebBrowserViewController::requestedURLs(),
      (std::vector<std::string>{"https://help.tavri.test/faq", "https://help.tavri.test/rule"}));
}

TEST_F(WebBrowserTest, ShowsAClearPageWhenAPageCannotBeShown) {
  struct Case {
    const char* name;
    FakeReply reply;
    const char* language;  // null: English
    const char* message;
  };
  FakeReply picture;
  picture.headers.set("Content-Type", "image/png");
  picture.body = Picture();
  // Every address answers with the same redirect, so following it never ends.
  FakeReply redirect = FakeReply::Text(302, "");
  redirect.headers.set("Location", "/again");
  for (auto& c : {
           Case{"404", Html("<h1>Not Found</h1>", 404), nullptr, "The page could not be found."},
           Case{"404 ja", Html("<h1>Not Found</h1>", 404), "ja", "ページが見つかりません。"},
           Case{"certificate", FakeReply::Failure(kURLErrorServerCertificateUntrusted), nullptr,
                "The site's certificate could not be verified, so the page was not opened."},
           Case{"certificate ja-JP", FakeReply::Failure(kURLErrorServerCertificateUntrusted), "ja-JP",
                "サイトの証明書を確認できないため、ページを開きませんでした。"},
           Case{"offline", FakeReply::Failure(kURLErrorCannotConnectToHost), nullptr,
                "The page could not be loaded. Check the connection and try again."},
           Case{"not html", picture, nullptr, "This address does not lead to a web page."},
           Case{"redirect loop", redirect, nullptr, "The page forwards too many times to be opened."},
       }) {
    SCOPED_TRACE(c.name);
    if (c.language) japanese(c.language);
    // Copied so that the responder lambda owns the reply by value.
    FakeReply reply = c.reply;
    respond = [reply](const URLRequest&) -> std::optional<FakeReply> { return reply; };
    auto b = open("https://help.tavri.test/broken");
    ASSERT_TRUE(settled(*b));
    EXPECT_EQ(b->state(), WebBrowserViewController::State::Failed);
    EXPECT_EQ(b->errorMessage(), c.message);
    // On failure, the page view is hidden and the error message is shown instead.
    EXPECT_TRUE(b->pageView()->isHidden());
    if (std::string(c.name) == "redirect loop") {
      // The browser gives up after six requests in all.
      EXPECT_EQ(requests.size(), 6u);
    }
    if (std::string(c.name) == "404") {
      window->layoutIfNeeded();
      EXPECT_TRUE(
          testing_support::MatchesGolden(*Renderer::renderScreen(*window), "web_page_404_en"));
    }
    parent->dismissViewController(false);
    // The languages are reset on every case, so a Japanese case never reaches the English ones
    // after it.
    DeviceOptions::resetCurrent();
    requests.clear();
  }
}

TEST_F(WebBrowserTest, GivesUpAPageThatNeverFinishesArriving) {
  // No reply at all, so the request stays pending.
  respond = [](const URLRequest&) -> std::optional<FakeReply> { return std::nullopt; };
  auto b = open("https://help.tavri.test/slow");
  // One second before the total timeout, the page is still loading. Two seconds more passes the
  // timeout.
  loop.runFor(WebBrowserViewController::kTotalTimeout - 1);
  EXPECT_EQ(b->state(), WebBrowserViewController::State::Loading);
  loop.runFor(2);
  EXPECT_EQ(b->state(), WebBrowserViewController::State::Failed);
  EXPECT_EQ(b->errorMessage(), "The server did not answer in time. Try again later.");
  // The request that timed out is no longer pending on the transport.
  EXPECT_EQ(transport->pendingCount(), 0u);
}

// The local service's site over real TLS: trusted, its Japanese FAQ is drawn with its picture;
// with the authority not trusted, the page is refused.
TEST(WebBrowserOverTLS, DrawsTheServicesPageAndRefusesAnUntrustedCertificate) {
  // A real clock lets the loop wait on real sockets.
  RunLoop::resetMain(std::make_shared<RealClock>());
  testsupport::LocalService svc;
  ASSERT_TRUE(svc.start()) << svc.error();
  auto device = DeviceOptions::fromJSONText(R"({"preferred_languages": ["ja"]})");
  ASSERT_TRUE(device);
  DeviceOptions::setCurrent(*device);
  ImageLoader::resetShared();
  struct Case {
    bool trusted;
    WebBrowserViewController::State state;
  };
  for (auto c : {Case{true, WebBrowserViewController::State::Shown},
                 Case{false, WebBrowserViewController::State::Failed}}) {
    SCOPED_TRACE(c.trusted);
    URLLoadingConfig config;
    // Only the trusted case points loading at the service's authority file.
    config.caFile = c.trusted ? svc.caPath() : "";
    SetURLLoadingConfig(config);
    auto parent = std::make_shared<ViewController>();
    auto window = std::make_shared<Window>();
    window->setRootViewController(parent);
    window->makeKeyAndVisible();
    auto b = std::make_shared<WebBrowserViewController>(svc.baseURL() + "/web/faq");
    parent->presentViewController(NavigationController::withRoot(b), false);
    RunLoop::main().runUntil([&] { return b->state() != WebBrowserViewController::State::Loading; },
                             20);
    ASSERT_EQ(b->state(), c.state) << b->errorMessage();
    if (c.trusted) {
      EXPECT_EQ(b->title(), "よくある質問");
      auto doc = b->pageView()->document();
      ASSERT_EQ(doc->imageURLs().size(), 1u);
      auto loader = ImageLoader::shared();
      // Waits until the image loader has no fetch running, then expects the page's picture in its
      // cache.
      RunLoop::main().runUntil([&] { return loader->runningFetchCount() == 0; }, 20);
      EXPECT_TRUE(loader->cachedImageForURL(doc->imageURLs()[0]));
    } else {
      EXPECT_EQ(b->errorMessage(), "サイトの証明書を確認できないため、ページを開きませんでした。");
    }
  }
  // Restores the shared loader, the loading configuration and the device languages for later
  // tests.
  ImageLoader::resetShared();
  SetURLLoadingConfig({});
  DeviceOptions::resetCurrent();
}

TEST(HtmlBounds, CutsHostilePagesAndStillLaysThemOut) {
  HtmlLimits limits;
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  deep += "x";
  std::string wide = "<table><tr><td colspan=99999999 rowspan='70000'>a</td></tr></table>";
  std::string many;
  for (int i = 0; i < 30000; ++i) many += "<span>w</span>";
  struct Case {
    const char* name;
    std::string html;
    bool truncated;
    const char* contains;
  };
  // "wide table" keeps its cell but with colspan cut to 100. "open comment" keeps the text before
  // the comment. "script" keeps the paragraph after the script, and the bad bytes case keeps the
  // text after them.
  for (auto& c : {Case{"deep", deep, true, ""}, Case{"wide table", wide, false, "colspan=100"},
                  Case{"many", many, true, ""}, Case{"huge", std::string(3u << 20, 'a'), true, ""},
                  Case{"open comment", "<p>a<!-- never closed", true, "<p>a"},
                  Case{"script", "<script>" + deep + "</script><p>after", false, "<p>after"},
                  Case{"bad utf-8", "<p>\xff\xfe ok</p>", false, " ok</p>"}}) {
    SCOPED_TRACE(c.name);
    bool truncated = false;
    std::string out = BoundHtml(c.html, limits, &truncated);
    EXPECT_EQ(truncated, c.truncated);
    // Whatever the input, the bounded output stays within three times the byte limit.
    EXPECT_LE(out.size(), limits.maxBytes * 3);
    EXPECT_NE(out.find(c.contains), std::string::npos);
    // The raw input is parsed and laid out as well. Layout must finish with a height that is not
    // negative.
    auto doc = HtmlDocument::parse(c.html, "https://a.test/");
    doc->layout(320, 500);
    EXPECT_GE(doc->contentSize().height, 0);
  }
  EXPECT_NE(BoundHtml(wide, limits).find("rowspan='100'"), std::string::npos);
}

// The layout engine indexes a table's grid by a cell's spans unchecked: a span below one, or
// none at all, read memory outside the grid.
TEST(HtmlBounds, CellSpansReachTheLayoutAsWholeNumbersFromOne) {
  struct Case {
    const char *tag, *want;
  } cases[] = {
      {"<td rowspan>", "<td rowspan=1>"},
      {"<td colspan=0 rowspan=\"-3\">", "<td colspan=1 rowspan=\"1\">"},
      {"<th rowspan=abc title=\"rowspan=0\">", "<th rowspan=1 title=\"rowspan=0\">"},
      {"<TD ROWSPAN = ' 7 ' class=x COLSPAN=' x'>", "<TD ROWSPAN = ' 7 ' class=x COLSPAN='1'>"},
      {"<td data-colspan=0 colspan=2/>", "<td data-colspan=0 colspan=2/>"},
      {"<td colspan=+5000>", "<td colspan=100>"},
  };
  HtmlLimits limits;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    // In the cases: a span with no value, zero, a negative or a non-number becomes 1; a spaced " 7
    // " is kept; a span over the cap becomes 100. Text that only looks like a span, inside another
    // attribute's value or under a data- name, is left alone.
    std::string page = std::string("<table><tr>") + c.tag + "x</table>";
    EXPECT_EQ(BoundHtml(page, limits), std::string("<table><tr>") + c.want + "x</table>");
    // A second table with a zero rowspan and a bare colspan goes straight to layout and drawing.
    auto doc = HtmlDocument::parse(page + "<table><td rowspan=0>y<td colspan>z</table>",
                                   "https://a.test/");
    doc->layout(320, 500);
    // The bitmap is smaller than the drawn rect, so most of the drawing is clipped away.
    BitmapContext bc({32, 32}, 1);
    doc->draw(bc.context(), {0, 0, 320, 500});
    EXPECT_GT(doc->contentSize().height, 0);
  }
}

TEST(HtmlBounds, ResolvesAddressesAgainstThePage) {
  struct Case {
    const char *base, *ref, *want;
  } cases[] = {
      {"https://a.test/x/y?q#f", "z", "https://a.test/x/z"},
      {"https://a.test/x/y", "../z?k=1#top", "https://a.test/z?k=1#top"},
      {"https://a.test/x/y", "/rule", "https://a.test/rule"},
      {"https://a.test/x/y", "//b.test/p", "https://b.test/p"},
      {"https://a.test/x/y?q", "#sec", "https://a.test/x/y?q#sec"},
      {"https://a.test/x/y", "?p=2", "https://a.test/x/y?p=2"},
      {"https://a.test", "faq", "https://a.test/faq"},
      {"https://a.test/x/", " mailto:a@b.test ", "mailto:a@b.test"},
      {"https://a.test/x/", "HTTP://B.test/./a/../c", "http://B.test/c"},
  };
  // A relative path replaces the last segment and drops the base's query and fragment, while a
  // fragment alone keeps the query. The scheme is lowercased, dot segments are removed and
  // surrounding spaces are trimmed.
  for (auto& c : cases) {
    SCOPED_TRACE(c.ref);
    EXPECT_EQ(ResolveURL(c.base, c.ref), c.want);
  }
}

}  // namespace

namespace {

TEST(HtmlText, JapaneseFillsItsLinesAndNeverStartsOneWithClosingPunctuation) {
  auto doc = HtmlDocument::parse(
      "<body style='margin:0'><p>投稿を開き、５秒間マイクに向かって叫んでください。声が大きいほど"
      "大きないいねになります。「いいね」は何度でも付けられます。</p></body>",
      "https://a.test/");
  doc->layout(200, 400);
  doc->setRecordsText(true);
  BitmapContext bc({200, 400}, 1);
  doc->draw(bc.context(), {0, 0, 200, 400});
  // Runs are grouped by their top edge into lines. Each line keeps its rightmost edge and its
  // first recorded run.
  std::map<double, std::pair<double, std::string>> lines;  // top -> right edge, first word
  for (auto& d : doc->drawnText()) {
    auto& line = lines[d.rect.y()];
    if (line.second.empty()) line.second = d.text;
    line.first = std::max(line.first, d.rect.maxX());
  }
  ASSERT_GE(lines.size(), 4u);
  std::size_t n = 0;
  for (auto& [top, line] : lines) {
    SCOPED_TRACE(line.second);
    // Every line but the last must reach within 32 points, two 16-point characters, of the
    // 200-point width.
    if (++n < lines.size()) {
      EXPECT_GT(line.first, 200 - 2 * 16);  // full but for a character or two
    }
    // `rfind(p, 0) == 0` tests whether a line starts with p, and none of these five marks may
    // start a line.
    for (const char* p : {"、", "。", "」", "ー", "っ"}) EXPECT_NE(line.second.rfind(p, 0), 0u);
  }
}

}  // namespace

namespace {

// A draw leaves out the parts of the page far from what it shows; what it shows must be what
// drawing the whole page shows there: boxes, text, list markers, floats, table rows and cells,
// and elements placed far from where they sit in the page.
TEST(HtmlDraw, APartDrawnAloneIsThatPartOfTheWholePage) {
  // Puts content far from where it sits in the source: an absolute span 1130 points down, a div
  // moved 300 points down, and a 400-point child spilling out of a 20-point parent. Twelve blocks
  // follow with negative-margin headings, floats and lists, plus a table in blocks 1, 5 and 9.
  std::string html =
      "<html><body style='margin:0;font-size:14px'>"
      "<div><span style='position:absolute;top:1130px;left:20px;width:60px;height:24px;"
      "background:#00f'></span></div>"
      "<div style='position:relative;top:300px;background:#0a0;height:30px'>moved down</div>"
      "<div style='height:20px'><div style='height:400px;width:30px;background:#a0f'></div></div>";
  for (int i = 0; i < 12; ++i) {
    std::string n = std::to_string(i);
    html += "<h3 style='background:#fc0;margin:-6px 0 10px'>Heading " + n +
            "</h3><p><img style='float:right;width:40px;height:90px;background:#c00' "
            "alt=''>Text beside a float that runs over a few lines of the narrow page, " +
            n + ".</p><ul><li>First</li><li style='list-style:square'>Second</li></ul>";
    if (i % 4 == 1)
      html +=
          "<table style='border:2px solid #333' cellspacing=4><tbody>"
          "<tr style='background:#9cf'><td>one</td><td style='background:#f9c'>two</td></tr>"
          "<tr><td rowspan=2 style='height:120px;background:#cfc'>tall</td><td>three</td></tr>"
          "<tr style='background:#ccf'><td>four</td></tr></tbody></table>";
  }
  html +=
      "<div><span style='position:fixed;top:40px;left:100px;width:50px;height:20px;"
      "background:#00f'></span></div></body></html>";
  auto doc = HtmlDocument::parse(html, "https://a.test/");
  const double w = 200;
  doc->layout(w, 300);
  // Rounded up to whole points so that the whole bitmap covers the entire page.
  const double height = std::ceil(doc->contentSize().height);
  ASSERT_GT(height, 1400);
  BitmapContext whole({w, height}, 1);
  doc->draw(whole.context(), {0, 0, w, height});
  auto page = whole.takeImage();
  // Boxes placed far from their parents.
  EXPECT_EQ(PixelAt(*page, {40, 1140}), 0xff0000ffu);
  EXPECT_EQ(PixelAt(*page, {120, 50}), 0xff0000ffu);
  // The strips start at varied tops that cut through headings, floats and the table, and the last
  // strip ends at the page's bottom.
  for (double top : {0.0, 97.0, 310.0, 512.0, 700.0, 1024.0, 1100.0, height - 150}) {
    SCOPED_TRACE(top);
    BitmapContext bc({w, 150}, 1);
    bc.context().translate(0, -top);
    // Only the strip's rect is asked for. The shift by -top places its content at the bitmap's
    // top.
    doc->draw(bc.context(), {0, top, w, 150});
    auto part = bc.takeImage();
    int differing = 0;
    // Rows beyond the page's height are skipped. Every other pixel must match the whole-page
    // drawing exactly.
    for (int y = 0; y < 150 && top + y < height; ++y)
      for (int x = 0; x < int(w); ++x)
        if (PixelAt(*part, {double(x), double(y)}) != PixelAt(*page, {double(x), top + y}))
          ++differing;
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
