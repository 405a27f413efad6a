/*
 * Tests the ready-made components one at a time: the pull-to-refresh header's threshold and inset,
 * a pop tip's placement and timed dismissal, link detection and link taps in an attributed label,
 * the web browser's URL filter and Done button, the media zoom viewer's install and tap toggling,
 * and badge sizing and floating placeholders. Tests that use timers or animation run on a manual
 * loop, so their timers fire only as the test moves the clock. Delegates defined here record what
 * the component reports so the test can check it.
 */
#include <gtest/gtest.h>

#include "Platform/foundation/fake_transport.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/readymade_attributed_label.h"
#include "Platform/ui/readymade_badge.h"
#include "Platform/ui/readymade_floating_placeholder.h"
#include "Platform/ui/readymade_media_zoom.h"
#include "Platform/ui/readymade_pop_tip.h"
#include "Platform/ui/readymade_refresh.h"
#include "Platform/ui/readymade_web_browser.h"
#include "Platform/ui/window.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

// Records each trigger's direction and reports loading through isLoading, which lets the header
// tell that a refresh is in progress.
class Loader : public PullRefreshDelegate {
 public:
  bool loading = false;
  std::vector<int> triggered;
  void didTriggerRefresh(PullRefreshView&, int direction) override {
    triggered.push_back(direction);
    loading = true;
  }
  std::optional<bool> isLoading(PullRefreshView&) override { return loading; }
};

struct PullCase {
  double pull;
  bool refreshes;
};

TEST(PullRefresh, HeaderRefreshesFrom65PointsAndIgnoresDragsWhileLoading) {
  testing_support::ManualLoop loop;
  // 65 points is the smallest pull that refreshes; 64 does not.
  for (auto c : {PullCase{65, true}, PullCase{64, false}}) {
    SCOPED_TRACE(c.pull);
    auto table = std::make_shared<ScrollView>(Rect{0, 0, 320, 400});
    table->setContentSize({320, 1000});
    auto header = std::make_shared<PullRefreshView>(Rect{0, -400, 320, 400}, true);
    auto loader = std::make_shared<Loader>();
    header->setDelegate(loader);
    table->addSubview(header);
    table->beginDragging();
    table->dragBy({0, c.pull});
    // The header's scroll callbacks are called by hand rather than through the table's delegate,
    // so it sees exactly this drag.
    header->scrollViewDidScroll(*table);
    table->endDragging();
    header->scrollViewDidEndDragging(*table);
    EXPECT_EQ(loader->triggered.size(), c.refreshes ? 1u : 0u);
    EXPECT_EQ(header->state(), c.refreshes ? PullRefreshState::Loading : PullRefreshState::Normal);
    if (!c.refreshes) continue;
    // The 60-point top inset keeps the header in view while loading.
    EXPECT_EQ(table->contentInset().top, 60);
    // While loading, another pull does nothing.
    table->beginDragging();
    table->dragBy({0, 200});
    header->scrollViewDidScroll(*table);
    table->endDragging();
    header->scrollViewDidEndDragging(*table);
    EXPECT_EQ(loader->triggered.size(), 1u);
    loader->loading = false;
    // Once loading is reported over, finishing returns the header to Normal and the inset to 0.
    header->dataSourceDidFinishLoading(*table);
    EXPECT_EQ(header->state(), PullRefreshState::Normal);
    EXPECT_EQ(table->contentInset().top, 0);
  }
}

