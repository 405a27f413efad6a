/*
 * Reads the service's settings from JSON text or from a file through platform::Settings; both
 * entry points share FromSettings, which requires seven keys to be non-empty, derives the API host
 * from the base URL and refuses bucket names that act as paths.
 */
#include "service_settings.h"

#include "Platform/foundation/settings.h"

namespace service {

std::string HostOfURL(const std::string& url) {
  std::string rest = url;
  if (auto p = rest.find("://"); p != std::string::npos) rest = rest.substr(p + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  // A bracketed IPv6 host keeps its colons; an unclosed bracket yields an empty host, which
  // FromSettings refuses.
  if (!rest.empty() && rest.front() == '[') {
    auto close = rest.find(']');
    return close == std::string::npos ? std::string() : rest.substr(1, close - 1);
  }
  return rest.substr(0, rest.find(':'));
}

namespace {

std::optional<ServiceSettings> FromSettings(const platform::Settings& settings,
                                            std::string* error) {
  ServiceSettings s;
  const struct {
    const char* key;
    std::string* out;
  } fields[] = {
      {platform::setting::kApplicationKey, &s.applicationKey},
      {platform::setting::kClientKey, &s.clientKey},
      {platform::setting::kApiBaseUrl, &s.apiBaseURL},
      {platform::setting::kStorageAccessKey, &s.storage.accessKey},
      {platform::setting::kStorageSecretKey, &s.storage.secretKey},
      {platform::setting::kStorageRegion, &s.storage.region},
      {platform::setting::kStorageBucket, &s.storage.bucket},
  };
  // Stops at the first empty value and names its key in `error`.
  for (auto& f : fields) {
    *f.out = settings.get(f.key);
    if (f.out->empty()) {
      *error = std::string("the settings have no value for \"") + f.key + "\"";
      return std::nullopt;
    }
  }
  s.apiHost = HostOfURL(s.apiBaseURL);
  if (s.apiHost.empty()) {
    *error = "\"api_base_url\" has no host";
    return std::nullopt;
  }
  const std::string& b = s.storage.bucket;
  if (b.find('/') != std::string::npos || b == "." || b == "..") {
    *error = "\"storage.bucket\" is not a bucket name";
    return std::nullopt;
  }
  return s;
}

}  // namespace

std::optional<ServiceSettings> ParseServiceSettings(const std::string& text, std::string* error) {
  auto settings = platform::Settings::fromJSONText(text, error);
  if (!settings) return std::nullopt;
  return FromSettings(*settings, error);
}

std::optional<ServiceSettings> LoadServiceSettings(const std::string& path, std::string* error) {
  auto settings = platform::Settings::load(path, error);
  if (!settings) return std::nullopt;
  auto s = FromSettings(*settings, error);
  // Only errors from FromSettings get the path in front here.
  if (!s) *error = path + ": " + *error;
  return s;
}

}  // namespace service
