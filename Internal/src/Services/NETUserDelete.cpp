/*
 * Deletes a user with one blocking request that ignores cached responses.
 */
#include "Services/NETUserDelete.h"

bool NETUserDelete::deleteUser(const std::string& userID) {
  return SendSync(MakeRequest("DELETE", Path("users", userID), std::nullopt, nullptr,
                              kReloadIgnoringCachePolicy))
      .success();
}
