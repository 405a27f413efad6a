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
  // The service refused the stored id and password (HTTP 401 on the login itself): logging in
  // again with them cannot succeed. Unless overridden, an ordinary failure.
  virtual void refusedLogin() { failedLogin(); }
};

class NETLogin : public NETBase {
 public:
  std::shared_ptr<NETLoginDelegate> delegate;

  // Sends the login asynchronously; the delegate hears doneLogin (password left absent),
  // refusedLogin (the service answered 401 to the login: no expired-login question is asked, as
  // asking to log in again with the same refused id and password would only repeat it) or
  // failedLogin (any other failure, a transport failure too, and a 401 that the device's clock
  // explains: see NETBase::ClockDiffers).
  void doLogin();
  // Sends the login on the calling thread. nullptr after "Error" with the transport's description
  // or, for a reply that does not say success, "Error" / "LoginCanceled".
  std::shared_ptr<AccountResult> doLoginSync();

  void connection_didReceiveResponse(const std::shared_ptr<platform::URLConnection>& conn,
                                     const platform::URLResponse& response) override;
  void connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) override;
  void didFailWithError(const platform::Error& error) override;

  // The login request for the own id and password.
  static SignatureRequest MakeLoginRequest();

 private:
  bool refused_ = false;
};
