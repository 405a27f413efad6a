/*
 * Implements an in-app browser controller that fetches with URLConnection, parses and lays out
 * HTML on a background queue, and shows the result in a WebPageView. It also shows an address
 * strip, an error title, a message label and back and forward bar items. Every fetch goes through
 * start, which bumps generation_; the Load delegate and the worker's callback compare their
 * captured generation with it, so replies of superseded or failed loads are dropped. Load follows
 * redirects by calling start again with a count, hands a finished body to finishLoad, or reports a
 * message through fail. History is a vector with an index, and a static list records each address
 * requested.
 */
#include "Platform/ui/readymade_web_browser.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "Platform/base/context.h"
#include "Platform/base/dispatch.h"
#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/url_connection.h"
#include "Platform/graphics/html_document.h"
#include "Platform/ui/application.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/screen.h"

namespace platform {

namespace {
// The list lives in PlatformValue under a type local to this function, so no other caller shares
// its key.
std::vector<std::string>& Requests() {
  struct Tag;
  return PlatformValue<Tag, std::vector<std::string>>();
}

std::string Lower(std::string s) {
  // The unsigned char parameter keeps tolower's input in range for bytes above 127; only ASCII
  // letters change.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Text before the first colon, lowercased: "MailTo:x" gives "mailto". Unlike canOpen it does not
// need "://"; with no colon it gives "".
std::string SchemeOfURL(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return {};
  return Lower(url.substr(0, colon));
}

// Chosen by the language's code, as the system's other texts are ("ja", "ja-JP").
bool Japanese() {
  return DeviceOptions::languageCode(DeviceOptions::current()->preferredLanguage()) == "ja";
}

// The browser's own texts in the device's language.
std::string Text(const std::string& key) {
  // Each key maps to an English and a Japanese text. An unknown key comes back unchanged, so a
  // mistyped key shows as itself rather than failing.
  static const std::map<std::string, std::pair<const char*, const char*>> texts = {
      {"done", {"Done", "完了"}},
      {"loading", {"Loading…", "読み込み中…"}},
      {"cannotOpen", {"Cannot Open Page", "ページを開けません"}},
      {"refused", {"This address cannot be opened.", "このアドレスは開けません。"}},
      {"offline",
       {"The page could not be loaded. Check the connection and try again.",
        "ページを読み込めませんでした。接続を確かめてから、もう一度お試しください。"}},
      {"timeout",
       {"The server did not answer in time. Try again later.",
        "サーバーから時間内に応答がありませんでした。しばらくしてからお試しください。"}},
      {"certificate",
       {"The site's certificate could not be verified, so the page was not opened.",
        "サイトの証明書を確認できないため、ページを開きませんでした。"}},
      {"notFound", {"The page could not be found.", "ページが見つかりません。"}},
      {"status",
       {"The server could not show this page (error %d).",
        "サーバーがこのページを表示できませんでした（エラー %d）。"}},
      {"notHTML",
       {"This address does not lead to a web page.", "このアドレスはウェブページではありません。"}},
      {"tooLarge", {"The page is too large to show.", "ページが大きすぎて表示できません。"}},
      {"redirects",
       {"The page forwards too many times to be opened.",
        "転送が多すぎるため、ページを開けません。"}},
  };
  auto it = texts.find(key);
  if (it == texts.end()) return key;
  return Japanese() ? it->second.second : it->second.first;
}

std::string StatusText(int status) {
  // Gone or missing pages share one text; any other status fills the first "%d", so 500 gives
  // "…(error 500)."
  if (status == 404 || status == 410) return Text("notFound");
  std::string t = Text("status");
  auto at = t.find("%d");
  if (at != std::string::npos) t.replace(at, 2, std::to_string(status));
  return t;
}

// Every error code not listed here, known or not, is reported as a connection problem.
std::string ErrorText(const Error& e) {
  switch (e.code) {
    case kURLErrorServerCertificateUntrusted:
    case kURLErrorSecureConnectionFailed:
      return Text("certificate");
    case kURLErrorTimedOut:
      return Text("timeout");
    case kURLErrorHTTPTooManyRedirects:
      return Text("redirects");
    default:
      return Text("offline");
  }
}

// Example: preferred languages ja-JP, en-US, fr give "ja-JP, en-US;q=0.9, fr;q=0.8". The weight
// falls by 0.1 per kept entry and stops at 0.1. Entries that are empty or hold a comma, semicolon
// or line break would break the header syntax, so they are skipped and use no step. With none kept
// the header is "en".
std::string AcceptLanguage() {
  std::string out;
  double q = 1.0;
  for (const auto& l : DeviceOptions::current()->preferredLanguages) {
    if (l.empty() || l.find_first_of(",;\r\n") != std::string::npos) continue;
    if (!out.empty()) out += ", ";
    out += l;
    if (q < 1.0) out += ";q=" + FormatDouble(q, 'f', 1);
    q = std::max(0.1, q - 0.1);
  }
  return out.empty() ? "en" : out;
}

// The charset parameter of a Content-Type ("" when absent).
std::string CharsetOf(const URLResponse& r) {
  // The whole type is lowercased, so `text/html; Charset="UTF-8"` gives utf-8: the value runs to
  // the next ';' or space, with quotes removed.
  std::string type = Lower(r.headers.get("Content-Type").value_or(""));
  auto at = type.find("charset=");
  if (at == std::string::npos) return {};
  std::string v = type.substr(at + 8);
  v = v.substr(0, v.find_first_of("; "));
  v.erase(std::remove(v.begin(), v.end(), '"'), v.end());
  return v;
}
}  // namespace

// One fetch of a page: the reply's head and body, cut off when it grows too large.
class WebBrowserViewController::Load : public URLConnectionDelegate {
 public:
  // One Load per fetch. The owner is weak so a running fetch does not keep the controller alive,
  // and `generation` ties the load to the start call that made it.
  Load(std::weak_ptr<WebBrowserViewController> owner, unsigned generation, int redirects)
      : owner_(std::move(owner)), generation_(generation), redirects_(redirects) {}

