#include "Platform/foundation/settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "Platform/base/context.h"
#include "Platform/foundation/file_util.h"

namespace platform {
namespace {

using nlohmann::json;

// clang-format off
// The built-in defaults: the one place where every setting gets its value.
//
// | key                      | default                       | meaning                            |
// |--------------------------|-------------------------------|------------------------------------|
// | api_base_url             | https://api.tavri.example     | the service's API (https, no path) |
// | application_key          | 64 hex digits (placeholder)   | signs API requests; secret         |
// | client_key               | 64 hex digits (placeholder)   | signs API requests; secret         |
// | ca_file                  | "" = system certificates      | CA bundle that verifies TLS peers  |
// | crash_report_key         | 40 hex digits (placeholder)   | crash reporter key; secret         |
// | invitation_key           | 32 hex digits (placeholder)   | invitation client key; secret      |
// | facebook_app_id          | 000000000000000               | Facebook application id            |
// | mbaas_application_key    | = application_key             | mobile-backend key; secret         |
// | mbaas_client_key         | = client_key                  | mobile-backend key; secret         |
// | twitter_consumer_key     | 19 letters/digits (placeh.)   | Twitter consumer key; secret       |
// | twitter_consumer_secret  | 42 letters/digits (placeh.)   | Twitter consumer secret; secret    |
// | analytics_tracking_id    | TAVRI-DEV-0                   | analytics tracking id              |
// | admin_user_id            | tavriAdminUser01              | admin user of access lists         |
// | legacy_user_defaults_key | TAVRIMineUserData             | user-defaults key of the old record|
// | ad_trigger_id            | tavri-dev-trigger             | ad network trigger id              |
// | web_base_url             | https://www.tavri.example     | the service's web site             |
// | app_store_url            | https://apps.tavri.example/.. | the application's store page       |
// | twitter_api_host         | api.twitter.com               | Twitter REST API host              |
// | facebook_graph_host      | graph.facebook.com            | Facebook Graph API host            |
// | storage.access_key       | 20 letters/digits (placeh.)   | object storage key id; secret      |
// | storage.secret_key       | 40 base-64 chars (placeh.)    | object storage secret; secret      |
// | storage.region           | ap-northeast-1                | object storage region              |
// | storage.bucket           | media.tavri.example           | bucket, also its public URL host   |
// | storage.endpoint         | "" (the region's endpoint)    | object storage HTTPS endpoint      |
// | hosts                    | {}                            | host -> host[:port] it goes to     |
//
// The placeholders only work against the local stand-in service (tools/service); a deployment
// sets its own values in the settings file.
// clang-format on
const json& Defaults() {
  static const json defaults = [] {
    const std::string applicationKey =
        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    const std::string clientKey =
        "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
    json d = json::object();
    d[setting::kApiBaseUrl] = "https://api.tavri.example";
    d[setting::kApplicationKey] = applicationKey;
    d[setting::kClientKey] = clientKey;
    d[setting::kCaFile] = "";
    d[setting::kCrashReportKey] = "0000000000000000000000000000000000000000";
    d[setting::kInvitationKey] = "00000000000000000000000000000000";
    d[setting::kFacebookAppId] = "000000000000000";
    d[setting::kMbaasApplicationKey] = applicationKey;
    d[setting::kMbaasClientKey] = clientKey;
    d[setting::kTwitterConsumerKey] = "TAVRIDEVCONSUMERKEY";
    d[setting::kTwitterConsumerSecret] = "TAVRIDEVCONSUMERSECRET00000000000000000000";
    d[setting::kAnalyticsTrackingId] = "TAVRI-DEV-0";
    d[setting::kAdminUserId] = "tavriAdminUser01";
    d[setting::kLegacyUserDefaultsKey] = "TAVRIMineUserData";
    d[setting::kAdTriggerId] = "tavri-dev-trigger";
    d[setting::kWebBaseUrl] = "https://www.tavri.example";
    d[setting::kAppStoreUrl] = "https://apps.tavri.example/app/tavri";
    d[setting::kTwitterApiHost] = "api.twitter.com";
    d[setting::kFacebookGraphHost] = "graph.facebook.com";
    d["storage"] = {{"access_key", "TAVRIDEVACCESSKEY000"},
                    {"secret_key", "tavriDevSecretAccessKey00000000000000000"},
                    {"region", "ap-northeast-1"},
                    {"bucket", "media.tavri.example"},
                    {"endpoint", ""}};
    d[setting::kHosts] = json::object();
    return d;
  }();
  return defaults;
}

// Objects merge key by key; any other file value replaces the default; null keeps the default.
void MergeInto(json& base, const json& over) {
  for (auto it = over.begin(); it != over.end(); ++it) {
    if (it.value().is_null()) continue;
    auto found = base.find(it.key());
    if (found != base.end() && found->is_object() && it.value().is_object()) {
      MergeInto(*found, it.value());
    } else {
      base[it.key()] = it.value();
    }
  }
}

// A setting the file gives in another shape than it is read in would be met later as an empty
// value (a text setting given a list or an object, the storage or the host map given a text);
// such a file is refused at load, naming the key. Keys the application does not read are left
// alone, and so are the host map's entries (one that is not a text is skipped).
std::string ShapeError(const json& file) {
  for (auto it = file.begin(); it != file.end(); ++it) {
    const std::string& key = it.key();
    const json& value = it.value();
    if (value.is_null()) continue;
    const bool group = key == "storage" || key == setting::kHosts || key == "map";
    if (group) {
      if (!value.is_object()) return "\"" + key + "\" must be an object";
    } else if (Defaults().contains(key) && value.is_structured()) {
      return "\"" + key + "\" must be a text";
    }
    if (key == "storage") {
      for (auto m = value.begin(); m != value.end(); ++m)
        if (Defaults()["storage"].contains(m.key()) && m->is_structured())
          return "\"storage." + m.key() + "\" must be a text";
    }
    if (key == "map") {
      for (const char* name : {"tile_url", "mbtiles", "attribution"})
        if (auto m = value.find(name); m != value.end() && m->is_structured())
          return "\"map." + std::string(name) + "\" must be a text";
      if (auto m = value.find("cache_bytes"); m != value.end() && !m->is_null()) {
        // Bytes as a whole number a double holds exactly (it is read as one).
        const double n = m->is_number() ? m->get<double>() : -1;
        const bool bytes = n >= 0 && n <= 9007199254740992.0 && std::floor(n) == n;
        if (!bytes) return "\"map.cache_bytes\" must be a whole number of bytes, not " + m->dump();
      }
    }
  }
  return "";
}

const json* Lookup(const json& doc, const std::string& key) {
  const json* node = &doc;
  std::size_t start = 0;
  for (;;) {
    if (!node->is_object()) return nullptr;
    std::size_t dot = key.find('.', start);
    std::string part =
        key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    auto it = node->find(part);
    if (it == node->end()) return nullptr;
    node = &*it;
    if (dot == std::string::npos) return node;
    start = dot + 1;
  }
}

std::optional<std::string> AsText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number()) return v.dump();  // locale-independent
  return std::nullopt;
}

