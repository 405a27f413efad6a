#pragma once
// The signed-in user's own record: profile, password, session token and login times. Its
// persistent copy is the keyed archive "Info.dat" in the Documents folder.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/foundation/keyed_archive.h"
#include "Services/UserData.h"

class MineUserData : public platform::Archivable {
 public:
  MineUserData() : userData(std::make_shared<UserData>()) {}

  std::shared_ptr<UserData> userData;
  std::optional<std::string> password;
  std::optional<std::string> sessionToken;
  std::optional<double> latestLogin;  // seconds since 1970
  double latestNotify = 0;            // seconds since 1970
  std::int32_t loginSNS = 0;          // 0 none, 1 Twitter, 2 Facebook
  bool isFirstLaunch = false;         // memory only

  static constexpr const char* kClassName = "MineUserData";
  std::string className() const override { return kClassName; }
  std::vector<std::string> classHierarchy() const override { return {kClassName, "NSObject"}; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;
  void initWithCoder(platform::KeyedUnarchiver& coder);
  static void registerForArchiving();
};
