#pragma once
// The own account id and session token that every signed request carries. The signer reads them
// here; the own-user record is their source (it installs itself when its code is linked in), so
// the signing code does not depend on the record's manager.
#include <functional>
#include <optional>
#include <string>

struct SessionCredentials {
  std::optional<std::string> userId;
  std::optional<std::string> sessionToken;

  using Source = std::function<SessionCredentials()>;
  // Replaces the source (nullptr: no credentials).
  static void setSource(Source source);
  // The credentials now (empty without a source).
  static SessionCredentials current();
};
