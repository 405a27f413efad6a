/*
 * Records the invitation client's calls in the service log under the service "invitations", with
 * one process-wide instance held in platform state behind a mutex. The set-up calls log the API
 * key redacted and the Facebook app id as given. invite logs the type both as its enum number and
 * as its name, with the info copied into ordered JSON.
 */
#include "Platform/services/invitations.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "Platform/base/context.h"
#include "Platform/services/service_log.h"

namespace platform {

namespace {
struct Globals {
  std::mutex mutex;
  std::shared_ptr<Invitations> instance;
};
Globals& G() { return PlatformState<Globals>(); }
const char kService[] = "invitations";
}  // namespace

const char* InviteTypeName(InviteType type) {
  switch (type) {
    case InviteType::Facebook:
      return "facebook";
    case InviteType::Email:
      return "email";
    case InviteType::SMS:
      return "sms";
    case InviteType::Line:
      return "line";
  }
  // Reached only for a value outside the four enumerators, such as InviteType(2), which the enum's
  // numbering leaves unused.
  return "unknown";
}

std::shared_ptr<Invitations> Invitations::Instance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  if (!G().instance) G().instance = std::make_shared<Invitations>();
  return G().instance;
}

// Replaces the instance rather than clearing it: a caller still holding the old pointer keeps
// using it, and the next Instance() returns the new one.
void Invitations::resetInstance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  G().instance = std::make_shared<Invitations>();
}

void Invitations::setApiKey(const std::string& apiKey) {
  ServiceLog::Instance()->record(kService, "setApiKey", {{"apiKey", Redacted(apiKey)}});
}

void Invitations::setFacebookAppId(const std::string& facebookAppId) {
  ServiceLog::Instance()->record(kService, "setFacebookAppId", {{"facebookAppId", facebookAppId}});
}

void Invitations::invite(InviteType type, const nlohmann::json& info) {
  // The number keeps the enum's own values, so Email is logged as 3 next to the name "email".
  ServiceLog::Instance()->record(kService, "invite",
                                 {{"type", int(type)},
                                  {"name", InviteTypeName(type)},
                                  {"info", nlohmann::ordered_json(info)}});
}

}  // namespace platform
