/*
 * Hashes, HMACs, hex, Base64, random bytes and a byte comparison. Every hash and HMAC entry point
 * goes through Crypto(), which binds the needed libcrypto functions from a library opened on first
 * use and throws std::runtime_error with the loader's reason when that fails. Digest and Hmac make
 * one-shot calls into a buffer of the largest digest size, then trim it to the length the library
 * reports. DigestStream keeps one EVP context for its whole life, feeds pieces into it, and
 * re-initialises it after each finish so the same object can start a new digest. Hex, Base64,
 * random bytes and the comparison do not use the library.
 */
#include "Platform/base/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cerrno>
#include <new>
#include <stdexcept>

#include "Platform/base/shared_library.h"

namespace platform {

namespace {

// libcrypto is opened by the first digest; random bytes come from the kernel.
struct CryptoLibrary {
  decltype(&::EVP_sha256) sha256;
  decltype(&::EVP_sha1) sha1;
  decltype(&::EVP_md5) md5;
  decltype(&::EVP_Digest) digest;
  decltype(&::HMAC) hmac;
  decltype(&::EVP_MD_CTX_new) ctxNew;
  decltype(&::EVP_MD_CTX_free) ctxFree;
  decltype(&::EVP_DigestInit_ex) digestInit;
  decltype(&::EVP_DigestUpdate) digestUpdate;
  decltype(&::EVP_DigestFinal_ex) digestFinal;
};

// Without the library nothing can be signed or named: the caller's operation fails with the
// loader's reason.
const CryptoLibrary& Crypto() {
  // One instance per process, bound on the first call. The binder fills each function pointer by
  // its exported name. When get answers null, the reason it wrote into why becomes the exception's
  // message, so callers get std::runtime_error rather than an empty result.
  static LazyLibrary<CryptoLibrary> library("libcrypto.so.3",
                                            [](SymbolBinder& bind, CryptoLibrary& t) {
                                              bind(t.sha256, "EVP_sha256");
                                              bind(t.sha1, "EVP_sha1");
                                              bind(t.md5, "EVP_md5");
                                              bind(t.digest, "EVP_Digest");
                                              bind(t.hmac, "HMAC");
                                              bind(t.ctxNew, "EVP_MD_CTX_new");
                                              bind(t.ctxFree, "EVP_MD_CTX_free");
                                              bind(t.digestInit, "EVP_DigestInit_ex");
                                              bind(t.digestUpdate, "EVP_DigestUpdate");
                                              bind(t.digestFinal, "EVP_DigestFinal_ex");
                                            });
  std::string why;
  const CryptoLibrary* crypto = library.get(&why);
  if (!crypto) throw std::runtime_error(why);
  return *crypto;
}

Bytes Digest(const EVP_MD* md, std::string_view data) {
  // EVP_MAX_MD_SIZE fits any digest. The library writes len, for example 32 bytes for SHA-256 or
  // 16 for MD5, and the buffer is cut to that length.
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  Crypto().digest(data.data(), data.size(), out.data(), &len, md, nullptr);
  out.resize(len);
  return out;
}

Bytes Hmac(const EVP_MD* md, std::string_view key, std::string_view message) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  // HMAC takes the key length as an int, hence the cast, while the message length is passed as a
  // size.
  Crypto().hmac(md, key.data(), static_cast<int>(key.size()),
                reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(),
                &len);
  out.resize(len);
  return out;
}
}  // namespace

Bytes HmacSha256(std::string_view key, std::string_view message) {
  return Hmac(Crypto().sha256(), key, message);
}
Bytes HmacSha1(std::string_view key, std::string_view message) {
  return Hmac(Crypto().sha1(), key, message);
}

Bytes Sha256(std::string_view data) { return Digest(Crypto().sha256(), data); }
Bytes Md5(std::string_view data) { return Digest(Crypto().md5(), data); }

