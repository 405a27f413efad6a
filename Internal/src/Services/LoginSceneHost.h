#pragma once
// What the expired-login question needs of the application: the forced re-login screen. The
// application delegate provides it; the question finds it through the running application, so
// the request layer below the question never depends on the delegate.
class LoginSceneHost {
 public:
  virtual ~LoginSceneHost() = default;
  // Presents the re-login screen over the top-most screen unless one is already showing.
  virtual void forceLoginScene() = 0;
  // Someone without an account met a refusal: asks them to create one or log in.
  virtual void offerAccount() {}
};
