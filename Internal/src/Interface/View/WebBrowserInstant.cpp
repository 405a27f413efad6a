/*
 * Opens a web page in an in-app browser, wrapped in a navigation stack and presented modally over
 * a given controller.
 */
#include "Interface/View/WebBrowserInstant.h"

#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/readymade_web_browser.h"

void initWithURLInstant(const std::string& url,
                        const std::shared_ptr<platform::ViewController>& parent,
                        std::function<void()> presented) {
  // With no parent nothing is presented and `presented` never runs.
  if (!parent) return;
  auto browser = std::make_shared<platform::WebBrowserViewController>(url);
  browser->setShowsProgress(false);
  browser->setShowsShare(false);
  parent->presentViewController(platform::NavigationController::withRoot(browser), true,
                                std::move(presented));
}
