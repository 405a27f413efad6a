#pragma once
// Stand-in of the invitation service's client: records its set-up (the key redacted) and each
// invitation the application starts.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace platform {

enum class InviteType { Facebook = 1, Email = 3, SMS = 4, Line = 5 };

class Invitations {
 public:
  static std::shared_ptr<Invitations> Instance();
  static void resetInstance();

  void setApiKey(const std::string& apiKey);
  void setFacebookAppId(const std::string& facebookAppId);
  // Starts an invitation through `type`; `info` is the invitation's information (null for none).
  void invite(InviteType type, const nlohmann::json& info);
};

// "facebook", "email", "sms", "line".
const char* InviteTypeName(InviteType type);

}  // namespace platform
