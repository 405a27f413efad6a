#pragma once
// Deleting the own account: DELETE /users/<id>.json, on the calling thread.
#include <string>

#include "Services/NETBase.h"

class NETUserDelete : public NETBase {
 public:
  // True when the reply says success; false when it does not (no message) or when no reply came
  // (after "Error" with the transport's description).
  bool deleteUser(const std::string& userID);
};
