/*
 * Converts between absolute paths and file URLs, and recognises http(s) URLs, using a
 * case-insensitive prefix test and a hex-digit reader shared by the parsers. MediaFileURL
 * percent-encodes every byte outside letters, digits and / - _ . ~, while MediaPathFromFileURL
 * accepts only an empty or localhost host, drops any query or fragment and decodes %XX escapes.
 */
#include "Platform/media/media_url.h"

#include <cctype>

namespace platform {

namespace {

// Lower-cases only the bytes of `s`, so `prefix` must already be written in lower case.
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string MediaFileURL(const std::string& absolutePath) {
  static const char* kHex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : absolutePath) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += char(c);
    } else {
      url += '%';
      // Each encoded byte becomes two uppercase hex digits, high nibble first: a space (0x20)
      // becomes "%20".
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::optional<std::string> MediaPathFromFileURL(const std::string& url) {
  if (!StartsWithNoCase(url, "file:")) return std::nullopt;
  std::string rest = url.substr(5);
  if (rest.rfind("//", 0) == 0) {
    rest = rest.substr(2);
    const auto slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) {
      return std::nullopt;
    }
    rest = rest.substr(slash);
  }
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  // A query or fragment is not part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // A '%' without two hex digits after it is kept literally, so "a%zz" stays "a%zz"; "%41"
    // decodes to "A".
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
        HexValue(rest[i + 2]) >= 0) {
      path += char(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

bool IsHttpMediaURL(const std::string& url) {
  std::string rest;
  if (StartsWithNoCase(url, "http://")) {
    rest = url.substr(7);
  } else if (StartsWithNoCase(url, "https://")) {
    rest = url.substr(8);
  } else {
    return false;
  }
  return !rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#';
}

}  // namespace platform