  void didReceiveResponse(const std::shared_ptr<URLConnection>& c,
                          const URLResponse& response) override {
    response_ = response;
    // kMaxPageBytes is 2u << 20, i.e. 2 MiB; a declared length above it stops the fetch before any
    // body arrives.
    if (response.expectedContentLength > std::int64_t(kMaxPageBytes)) {
      c->cancel();
      failWith(Text("tooLarge"));
    }
  }
  void didReceiveData(const std::shared_ptr<URLConnection>& c, const Bytes& data) override {
    // Also stops servers that declare no length; the chunk that would cross the limit is not kept.
    if (body_.size() + data.size() > kMaxPageBytes) {
      c->cancel();
      failWith(Text("tooLarge"));
      return;
    }
    body_.insert(body_.end(), data.begin(), data.end());
  }
  void didFailWithError(const std::shared_ptr<URLConnection>&, const Error& error) override {
    Log("The browser could not load " + error.failingURL + ": " + error.localizedDescription);
    failWith(ErrorText(error));
  }
  void didFinishLoading(const std::shared_ptr<URLConnection>& c) override {
    // Ignored when the controller is gone or a newer start or a fail has changed its generation.
    auto owner = current();
    if (!owner) return;
    int status = response_.statusCode;
    // Only a 3xx other than 304 with a Location is followed. One without Location reaches
    // finishLoad, where its status fails the page.
    if (status >= 300 && status < 400 && status != 304) {
      auto location = response_.headers.get("Location");
      if (location) {
        // The first request plus at most five redirects are fetched; the sixth redirect fails.
        if (redirects_ >= kMaxRedirects) {
          owner->fail(Text("redirects"));
          return;
        }
        // A relative Location resolves against the reply's URL, or against the request's when the
        // reply has none.
        std::string base = response_.url.empty() ? c->originalRequest().url : response_.url;
        std::string next = ResolveURL(base, *location);
        if (!canOpen(next)) {
          // A redirect to another scheme is handed over like a link to it.
          owner->fail(Text("refused"));
          return;
        }
        // The raised count keeps the history entry at the address first asked for, and the running
        // deadline goes on.
        owner->start(next, redirects_ + 1);
        return;
      }
    }
    owner->finishLoad(response_, std::move(body_));
  }

