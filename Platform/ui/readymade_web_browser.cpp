#include "Platform/ui/readymade_web_browser.h"

#include <algorithm>
#include <cctype>

#include "Platform/base/context.h"
#include "Platform/base/log.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/screen.h"

namespace platform {

namespace {
std::vector<std::string>& Requests() {
  struct Tag;
  return PlatformValue<Tag, std::vector<std::string>>();
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
}  // namespace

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

void WebBrowserViewController::loadView() {
  auto v = std::make_shared<View>(Screen::bounds());
  v->setBackgroundColor(Color::white());
  v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  double w = v->bounds().width();
  addressLabel_ = std::make_shared<Label>(Rect{10, 8, w - 20, 20});
  addressLabel_->setFont(Font::systemFont(12));
  addressLabel_->setTextColor(Color::darkGray());
  addressLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
  addressLabel_->setTextAlignment(TextAlignment::Center);
  addressLabel_->setAccessibilityIdentifier("web.address");
  addressLabel_->setAutoresizingMask(AutoresizingFlexibleWidth);
  v->addSubview(addressLabel_);
  messageLabel_ = std::make_shared<Label>(Rect{20, 120, w - 40, 80});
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
  opened_ = canOpen(url_);
  if (opened_) {
    Requests().push_back(url_);
    setTitle(hostOf(url_));
    messageLabel_->setText(hostOf(url_));
  } else {
    Log("The browser opens only http and https addresses; refused " + url_);
    setTitle(std::string());
    messageLabel_->setText("This address cannot be opened.");
  }
}

void WebBrowserViewController::viewWillAppear(bool animated) {
  // Shown modally as the root of its own stack: a Done button closes it.
  auto nav = navigationController();
  if (!nav || !nav->presentingViewController() || nav->viewControllers().front().get() != this)
    return;
  if (!navigationItem()->leftBarButtonItems().empty() ||
      !navigationItem()->rightBarButtonItems().empty())
    return;
  auto done = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done);
  done->setAccessibilityIdentifier("web.done");
  std::weak_ptr<ViewController> weak = weak_from_this();
  done->setTarget(this, "done", [weak](BarButtonItem&) {
    if (auto self = weak.lock()) self->dismissViewController(true);
  });
  navigationItem()->setRightBarButtonItem(done);
}

}  // namespace platform