void Redact(json& node, const std::string& prefix) {
  if (!node.is_object()) return;
  for (auto it = node.begin(); it != node.end(); ++it) {
    std::string name = prefix.empty() ? it.key() : prefix + "." + it.key();
    if (it.value().is_object()) {
      // Entries of the host map are host names, not secrets.
      if (name != setting::kHosts) Redact(it.value(), name);
    } else if (Settings::isSecretKey(name) &&
               !(it.value().is_string() && it.value().get<std::string>().empty())) {
      it.value() = "<redacted>";
    }
  }
}

std::mutex& CurrentMutex() {
  struct Tag;
  return ConfigurationValue<Tag, std::mutex>();
}
std::shared_ptr<const Settings>& CurrentSlot() {
  struct Tag;
  return ConfigurationValue<Tag, std::shared_ptr<const Settings>>();
}

}  // namespace

Settings::Settings() : doc_(std::make_unique<json>(Defaults())) {}
Settings::Settings(const Settings& o) : doc_(std::make_unique<json>(*o.doc_)) {}
Settings& Settings::operator=(const Settings& o) {
  if (this != &o) doc_ = std::make_unique<json>(*o.doc_);
  return *this;
}
Settings::~Settings() = default;

std::optional<Settings> Settings::load(const std::string& path, std::string* error) {
  std::string readError;
  auto text = ReadFileText(path, &readError);
  if (!text) {
    if (error) *error = "settings: " + readError;
    return std::nullopt;
  }
  std::string parseError;
  auto s = fromJSONText(*text, &parseError);
  if (!s && error) *error = "settings " + path + ": " + parseError;
  return s;
}