 private:
  // Only the load of the current generation may act on the controller.
  std::shared_ptr<WebBrowserViewController> current() {
    auto owner = owner_.lock();
    return owner && owner->generation_ == generation_ ? owner : nullptr;
  }
  void failWith(const std::string& message) {
    if (auto owner = current()) owner->fail(message);
  }

  std::weak_ptr<WebBrowserViewController> owner_;
  unsigned generation_;
  int redirects_;
  URLResponse response_;
  Bytes body_;
};

const std::vector<std::string>& WebBrowserViewController::requestedURLs() { return Requests(); }
void WebBrowserViewController::resetRequests() { Requests().clear(); }

std::string WebBrowserViewController::hostOf(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  std::size_t start = scheme + 3;
  std::size_t end = url.find_first_of("/?#", start);
  std::string authority =
      url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    return close == std::string::npos ? std::string() : authority.substr(0, close + 1);
  }
  if (auto colon = authority.find(':'); colon != std::string::npos)
    authority = authority.substr(0, colon);
  return Lower(authority);
}

bool WebBrowserViewController::canOpen(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  std::string s = Lower(url.substr(0, scheme));
  if (s != "http" && s != "https") return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ') return false;
  return !hostOf(url).empty();
}

WebBrowserViewController::WebBrowserViewController(std::string url) : url_(std::move(url)) {}

WebBrowserViewController::~WebBrowserViewController() {
  // Stops the fetch and the deadline, so neither runs for a controller being destroyed.
  if (connection_) connection_->cancel();
  if (deadline_) deadline_->invalidate();
}

void WebBrowserViewController::loadView() {
  auto v = std::make_shared<View>(Screen::bounds());
  v->setBackgroundColor(Color::white());
  v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  double w = v->bounds().width(), h = v->bounds().height();
  constexpr double kAddress = 22;
  // A 22-point strip at the top holds the address; the page view fills the rest and stays hidden
  // until a page is shown.
  addressLabel_ = std::make_shared<Label>(Rect{0, 0, w, kAddress});
  addressLabel_->setFont(Font::systemFont(12));
  addressLabel_->setTextColor(Color::darkGray());
  addressLabel_->setBackgroundColor(Color::white(0.94));
  addressLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
  addressLabel_->setTextAlignment(TextAlignment::Center);
  addressLabel_->setAccessibilityIdentifier("web.address");
  addressLabel_->setAutoresizingMask(AutoresizingFlexibleWidth);
  v->addSubview(addressLabel_);
  pageView_ = std::make_shared<WebPageView>(Rect{0, kAddress, w, h - kAddress});
  pageView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  pageView_->setHidden(true);
  // The page view's callback holds the controller weakly: the controller owns the page view, and a
  // strong capture would keep both alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  pageView_->setOnLink([weak](const std::string& link) {
    if (auto self = std::static_pointer_cast<WebBrowserViewController>(weak.lock()))
      self->linkTapped(link);
  });
  v->addSubview(pageView_);
  errorTitleLabel_ = std::make_shared<Label>(Rect{20, 100, w - 40, 26});
  errorTitleLabel_->setFont(Font::boldSystemFont(18));
  errorTitleLabel_->setTextAlignment(TextAlignment::Center);
  errorTitleLabel_->setAccessibilityIdentifier("web.error");
  errorTitleLabel_->setAutoresizingMask(AutoresizingFlexibleWidth);
  errorTitleLabel_->setHidden(true);
  v->addSubview(errorTitleLabel_);
  messageLabel_ = std::make_shared<Label>(Rect{20, 132, w - 40, 80});
  messageLabel_->setNumberOfLines(0);
  messageLabel_->setTextAlignment(TextAlignment::Center);
  messageLabel_->setTextColor(Color::gray());
  messageLabel_->setAccessibilityIdentifier("web.message");
  messageLabel_->setAutoresizingMask(AutoresizingFlexibleWidth);
  v->addSubview(messageLabel_);
  setView(v);
}

