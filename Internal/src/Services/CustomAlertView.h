#pragma once
// The alert used for most messages: OK only, OK with a completion, and a modal yes/no question
// that spins the run loop until it is answered. Make one per message with std::make_shared; it
// keeps itself alive while its alert is up, so a handler never runs on a freed object.
#include <functional>
#include <memory>
#include <string>

#include "Platform/ui/alert_view.h"

class CustomAlertView : public platform::AlertViewDelegate,
                        public std::enable_shared_from_this<CustomAlertView> {
 public:
  using Handler = std::function<void(int buttonIndex)>;

  Handler handler;
  bool isPushed = false;
  int indexPushed = 0;

  // An alert with one "OK" button and no delegate; returns at once.
  void okOnly(const std::string& title, const std::string& message);
  // The same with this object as delegate; `handler` runs with the pressed index.
  void okOnlyWithBlock(const std::string& title, const std::string& message, Handler handler);
  // Localized "NO" (index 0) and "YES"; spins the run loop 1.0 s at a time until answered.
  // True for YES.
  bool yesNoWithModal(const std::string& title, const std::string& message);

  void clickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) override;
};