std::optional<Settings> Settings::fromJSONText(const std::string& text, std::string* error) {
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (parsed.is_discarded()) {
    if (error) *error = "not valid JSON";
    return std::nullopt;
  }
  if (!parsed.is_object()) {
    if (error) *error = "the top level must be a JSON object";
    return std::nullopt;
  }
  if (std::string shape = ShapeError(parsed); !shape.empty()) {
    if (error) *error = shape;
    return std::nullopt;
  }
  Settings s;
  MergeInto(*s.doc_, parsed);
  return s;
}

std::optional<std::string> Settings::find(const std::string& key) const {
  if (const json* v = Lookup(*doc_, key)) return AsText(*v);
  return std::nullopt;
}

std::string Settings::get(const std::string& key, const std::string& fallback) const {
  return find(key).value_or(fallback);
}

bool Settings::has(const std::string& key) const { return find(key).has_value(); }

bool Settings::getBool(const std::string& key, bool fallback) const {
  const json* v = Lookup(*doc_, key);
  if (!v) return fallback;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) {
    std::string s = v->get<std::string>();
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    if (s == "true" || s == "yes" || s == "1") return true;
    if (s == "false" || s == "no" || s == "0") return false;
  }
  return fallback;
}

double Settings::getNumber(const std::string& key, double fallback) const {
  const json* v = Lookup(*doc_, key);
  if (v && v->is_number()) return v->get<double>();
  return fallback;
}

std::map<std::string, std::string> Settings::hosts() const {
  std::map<std::string, std::string> out;
  const json* h = Lookup(*doc_, setting::kHosts);
  if (!h || !h->is_object()) return out;
  for (auto it = h->begin(); it != h->end(); ++it) {
    if (it.value().is_string()) out[it.key()] = it.value().get<std::string>();
  }
  return out;
}

std::optional<std::string> Settings::mappedHost(const std::string& host) const {
  const json* h = Lookup(*doc_, setting::kHosts);
  if (!h || !h->is_object()) return std::nullopt;
  auto it = h->find(host);
  if (it == h->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

StorageSettings Settings::storage() const {
  return {get(setting::kStorageAccessKey), get(setting::kStorageSecretKey),
          get(setting::kStorageRegion), get(setting::kStorageBucket),
          get(setting::kStorageEndpoint)};
}

std::string Settings::redactedDump() const {
  json copy = *doc_;
  Redact(copy, "");
  return copy.dump(2);
}

bool Settings::isSecretKey(const std::string& name) {
  std::string leaf = name.substr(name.rfind('.') == std::string::npos ? 0 : name.rfind('.') + 1);
  std::transform(leaf.begin(), leaf.end(), leaf.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  static const std::set<std::string> notSecret = {"legacy_user_defaults_key"};
  if (notSecret.count(leaf)) return false;
  for (const char* word : {"secret", "password", "token", "credential", "private"}) {
    if (leaf.find(word) != std::string::npos) return true;
  }
  const std::string suffix = "key";
  return leaf.size() >= suffix.size() &&
         leaf.compare(leaf.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const nlohmann::json& Settings::document() const { return *doc_; }

std::shared_ptr<const Settings> Settings::current() {
  std::lock_guard<std::mutex> lock(CurrentMutex());
  auto& slot = CurrentSlot();
  if (!slot) slot = std::make_shared<const Settings>();
  return slot;
}

void Settings::setCurrent(std::shared_ptr<const Settings> settings) {
  std::lock_guard<std::mutex> lock(CurrentMutex());
  CurrentSlot() = std::move(settings);
}

void Settings::resetCurrent() { setCurrent(std::shared_ptr<const Settings>()); }

}  // namespace platform
