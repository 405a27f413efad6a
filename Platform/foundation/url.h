#pragma once
// A parsed URL: scheme, authority, path, query and fragment, as given (percent-encoded parts stay
// encoded, except where an accessor says it decodes). File URLs carry a local path.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class URL {
 public:
  // An empty URL (no scheme, no path).
  URL() = default;
  // Parses an absolute URL ("https://host:8443/a/b?q=1#f") or a relative reference ("/a?b").
  // Returns nullopt for text that is no URL: empty, spaces, control or non-ASCII characters,
  // a bad "%" escape, a bad port.
  static std::optional<URL> Parse(std::string_view text);
  // "file://" URL of an absolute local path (a relative path is taken from the current folder).
  static URL fileURLWithPath(const std::string& path);

  // RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~) stay; every other byte becomes %XX.
  // Suits one path segment or one query key or value.
  static std::string percentEncode(std::string_view segment);
  // Decodes %XX escapes ("+" stays "+"). nullopt when an escape is malformed.
  static std::optional<std::string> percentDecode(std::string_view text);

  // The whole URL as text, as it was given.
  const std::string& absoluteString() const { return text_; }
  // Lower case; empty for a relative reference.
  const std::string& scheme() const { return scheme_; }
  // As given, without the brackets of an IPv6 literal; empty when the URL has no authority.
  const std::string& host() const { return host_; }
  std::optional<int> port() const { return port_; }
  // The explicit port or the scheme's default (80 for http, 443 for https), else nullopt.
  std::optional<int> effectivePort() const;
  const std::optional<std::string>& user() const { return user_; }
  // Percent-decoded path ("/a b" for "/a%20b"); the encoded form when it cannot be decoded.
  std::string path() const;
  const std::string& percentEncodedPath() const { return path_; }
  // As given, without "?" / "#"; nullopt when absent (an empty "?" gives "").
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  // Path plus "?query" when there is one (what an HTTP request line carries).
  std::string pathAndQuery() const;

  bool isFileURL() const { return scheme_ == "file"; }
  bool isHTTP() const { return scheme_ == "http" || scheme_ == "https"; }
  // True when both hosts are the same name (ASCII case ignored).
  bool hasSameHost(const URL& other) const;

  bool operator==(const URL& other) const { return text_ == other.text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::optional<std::string> user_;
  std::string host_;
  bool hasAuthority_ = false;
  std::optional<int> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace platform
