#pragma once
// Logging in with the own account id and password: POST /users/login.json answers the session
// token.
#include <memory>

#include "Services/NETBase.h"

class AccountResult;

class NETLoginDelegate {
 public:
  virtual ~NETLoginDelegate() = default;
  virtual void doneLogin(std::shared_ptr<AccountResult> result) = 0;
  virtual void failedLogin() = 0;
};

class NETLogin : public NETBase {
 public:
  std::shared_ptr<NETLoginDelegate> delegate;

  // Sends the login asynchronously; the delegate hears doneLogin (password left absent) or
  // failedLogin (also after a transport failure).
  void doLogin();
  // Sends the login on the calling thread. nullptr after "Error" with the transport's description
  // or, for a reply that does not say success, "Error" / "LoginCanceled".
  std::shared_ptr<AccountResult> doLoginSync();

  void connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) override;
  void didFailWithError(const platform::Error& error) override;

  // The login request for the own id and password.
  static SignatureRequest MakeLoginRequest();
};