void WebBrowserViewController::viewDidLoad() {
  addressLabel_->setText(url_);
  // A refused address leaves history empty, so back and forward stay disabled, and only the
  // failure message is shown.
  opened_ = canOpen(url_);
  if (opened_) {
    setTitle(hostOf(url_));
    history_ = {url_};
    index_ = 0;
    Requests().push_back(url_);
    start(url_, 0);
  } else {
    Log("The browser opens only http and https addresses; refused " + url_);
    setTitle(std::string());
    errorTitleLabel_->setText(Text("cannotOpen"));
    messageLabel_->setText(Text("refused"));
    showState(State::Failed);
  }
}

void WebBrowserViewController::viewWillAppear(bool animated) {
  // The items are made once, and only inside a navigation controller; without one the flag stays
  // false and the next appearance tries again.
  if (itemsInstalled_) return;
  auto nav = navigationController();
  if (!nav) return;
  itemsInstalled_ = true;
  auto icon = [](const char* glyph) {
    auto item = BarButtonItem::withTitle(IconGlyph(glyph));
    TextAttributes a;
    a.font = Font::iconFont(20);
    item->setTitleTextAttributes(a);
    return item;
  };
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto self = [weak] { return std::static_pointer_cast<WebBrowserViewController>(weak.lock()); };
  backItem_ = icon("fa-chevron-left");
  backItem_->setAccessibilityIdentifier("web.back");
  // Each action holds the controller weakly, since the controller keeps the items.
  backItem_->setTarget(this, "back", [self](BarButtonItem&) {
    if (auto s = self()) s->goBack();
  });
  forwardItem_ = icon("fa-chevron-right");
  forwardItem_->setAccessibilityIdentifier("web.forward");
  forwardItem_->setTarget(this, "forward", [self](BarButtonItem&) {
    if (auto s = self()) s->goForward();
  });
  updateBar();
  // Shown modally as the root of its own stack: a Done button closes it, back and forward sit on
  // the left. Pushed onto another stack, they sit on the right beside the stack's back button.
  bool modalRoot = nav->presentingViewController() && nav->viewControllers().front().get() == this;
  if (!modalRoot) {
    if (navigationItem()->rightBarButtonItems().empty())
      navigationItem()->setRightBarButtonItems({forwardItem_, backItem_});
    return;
  }
  // Items that already exist on either side are kept, and no Done button is added.
  if (!navigationItem()->leftBarButtonItems().empty() ||
      !navigationItem()->rightBarButtonItems().empty())
    return;
  auto done = BarButtonItem::withTitle(Text("done"), BarButtonItem::Style::Done);
  done->setAccessibilityIdentifier("web.done");
  done->setTarget(this, "done", [weak](BarButtonItem&) {
    if (auto s = weak.lock()) s->dismissViewController(true);
  });
  navigationItem()->setRightBarButtonItem(done);
  navigationItem()->setLeftBarButtonItems({backItem_, forwardItem_});
}

void WebBrowserViewController::openURL(const std::string& url) {
  // An address that cannot be opened is ignored without a message.
  if (!canOpen(url)) return;
  // Example: history A, B, C at index 0 becomes A, D at index 1. An empty history, after a refused
  // first address, becomes just the new one.
  if (!history_.empty()) history_.resize(index_ + 1);
  history_.push_back(url);
  index_ = history_.size() - 1;
  Requests().push_back(url);
  start(url, 0);
}

