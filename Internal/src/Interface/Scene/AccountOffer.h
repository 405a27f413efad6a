#pragma once
// Someone who looked around without an account can read everything public; what needs an account
// (posting, liking, commenting, following, reporting, the own page, the activities) asks to create
// one or log in instead. The account creation or log-in screen it opens goes away when it is done,
// and the person is back where they were.
#include <memory>
#include <string>

#include "Platform/base/singleton.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/view_controller.h"

class AccountOffer : public platform::Singleton<AccountOffer>,
                     public platform::AlertViewDelegate,
                     public std::enable_shared_from_this<AccountOffer> {
 public:
  enum Button { kCancel = 0, kCreate = 1, kLogIn = 2 };

  // True when there is an account; otherwise asks to make one and answers false.
  static bool Require();
  // True while the question is on screen.
  bool isRendered = false;
  // Shows the question unless it is already shown.
  void doAlert();
  // The question after the service refused the stored account's login. Choosing a new account
  // clears the refused id and password first; cancelling keeps the record as it is.
  void offerAfterRefusal();
  void clickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;

  // The account creation and log-in screens call this once the account is there: when the
  // question opened them they are dismissed and this answers true; otherwise they carry on as on
  // the first run.
  static bool ReturnFrom(platform::ViewController& screen);

 private:
  void doAlert(const std::string& titleKey, const std::string& messageKey);
  void open(std::shared_ptr<platform::ViewController> screen);
  bool afterRefusal_ = false;
  std::weak_ptr<platform::ViewController> opened_;
};
