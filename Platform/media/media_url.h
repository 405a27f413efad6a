#pragma once
// URL texts as the media layer takes them: file URLs ("file:///path") and http(s) URLs.
#include <optional>
#include <string>

namespace platform {

// "file://" followed by the absolute path, with reserved and non-ASCII bytes percent-encoded.
std::string MediaFileURL(const std::string& absolutePath);
// The path of a "file:" URL (host empty or "localhost"), percent-decoded; nullopt for any other
// URL, a relative path, or a path holding a NUL byte.
std::optional<std::string> MediaPathFromFileURL(const std::string& url);
// True for "http://" and "https://" URLs (scheme case-insensitive) with a host.
bool IsHttpMediaURL(const std::string& url);

}  // namespace platform
