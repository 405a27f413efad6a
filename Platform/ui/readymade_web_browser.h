#pragma once
// The in-app web browser's shell: a screen that shows the page's address and host as its title,
// and, when presented inside its own navigation controller, a Done button that closes it. It
// opens only http and https addresses; any other address is refused with a message. This
// machine has no web engine: the page itself is not drawn, only recorded as requested.
#include <memory>
#include <string>
#include <vector>

#include "Platform/ui/label.h"
#include "Platform/ui/view_controller.h"

namespace platform {

class WebBrowserViewController : public ViewController {
 public:
  explicit WebBrowserViewController(std::string url);

  const std::string& url() const { return url_; }
  bool showsProgress() const { return showsProgress_; }
  void setShowsProgress(bool s) { showsProgress_ = s; }
  bool showsShare() const { return showsShare_; }
  void setShowsShare(bool s) { showsShare_ = s; }
  // True when the address was opened (http or https with a host).
  bool isOpened() const { return opened_; }
  // Every address the browser was asked to open, in order (tests).
  static const std::vector<std::string>& requestedURLs();
  static void resetRequests();
  // http or https with a host.
  static bool canOpen(const std::string& url);
  static std::string hostOf(const std::string& url);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  std::shared_ptr<Label> addressLabel() const { return addressLabel_; }

 private:
  std::string url_;
  bool showsProgress_ = true;
  bool showsShare_ = true;
  bool opened_ = false;
  std::shared_ptr<Label> addressLabel_;
  std::shared_ptr<Label> messageLabel_;
};

}  // namespace platform
