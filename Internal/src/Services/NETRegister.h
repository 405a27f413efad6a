#pragma once
// Linking the own account to a Twitter or Facebook login of the mobile backend: after the SNS
// login, the backend user gets the account password in "regist_code" and the service learns
// which backend object id belongs to the account. The calls return only after the whole exchange,
// while the main run loop keeps turning.
#include <string>

#include "Services/NETBase.h"

class NETRegister : public NETBase {
 public:
  // True when the Twitter login and the registration succeeded.
  static bool registerTwitter();
  // The same with Facebook.
  static bool registerFacebook();
  // Tells the service the current backend user's object id for the own account, on the calling
  // thread. False without a current backend user, when its save fails (silently), with no reply,
  // or when the reply does not say success ("RegisterFailed" with "RegisterAlready" for 412).
  static bool registerMBAASSync();
  // Tells the user that the link to `name` is made.
  static void showDoneAlertView(const std::string& name);

 private:
  static bool registerWith(int snsType, const std::string& name);
};
