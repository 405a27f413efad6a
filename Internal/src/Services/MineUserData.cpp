/*
 * Writes and reads the own record under fixed "my_" keys of a keyed archive, and registers both it
 * and UserData for unarchiving.
 */
#include "Services/MineUserData.h"

void MineUserData::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeString("my_password", password);
  coder.encodeString("my_token", sessionToken);
  coder.encodeDate("my_login", latestLogin);
  coder.encodeDouble("my_notify", latestNotify);
  coder.encodeInt32("my_sns", loginSNS);
  coder.encodeObject("my_user_data", userData);
}

void MineUserData::initWithCoder(platform::KeyedUnarchiver& coder) {
  password = coder.decodeString("my_password");
  sessionToken = coder.decodeString("my_token");
  latestLogin = coder.decodeDate("my_login");
  latestNotify = coder.decodeDouble("my_notify");
  loginSNS = coder.decodeInt32("my_sns");
  userData = coder.decodeObject<UserData>("my_user_data");
  // No stored profile marks the first launch; the fresh empty UserData keeps userData non-null for
  // every caller, as the constructor does.
  if (!userData) {
    userData = std::make_shared<UserData>();
    isFirstLaunch = true;
  }
}

void MineUserData::registerForArchiving() {
  UserData::registerForArchiving();
  platform::RegisterArchivableClass<MineUserData>(kClassName);
}
