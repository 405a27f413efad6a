#include "Services/CustomAlertView.h"

#include "Platform/base/run_loop.h"
#include "Platform/foundation/localized_strings.h"

void CustomAlertView::okOnly(const std::string& title, const std::string& message) {
  // Work that runs off the main thread (an upload the main loop waits for) may fail with a
  // message: the alert is shown by the main loop.
  if (!platform::RunLoop::isMainThread()) {
    platform::PostMain(
        [title, message] { std::make_shared<CustomAlertView>()->okOnly(title, message); });
    return;
  }
  auto alert = std::make_shared<platform::AlertView>(
      title, message, std::weak_ptr<platform::AlertViewDelegate>(), std::string("OK"));
  alert->show();
}

void CustomAlertView::okOnlyWithBlock(const std::string& title, const std::string& message,
                                      Handler h) {
  handler = std::move(h);
  auto alert =
      std::make_shared<platform::AlertView>(title, message, weak_from_this(), std::string("OK"));
  alert->keepAlive(shared_from_this());
  alert->show();
}

bool CustomAlertView::yesNoWithModal(const std::string& title, const std::string& message) {
  auto self = shared_from_this();  // alive for the whole wait even if the alert goes away
  auto alert = std::make_shared<platform::AlertView>(
      title, message, weak_from_this(), platform::LocalizedString("NO"),
      std::vector<std::string>{platform::LocalizedString("YES")});
  alert->keepAlive(self);
  alert->show();
  // The question waits for its answer (the loop goes on: a window draws it and takes the click);
  // only the end of the application ends the wait (as NO).
  auto& loop = platform::RunLoop::main();
  auto answered = [this, &loop] { return isPushed || loop.stopped(); };
  while (!answered()) loop.runUntil(answered, 3600);
  return isPushed && indexPushed != 0;
}

void CustomAlertView::clickedButtonAtIndex(platform::AlertView&, int buttonIndex) {
  auto self = shared_from_this();
  if (handler) handler(buttonIndex);
  indexPushed = buttonIndex;
  isPushed = true;
}
