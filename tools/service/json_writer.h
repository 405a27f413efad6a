#pragma once
// JSON text written straight into a string, byte for byte what nlohmann::json::dump() writes for
// the same value, without building a tree first: the large replies (pages of posts) are written
// this way. Members of an object are written in the order dump() uses, keys sorted by their bytes;
// the caller gives them in that order.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace service {

class JsonWriter {
 public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // A member's key (plain ASCII without quotes, backslashes or controls); its value follows.
  void key(std::string_view k);
  // Room for about this many bytes, so that a long reply is not copied while it grows.
  void reserve(size_t bytes) { out_.reserve(bytes); }

  // Texts that are not valid UTF-8 throw nlohmann::json::type_error, as dump() does.
  void string(std::string_view s);
  void integer(std::int64_t v);
  void real(double v);
  void boolean(bool b);
  void null();
  // Any value as dump() writes it.
  void value(const nlohmann::json& v);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate();
  std::string out_;
  bool comma_ = false;
};

}  // namespace service