TEST(PopTip, PointsAtItsTargetAndDismissesItselfOnTime) {
  testing_support::ManualLoop loop;
  auto root = std::make_shared<View>(Rect{0, 0, 320, 568});
  // The target spans x 256 to 288, so its centre x is 272. Near the right edge the tip must still
  // fit within 0 to 320.
  auto target = std::make_shared<View>(Rect{256, 96, 32, 32});
  root->addSubview(target);
  auto tip = std::make_shared<PopTipView>("Tap to find where you are");
  tip->setDisableTapToDismiss(true);
  tip->presentPointingAtView(target, root, true);
  // Dismissal is due 5 s after presenting: still shown at 4.9 s, gone by 5.1 s.
  tip->autoDismissAnimated(true, 5);
  EXPECT_TRUE(tip->isShown());
  EXPECT_TRUE(tip->pointsUp());
  EXPECT_NEAR(tip->convertPoint(tip->pointerTip(), root.get()).x, 272, 0.01);
  EXPECT_GE(tip->frame().minX(), 0);
  EXPECT_LE(tip->frame().maxX(), 320);
  tip->touchesEnded({Touch{}});
  EXPECT_TRUE(tip->isShown());  // taps do not dismiss it
  loop.runFor(4.9);
  EXPECT_TRUE(tip->isShown());
  loop.runFor(0.2);
  EXPECT_FALSE(tip->isShown());
}

TEST(AttributedLabel, DetectsAndTapsLinks) {
  // Only http and https are found, and the trailing "." and "," are left out of the URLs. "Read "
  // (5) plus the 24-character first URL plus ". Or " (5) puts the second at 34.
  auto links = DetectLinks("Read https://example.com/rule. Or http://a.jp, then ftp://x");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].url, "https://example.com/rule");
  EXPECT_EQ(links[1].url, "http://a.jp");
  EXPECT_EQ(links[1].range.location, 34u);

  struct Taps : AttributedLabelDelegate {
    std::vector<std::string> urls;
    void didSelectLinkWithURL(AttributedLabel&, const std::string& u) override {
      urls.push_back(u);
    }
  };
  auto taps = std::make_shared<Taps>();
  auto label = std::make_shared<AttributedLabel>(Rect{0, 0, 300, 40});
  label->setDelegate(taps);
  // With detection off, only the link added below is active. It covers characters 0 to 4, so the
  // tap at x 5 hits it and the one at x 290 does not.
  label->setDetectsLinks(false);
  label->setText("利用規約に同意します");  // "terms" is the first four characters
  label->addLinkToURL("http://example.com/rule", {0, 4});
  auto window = std::make_shared<Window>();
  window->addSubview(label);
  window->sendTouch(TouchPhase::Began, {5, 20});
  window->sendTouch(TouchPhase::Ended, {5, 20});
  window->sendTouch(TouchPhase::Began, {290, 20});
  window->sendTouch(TouchPhase::Ended, {290, 20});
  EXPECT_EQ(taps->urls, (std::vector<std::string>{"http://example.com/rule"}));
}

TEST(WebBrowser, OpensOnlyHttpAndHttpsAndClosesWithDone) {
  testing_support::ManualLoop loop;
  // SetTransport(nullptr) at the end removes this fake transport again.
  auto transport = FakeTransport::Install();  // the page's fetch stays unanswered
  struct Case {
    const char* url;
    bool opens;
  };
  // Scheme matching ignores case and allows a port. Other schemes, and http with no host, are
  // refused.
  for (auto c : {Case{"http://example.com/help", true}, Case{"HTTPS://Example.com:8443/x", true},
                 Case{"javascript:alert(1)", false}, Case{"file:///etc/passwd", false},
                 Case{"line://msg/text/hi", false}, Case{"http://", false}}) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(WebBrowserViewController::canOpen(c.url), c.opens);
  }
  // Clears the recorded requests so the count below reflects only this test.
  WebBrowserViewController::resetRequests();
  auto parent = std::make_shared<ViewController>();
  auto window = std::make_shared<Window>();
  window->setRootViewController(parent);
  window->makeKeyAndVisible();
  auto browser = std::make_shared<WebBrowserViewController>("https://example.com/rule");
  browser->setShowsProgress(false);
  browser->setShowsShare(false);
  parent->presentViewController(NavigationController::withRoot(browser), true);
  EXPECT_TRUE(browser->isOpened());
  // The title shows the URL's host.
  EXPECT_EQ(browser->title(), "example.com");
  EXPECT_EQ(browser->addressLabel()->text(), "https://example.com/rule");
  EXPECT_EQ(WebBrowserViewController::requestedURLs().size(), 1u);
  auto done = browser->navigationItem()->rightBarButtonItem();
  ASSERT_TRUE(done);
  // Done dismisses the presented navigation controller.
  done->sendAction();
  EXPECT_EQ(parent->presentedViewController(), nullptr);

  auto refused = std::make_shared<WebBrowserViewController>("file:///etc/passwd");
  // Loading the view is where a refused URL stays unopened and adds no request.
  refused->view();
  EXPECT_FALSE(refused->isOpened());
  EXPECT_EQ(WebBrowserViewController::requestedURLs().size(), 1u);
  SetTransport(nullptr);
}