// Each byte becomes two characters, high nibble first: 0xA7 gives "a7". An empty input gives an
// empty string.
std::string HexLower(const Bytes& bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

namespace {
const EVP_MD* DigestOf(DigestStream::Kind kind) {
  // Any kind other than Sha256 selects MD5.
  return kind == DigestStream::Kind::Sha256 ? Crypto().sha256() : Crypto().md5();
}
}  // namespace

// The context belongs to this object alone, since copying is deleted, and the destructor frees it.
// A null context from the library is reported as an allocation failure.
DigestStream::DigestStream(Kind kind) : ctx_(Crypto().ctxNew()), kind_(kind) {
  if (!ctx_) throw std::bad_alloc();
  Crypto().digestInit(static_cast<EVP_MD_CTX*>(ctx_), DigestOf(kind_), nullptr);
}

DigestStream::~DigestStream() { Crypto().ctxFree(static_cast<EVP_MD_CTX*>(ctx_)); }

void DigestStream::update(std::string_view data) {
  Crypto().digestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data.data(), data.size());
}

std::string DigestStream::finishHexLower() {
  auto* ctx = static_cast<EVP_MD_CTX*>(ctx_);
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  Crypto().digestFinal(ctx, out.data(), &len);
  out.resize(len);
  // Re-initialising with the same digest after finishing is what lets update be called again to
  // start a new, independent digest.
  Crypto().digestInit(ctx, DigestOf(kind_), nullptr);
  return HexLower(out);
}

std::string Md5HexLower(std::string_view data) { return HexLower(Md5(data)); }
std::string Sha256HexLower(std::string_view data) { return HexLower(Sha256(data)); }

// Every three input bytes become four characters of six bits each, and a tail of one or two bytes
// is padded with "==" or "=". Example: "Ma" makes v 0x4D6100, read as 19, 22 and 4, giving "TWE=".
std::string Base64Encode(std::string_view data) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size so that an input shorter than three bytes cannot underflow an unsigned
  // subtraction.
  for (; i + 2 < data.size(); i += 3) {
    unsigned v = (std::uint8_t(data[i]) << 16) | (std::uint8_t(data[i + 1]) << 8) |
                 std::uint8_t(data[i + 2]);
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += t[(v >> 6) & 63];
    out += t[v & 63];
  }
  if (i + 1 == data.size()) {
    unsigned v = std::uint8_t(data[i]) << 16;
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    unsigned v = (std::uint8_t(data[i]) << 16) | (std::uint8_t(data[i + 1]) << 8);
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += t[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Reads both the standard (+ /) and the URL-safe (- _) alphabet and skips spaces and line breaks.
// After an '=', only more '=' or whitespace may follow, and more than two are rejected. Each
// character adds six bits to acc, and a byte is emitted once eight bits are held: "TWE=" yields 77
// and then 97, that is "Ma". Fewer than eight leftover bits are dropped.
std::optional<std::string> Base64Decode(std::string_view text) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
  };
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  std::size_t pad = 0;
  for (char c : text) {
    if (c == '=') {
      ++pad;
      continue;
    }
    if (c == '\n' || c == '\r' || c == ' ') continue;
    if (pad) return std::nullopt;
    int v = val(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | unsigned(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  if (pad > 2) return std::nullopt;
  return out;
}

// getrandom may return fewer bytes than asked for, so the loop keeps filling from got. An
// interrupted call is retried, and any other failure or a zero return throws. An n of 0 returns an
// empty vector without making a call.
Bytes RandomBytes(std::size_t n) {
  Bytes out(n);
  for (std::size_t got = 0; got < n;) {
    ssize_t r = getrandom(out.data() + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) throw std::runtime_error("random source failed");
    got += static_cast<std::size_t>(r);
  }
  return out;
}

// Only the lengths are compared early. Otherwise every byte pair is XORed into d, so the loop runs
// the full length whatever the position of the first difference.
bool SafeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d |= std::uint8_t(a[i]) ^ std::uint8_t(b[i]);
  return d == 0;
}

}  // namespace platform
