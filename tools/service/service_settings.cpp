#include "service_settings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace service {

std::string HostOfURL(const std::string& url) {
  std::string rest = url;
  if (auto p = rest.find("://"); p != std::string::npos) rest = rest.substr(p + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest.front() == '[') {
    auto close = rest.find(']');
    return close == std::string::npos ? std::string() : rest.substr(1, close - 1);
  }
  return rest.substr(0, rest.find(':'));
}

std::optional<ServiceSettings> ParseServiceSettings(const std::string& text, std::string* error) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    *error = "the settings file is not a JSON object";
    return std::nullopt;
  }
  auto take = [&](const nlohmann::json& obj, const char* key, const std::string& where,
                  std::string* out) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string() || it->get<std::string>().empty()) {
      *error = "the settings lack the text \"" + where + key + "\"";
      return false;
    }
    *out = it->get<std::string>();
    return true;
  };
  ServiceSettings s;
  if (!take(j, "application_key", "", &s.applicationKey) ||
      !take(j, "client_key", "", &s.clientKey) || !take(j, "api_base_url", "", &s.apiBaseURL)) {
    return std::nullopt;
  }
  auto storage = j.find("storage");
  if (storage == j.end() || !storage->is_object()) {
    *error = "the settings lack the object \"storage\"";
    return std::nullopt;
  }
  if (!take(*storage, "access_key", "storage.", &s.storage.accessKey) ||
      !take(*storage, "secret_key", "storage.", &s.storage.secretKey) ||
      !take(*storage, "region", "storage.", &s.storage.region) ||
      !take(*storage, "bucket", "storage.", &s.storage.bucket)) {
    return std::nullopt;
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

std::optional<ServiceSettings> LoadServiceSettings(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read the settings file " + path;
    return std::nullopt;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  auto s = ParseServiceSettings(ss.str(), error);
  if (!s) *error = path + ": " + *error;
  return s;
}

}  // namespace service