void WebBrowserViewController::goBack() {
  if (!canGoBack()) return;
  --index_;
  // A fresh load of the stored address with a new deadline; the entry is rewritten with the same
  // string.
  start(history_[index_], 0);
}

void WebBrowserViewController::goForward() {
  if (!canGoForward()) return;
  ++index_;
  start(history_[index_], 0);
}

std::string WebBrowserViewController::errorMessage() const {
  return state_ == State::Failed && messageLabel_ ? messageLabel_->text() : std::string();
}

void WebBrowserViewController::start(const std::string& url, int redirects) {
  // Cancelling and bumping the generation first means the old Load and any parse still running are
  // ignored from here on.
  if (connection_) connection_->cancel();
  connection_.reset();
  ++generation_;
  current_ = url;
  // Only a load the user asked for writes its address into the current history entry; redirects
  // leave it as the address first asked for.
  if (redirects == 0 && !history_.empty()) history_[index_] = url;
  if (addressLabel_) addressLabel_->setText(url);
  messageLabel_->setText(Text("loading"));
  // The page before is let go: nothing of it is laid out again while the next one is parsed.
  if (pageView_) pageView_->setDocument(nullptr);
  showState(State::Loading);
  updateBar();
  URLRequest request(url, kTimeout);
  request.setValue("text/html, application/xhtml+xml;q=0.9, */*;q=0.5", "Accept");
  // Built again for each request from the device's current languages.
  request.setValue(AcceptLanguage(), "Accept-Language");
  std::weak_ptr<WebBrowserViewController> weak =
      std::static_pointer_cast<WebBrowserViewController>(shared_from_this());
  connection_ = URLConnection::start(request, std::make_shared<Load>(weak, generation_, redirects));
  if (redirects == 0) {
    if (deadline_) deadline_->invalidate();
    // Scheduled only for requests the user asked for, so a whole redirect chain shares one
    // 60-second limit. It fails the page only if it is still loading when it fires.
    deadline_ = Timer::schedule(kTotalTimeout, false, [weak] {
      // A new page cancels this one's deadline; redirects and parsing count against it.
      auto self = weak.lock();
      if (self && self->state_ == State::Loading) self->fail(Text("timeout"));
    });
  }
}

void WebBrowserViewController::finishLoad(const URLResponse& response, Bytes body) {
  connection_.reset();
  // After redirects the reply's URL becomes the address shown, but only if it is itself openable.
  if (!response.url.empty() && canOpen(response.url)) {
    current_ = response.url;
    addressLabel_->setText(current_);
  }
  if (response.statusCode < 200 || response.statusCode >= 300) {
    fail(StatusText(response.statusCode));
    return;
  }
  std::string mime = response.mimeType();
  // A reply without a MIME type is still parsed as HTML.
  if (!mime.empty() && mime != "text/html" && mime != "application/xhtml+xml") {
    fail(Text("notHTML"));
    return;
  }
  // Parsing and the first layout run on a worker: a large page does not stop the screen.
  std::string charset = CharsetOf(response);
  // The worker gets copies of what it needs. The body goes into a shared_ptr so the closure's
  // copies share one buffer, and the page size is read here on the main thread.
  std::string url = current_;
  Size size = pageView_->bounds().size;
  unsigned generation = generation_;
  std::weak_ptr<WebBrowserViewController> weak =
      std::static_pointer_cast<WebBrowserViewController>(shared_from_this());
  auto bytes = std::make_shared<Bytes>(std::move(body));
  DispatchQueue::global(DispatchQueue::Priority::High)
      .async([bytes, charset, url, size, generation, weak] {
        std::string text = HtmlTextFromBytes(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), charset);
        std::shared_ptr<HtmlDocument> doc = HtmlDocument::parse(text, url);
        doc->layout(size.width, size.height);
        DispatchMainAsync([weak, doc, generation] {
          auto self = weak.lock();
          // A result whose generation has changed, from a newer load or a fail, is dropped.
          if (self && self->generation_ == generation) self->showDocument(doc);
        });
      });
}

