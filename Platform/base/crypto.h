#pragma once
// HMAC-SHA256, HMAC-SHA1, SHA-256 and MD5 over OpenSSL's EVP interface (the library is opened on
// first use; without it they throw std::runtime_error), Base64, and random bytes from the kernel.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

Bytes HmacSha256(std::string_view key, std::string_view message);
Bytes HmacSha1(std::string_view key, std::string_view message);
Bytes Sha256(std::string_view data);
Bytes Md5(std::string_view data);
std::string HexLower(const Bytes& bytes);
std::string Md5HexLower(std::string_view data);
std::string Sha256HexLower(std::string_view data);
// A digest of data that arrives in pieces.
class DigestStream {
 public:
  enum class Kind { Sha256, Md5 };
  explicit DigestStream(Kind kind);
  ~DigestStream();
  DigestStream(const DigestStream&) = delete;
  DigestStream& operator=(const DigestStream&) = delete;
  void update(std::string_view data);
  // The digest of everything given so far, in lower-case hex; the stream starts afresh after it.
  std::string finishHexLower();

 private:
  void* ctx_;
  Kind kind_;
};
// Standard alphabet with padding, no line breaks.
std::string Base64Encode(std::string_view data);
inline std::string Base64Encode(const Bytes& b) {
  return Base64Encode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}
std::optional<std::string> Base64Decode(std::string_view text);
Bytes RandomBytes(std::size_t n);
// Constant-time comparison.
bool SafeEqual(std::string_view a, std::string_view b);

}  // namespace platform
