/*
 * Splits URL text into scheme, user, host, port, path, query and fragment, keeping every part
 * still percent-encoded. It also builds file URLs from local paths and provides percent-encoding
 * helpers. `Parse` rejects the whole text first on any forbidden character or malformed escape. It
 * then takes parts off in a fixed order: the scheme from the front, then the fragment and the
 * query from the back, then the authority after "//". Whatever is left is the path. `path()`
 * decodes on each call, and `pathAndQuery()` gives the encoded form for a request line.
 */
#include "Platform/foundation/url.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace platform {
namespace {

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Returns -1 for a non-hex character, so callers test for a negative result.
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string LowerString(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// Characters that never appear unescaped in a URL.
bool IsForbidden(unsigned char c) {
  // Rejects controls, space, DEL and every byte of 0x80 or more, so UTF-8 text must be
  // percent-encoded before parsing.
  if (c <= 0x20 || c >= 0x7f) return true;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

bool ValidEscapes(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // Needs two hex digits after each '%': in "%4" (size 2), i+2 equals the size and the text is
    // rejected, while "%41" (size 3) passes.
    if (i + 2 >= s.size() || HexValue(s[i + 1]) < 0 || HexValue(s[i + 2]) < 0) return false;
    i += 2;
  }
  return true;
}

// Encodes a local path for a file URL: unreserved characters and "/" stay.
std::string EncodePath(std::string_view path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (IsAlpha(char(c)) || IsDigit(char(c)) || c == '-' || c == '.' || c == '_' || c == '~' ||
        c == '/') {
      out += char(c);
    } else {
      out += '%';
      // High nibble, then low nibble: a space (0x20) becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::optional<URL> URL::Parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (unsigned char c : text) {
    if (IsForbidden(c)) return std::nullopt;
  }
  if (!ValidEscapes(text)) return std::nullopt;

  URL url;
  url.text_ = std::string(text);
  std::string_view rest = text;

  // Scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  if (IsAlpha(rest[0])) {
    std::size_t i = 1;
    while (i < rest.size() && (IsAlpha(rest[i]) || IsDigit(rest[i]) || rest[i] == '+' ||
                               rest[i] == '-' || rest[i] == '.')) {
      ++i;
    }
    if (i < rest.size() && rest[i] == ':') {
      // Lowercased so that "HTTP:" still matches the "http" and "https" checks in `effectivePort`.
      url.scheme_ = LowerString(rest.substr(0, i));
      rest.remove_prefix(i + 1);
    }
  }

  // The fragment is cut off before the query, so in "p#a?b" the fragment is "a?b" and there is no
  // query.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment_ = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    url.query_ = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  // An authority exists only after "//". It ends at the first '/' or at the end of the text, since
  // the query and fragment are already gone. "mailto:x" has none.
  if (rest.substr(0, 2) == "//") {
    url.hasAuthority_ = true;
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

    // The last '@' separates user info from the host. Everything before it, including any password
    // part, stays in `user_`, still encoded.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      url.user_ = std::string(authority.substr(0, at));
      authority.remove_prefix(at + 1);
    }
    std::string_view portText;
    bool hasPort = false;
    // A bracketed literal: "[::1]:8080" gives host "::1" without brackets and port 8080. After ']'
    // only ":port" may follow.
    if (!authority.empty() && authority[0] == '[') {
      std::size_t close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      url.host_ = std::string(authority.substr(1, close - 1));
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        hasPort = true;
        portText = after.substr(1);
      }
    } else {
      // The last ':' starts the port. A bracket left in an unbracketed host makes the URL invalid.
      std::size_t colon = authority.rfind(':');
      if (colon != std::string_view::npos) {
        hasPort = true;
        portText = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
      }
      if (authority.find_first_of("[]") != std::string_view::npos) return std::nullopt;
      url.host_ = std::string(authority);
    }
    // "host:" with nothing after the colon leaves `port_` unset. The five-digit limit keeps `port`
    // from overflowing before the 65535 check, so "99999" is rejected there and "08080" reads as
    // 8080.
    if (hasPort && !portText.empty()) {
      if (portText.size() > 5) return std::nullopt;
      int port = 0;
      for (char c : portText) {
        if (!IsDigit(c)) return std::nullopt;
        port = port * 10 + (c - '0');
      }
      if (port > 65535) return std::nullopt;
      url.port_ = port;
    }
  }
  url.path_ = std::string(rest);
  return url;
}

// A relative path is joined to the working directory, with "/" used when `getcwd` fails. A slash
// is added only if the directory lacks one, so the join never doubles it.
URL URL::fileURLWithPath(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char buf[PATH_MAX];
    std::string cwd = getcwd(buf, sizeof buf) ? buf : "/";
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    absolute = cwd + absolute;
  }
  URL url;
  url.scheme_ = "file";
  url.hasAuthority_ = true;
  url.path_ = EncodePath(absolute);
  url.text_ = "file://" + url.path_;
  return url;
}

// Unlike `EncodePath`, this also encodes '/', for use on a single segment: "a/b" becomes "a%2Fb".
std::string URL::percentEncode(std::string_view segment) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (unsigned char c : segment) {
    if (IsAlpha(char(c)) || IsDigit(char(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Fails on a truncated or non-hex escape. Decoded bytes may take any value, including 0.
std::optional<std::string> URL::percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// An explicit port wins. Only http and https have defaults, and other schemes without a port give
// nothing.
std::optional<int> URL::effectivePort() const {
  if (port_) return port_;
  if (scheme_ == "http") return 80;
  if (scheme_ == "https") return 443;
  return std::nullopt;
}

std::string URL::path() const {
  auto decoded = percentDecode(path_);
  // Falls back to the encoded path when it does not decode.
  return decoded ? *decoded : path_;
}

std::string URL::pathAndQuery() const {
  std::string out = path_.empty() ? std::string("/") : path_;
  if (query_) out += "?" + *query_;
  return out;
}

bool URL::hasSameHost(const URL& other) const {
  // The comparison ignores ASCII case. An empty host matches nothing, not even another empty host.
  return !host_.empty() && LowerString(host_) == LowerString(other.host_);
}

}  // namespace platform
