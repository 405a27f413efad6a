#pragma once
// The re-login splash: it logs the stored account in again and then leads on, whatever the
// outcome. Made the window's root at launch when the login must be refreshed, or presented over
// the top-most screen after a request met an expired login and the user agreed to log in again.
//
// The worked example of a screen (see "Adding a screen" in the README): a Scene subclass that
// builds its view in viewDidLoad, sets its analytics name before the base's appearance handling,
// starts its request with itself as the delegate (SharedFrom(this): the running request keeps the
// screen alive until it answers), and ends with close().
#include <memory>

#include "Interface/Scene/Scene.h"
#include "Services/NETLogin.h"

namespace platform {
class ActivityIndicatorView;
class Label;
}  // namespace platform

class SceneAutoLogin : public Scene, public NETLoginDelegate {
 public:
  static constexpr const char* kScreenName = "SceneAutoLogin";

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // NETLoginDelegate: a new session token is stored, then the screen closes; a failed login
  // closes it too (the next request that meets an expired login asks again).
  void doneLogin(std::shared_ptr<AccountResult> result) override;
  void failedLogin() override;
  // The service refused the stored account: the screen closes and the person is told so and asked
  // to create an account or log in. Nothing of the record changes unless they choose a new account
  // (a refusal may pass, as one for a device clock far off does).
  void refusedLogin() override;

  // Presented: dismisses itself and the screen below stays as it was. The window's root: makes a
  // new "SceneHome" the root instead.
  void close();

  std::shared_ptr<platform::Label> label() const { return _label; }
  std::shared_ptr<platform::ActivityIndicatorView> indicator() const { return _indicator; }

 private:
  std::shared_ptr<platform::Label> _label;
  std::shared_ptr<platform::ActivityIndicatorView> _indicator;
  bool loaded_ = false;
};