// Supplies the zoomed image, the controller whose view the overlay covers, and the media URL.
class Zoom : public MediaZoomViewerDelegate {
 public:
  std::shared_ptr<ViewController> parent = std::make_shared<ViewController>();
  std::shared_ptr<Image> imageForView(MediaZoomViewer&, View&) override {
    return Image::withColor(Color::blue(), {10, 10});
  }
  std::shared_ptr<ViewController> parentViewController(MediaZoomViewer&) override { return parent; }
  std::optional<std::string> mediaURLForView(MediaZoomViewer&, View&) override {
    return "http://x/large.jpg";
  }
};

TEST(MediaZoom, InstallsOnceAndZoomsOnTap) {
  auto zoom = std::make_shared<Zoom>();
  auto viewer = std::make_shared<MediaZoomViewer>();
  viewer->setDelegate(zoom);
  auto window = std::make_shared<Window>();
  window->setRootViewController(zoom->parent);
  window->makeKeyAndVisible();
  auto photo = std::make_shared<ImageView>(Rect{0, 100, 320, 120});
  zoom->parent->view()->addSubview(photo);
  viewer->installOnView(photo);
  // A second install on the same view adds no second recognizer.
  viewer->installOnView(photo);
  EXPECT_EQ(photo->gestureRecognizers().size(), 1u);
  // A tap inside the photo (y 100 to 220) starts focusing. The tap at y 300 lies outside it and
  // ends focusing.
  window->sendTouch(TouchPhase::Began, {160, 150});
  window->sendTouch(TouchPhase::Ended, {160, 150});
  ASSERT_TRUE(viewer->isFocusing());
  EXPECT_EQ(viewer->mediaURL(), "http://x/large.jpg");
  EXPECT_EQ(viewer->overlay()->frame(), zoom->parent->view()->bounds());
  window->sendTouch(TouchPhase::Began, {160, 300});
  window->sendTouch(TouchPhase::Ended, {160, 300});
  EXPECT_FALSE(viewer->isFocusing());
}

TEST(SmallViews, BadgeSizesToTextAndPlaceholderFloats) {
  auto badge = std::make_shared<BadgeView>("3", Color::rgb255(233, 58, 54), Color::white(), false,
                                           Color::white(), 0.8, false);
  double narrow = badge->frame().width();
  badge->setFrame({30, 0, narrow, badge->frame().height()});
  // The badge widens to fit "128" and keeps its x of 30.
  badge->autoBadgeSizeWithString("128");
  EXPECT_GT(badge->frame().width(), narrow);
  EXPECT_EQ(badge->frame().x(), 30);

  auto field = std::make_shared<FloatingPlaceholderTextField>(Rect{0, 0, 200, 44});
  field->addNibAttribute("placeholder", "Name");
  // The placeholder set as a nib attribute takes effect on waking from the nib.
  WakeFromNib(field);
  EXPECT_EQ(field->placeholder(), "Name");
  EXPECT_FALSE(field->isFloating());
  // Non-empty text floats the placeholder into its own label.
  field->setText("Taro");
  EXPECT_TRUE(field->isFloating());
  EXPECT_EQ(field->floatingLabel()->text(), "Name");

  auto area = std::make_shared<FloatingPlaceholderTextView>(Rect{0, 0, 200, 80});
  area->setPlaceholder("Area");
  // While empty, the text view displays its placeholder as its text.
  EXPECT_EQ(area->displayedText(), "Area");
  area->insertText("Kyoto");
  EXPECT_TRUE(area->isFloating());
  // Gives up any focus taken by inserting text.
  area->resignFirstResponder();
}

}  // namespace
