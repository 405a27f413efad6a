#pragma once
// Getting the account back on an installation that does not hold its id and password: after the
// SNS login, the service is asked for the account linked to the backend user's object id, the
// account gets a new password, and the own profile is read again. The calls return only after
// the whole exchange, while the main run loop keeps turning.
#include "Services/NETBase.h"

class NETPullAccount : public NETBase {
 public:
  // True when the account was regained through Twitter.
  static bool pullAccountFromTwitter();
  // The same through Facebook.
  static bool pullAccountFromFaceBook();
  // The shared body for the SNS type (1 Twitter, 2 Facebook; any other is false at once).
  // When the new password cannot be set, the own record is put back as it was before and saved.
  static bool pullAccountFromMBAAS(int snsType);
};
