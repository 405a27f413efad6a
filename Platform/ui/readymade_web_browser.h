#pragma once
// The in-app web browser: a screen that fetches a page through the process's transport and draws
// it (HTML and CSS, no scripts), with the page's address above it and its title as the screen's
// title. A tapped link opens in the same browser, with back and forward in the bar; a link to
// another scheme (mail, telephone, the store) goes to the application's URL opener. While a page
// arrives the screen says it is loading; a page that cannot be shown (no connection, a refused
// certificate, an error status, not HTML, too large) gives a clear message in the device's
// language. It opens only http and https addresses. Presented inside its own navigation
// controller, a Done button closes it.
#include <memory>
#include <string>
#include <vector>

#include "Platform/foundation/url_request.h"
#include "Platform/ui/label.h"
#include "Platform/ui/view_controller.h"
#include "Platform/ui/web_page_view.h"

namespace platform {

class Timer;
class URLConnection;

class WebBrowserViewController : public ViewController {
 public:
  enum class State { Idle, Loading, Shown, Failed };
  // Limits of a page load.
  static constexpr std::size_t kMaxPageBytes = 2u << 20;
  static constexpr int kMaxRedirects = 5;
  static constexpr double kTimeout = 30;
  // The longest a page may take to arrive, however steadily it trickles in.
  static constexpr double kTotalTimeout = 60;

  explicit WebBrowserViewController(std::string url);
  ~WebBrowserViewController() override;

  // The address the browser was opened on.
  const std::string& url() const { return url_; }
  bool showsProgress() const { return showsProgress_; }
  void setShowsProgress(bool s) { showsProgress_ = s; }
  bool showsShare() const { return showsShare_; }
  void setShowsShare(bool s) { showsShare_ = s; }
  // True when the address was opened (http or https with a host).
  bool isOpened() const { return opened_; }
  // Every address the browser was asked to open (the first one and followed links), in order
  // (tests).
  static const std::vector<std::string>& requestedURLs();
  static void resetRequests();
  // http or https with a host.
  static bool canOpen(const std::string& url);
  static std::string hostOf(const std::string& url);

  // Opens `url` in this browser as a followed link does (the forward history is dropped).
  void openURL(const std::string& url);
  bool canGoBack() const { return index_ > 0; }
  bool canGoForward() const { return index_ + 1 < history_.size(); }
  void goBack();
  void goForward();

  State state() const { return state_; }
  // The address of the page shown or loading (after redirects).
  const std::string& currentURL() const { return current_; }
  // The message of the failed page ("" otherwise).
  std::string errorMessage() const;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  std::shared_ptr<Label> addressLabel() const { return addressLabel_; }
  std::shared_ptr<WebPageView> pageView() const { return pageView_; }

 private:
  class Load;
  friend class Load;
  void start(const std::string& url, int redirects);
  void finishLoad(const URLResponse& response, Bytes body);
  void fail(const std::string& message);
  void showDocument(std::shared_ptr<HtmlDocument> doc);
  void linkTapped(const std::string& url);
  void showState(State s);
  void updateBar();

  std::string url_;
  bool showsProgress_ = true;
  bool showsShare_ = true;
  bool opened_ = false;
  State state_ = State::Idle;
  std::string current_;
  std::vector<std::string> history_;
  std::size_t index_ = 0;
  std::shared_ptr<URLConnection> connection_;
  std::shared_ptr<Timer> deadline_;
  unsigned generation_ = 0;
  bool itemsInstalled_ = false;
  std::shared_ptr<BarButtonItem> backItem_, forwardItem_;
  std::shared_ptr<Label> addressLabel_;
  std::shared_ptr<Label> messageLabel_;
  std::shared_ptr<Label> errorTitleLabel_;
  std::shared_ptr<WebPageView> pageView_;
};

}  // namespace platform
