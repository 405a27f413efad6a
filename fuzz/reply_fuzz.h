#pragma once
// What every reply target shares: the reply envelope as the request classes read it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

#include "Services/JSONHelper.h"
#include "Services/NETBase.h"

namespace fuzz {

// The "data" of a reply that says success, as connectionDidFinishLoading hands it on; null when
// the reply is not JSON or does not say success, the null JSON value when "data" is missing.
struct Reply {
  std::shared_ptr<nlohmann::json> parsed;
  const nlohmann::json* data = nullptr;
  bool success = false;
};

inline Reply ReadReply(const std::uint8_t* bytes, std::size_t size) {
  static const nlohmann::json kNone;
  Reply reply;
  reply.parsed = NETBase::ParseReply(platform::Bytes(bytes, bytes + size));
  if (!reply.parsed || !NETBase::IsSuccess(*reply.parsed)) return reply;
  reply.success = true;
  const nlohmann::json* data = json_helper::Member(*reply.parsed, "data");
  reply.data = data ? data : &kNone;
  return reply;
}

// Stops the run with a message when a reader breaks its own promise.
[[noreturn]] inline void Broken(const char* what) {
  __builtin_fprintf(stderr, "broken: %s\n", what);
  __builtin_trap();
}

}  // namespace fuzz