void WebBrowserViewController::showDocument(std::shared_ptr<HtmlDocument> doc) {
  // The page is shown, so the deadline must not fail it afterwards.
  if (deadline_) deadline_->invalidate();
  setTitle(doc->title().empty() ? hostOf(current_) : doc->title());
  pageView_->setDocument(doc);
  if (auto hash = current_.find('#'); hash != std::string::npos) {
    // The fragment's top is clamped to the scrollable range, and the upper bound never drops below
    // 0 on short pages: a top of 1500 with a maximum of 900 scrolls to 900.
    if (auto top = doc->fragmentTop(current_.substr(hash + 1)))
      pageView_->setContentOffset(
          {0, std::clamp(*top, 0.0, std::max(0.0, pageView_->maximumContentOffset().y))});
  }
  messageLabel_->setText(std::string());
  showState(State::Shown);
}

void WebBrowserViewController::fail(const std::string& message) {
  if (deadline_) deadline_->invalidate();
  if (connection_) connection_->cancel();
  connection_.reset();
  // Makes any callback still pending for this load, from the connection or the worker, do nothing.
  ++generation_;
  errorTitleLabel_->setText(Text("cannotOpen"));
  messageLabel_->setText(message);
  pageView_->setDocument(nullptr);
  showState(State::Failed);
}

void WebBrowserViewController::linkTapped(const std::string& link) {
  std::string scheme = SchemeOfURL(link);
  if (scheme == "http" || scheme == "https") {
    // A fragment of the page shown scrolls to its place.
    auto hash = link.find('#');
    auto doc = pageView_->document();
    if (hash != std::string::npos && doc &&
        link.substr(0, hash) == current_.substr(0, current_.find('#'))) {
      if (auto top = doc->fragmentTop(link.substr(hash + 1)))
        pageView_->setContentOffset(
            {0, std::clamp(*top, 0.0, std::max(0.0, pageView_->maximumContentOffset().y))}, true);
      return;
    }
    // Still subject to canOpen, so a link with a space or without a host is dropped.
    openURL(link);
    return;
  }
  // Scripts, local files and inline data are never run or opened from a page.
  if (scheme.empty() || scheme == "javascript" || scheme == "file" || scheme == "data" ||
      scheme == "about" || scheme == "blob") {
    Log("The browser ignores the link " + link.substr(0, 200));
    return;
  }
  // Any other scheme, such as mail or telephone, goes to the application.
  Application::shared()->openURL(link);
}

void WebBrowserViewController::showState(State s) {
  // The state is kept even before the view exists; the widgets are updated only once it does.
  state_ = s;
  if (!pageView_) return;
  pageView_->setHidden(s != State::Shown);
  errorTitleLabel_->setHidden(s != State::Failed);
  // The message shows while loading and on failure. On failure it moves to 132, under the error
  // title; otherwise it sits at 120.
  messageLabel_->setHidden(s == State::Shown);
  messageLabel_->setFrame(
      {20, s == State::Failed ? 132.0 : 120.0, view()->bounds().width() - 40, 80});
}

void WebBrowserViewController::updateBar() {
  if (!backItem_ || !forwardItem_) return;
  // Nothing to do when the items do not exist yet or neither enabled flag changes.
  if (backItem_->isEnabled() == canGoBack() && forwardItem_->isEnabled() == canGoForward()) return;
  backItem_->setEnabled(canGoBack());
  forwardItem_->setEnabled(canGoForward());
  // The bar draws its items again.
  auto item = navigationItem();
  // Assigning the same items again makes the bar draw them with their new enabled state.
  item->setLeftBarButtonItems(item->leftBarButtonItems());
  item->setRightBarButtonItems(item->rightBarButtonItems());
}

}  // namespace platform
