#pragma once
// The deployment settings file (JSON, `--settings FILE`): every key, secret, host and identifier
// the application would otherwise compile in. Keys missing from the file take the built-in defaults
// listed in settings.cpp. Secret values are never logged: use redactedDump() for diagnostics.
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace platform {

// Key names of the settings file. Nested keys are reached with a dot ("storage.bucket").
namespace setting {
inline constexpr const char* kApiBaseUrl = "api_base_url";
inline constexpr const char* kApplicationKey = "application_key";
inline constexpr const char* kClientKey = "client_key";
inline constexpr const char* kCaFile = "ca_file";
inline constexpr const char* kCrashReportKey = "crash_report_key";
inline constexpr const char* kInvitationKey = "invitation_key";
inline constexpr const char* kFacebookAppId = "facebook_app_id";
inline constexpr const char* kMbaasApplicationKey = "mbaas_application_key";
inline constexpr const char* kMbaasClientKey = "mbaas_client_key";
inline constexpr const char* kTwitterConsumerKey = "twitter_consumer_key";
inline constexpr const char* kTwitterConsumerSecret = "twitter_consumer_secret";
inline constexpr const char* kAnalyticsTrackingId = "analytics_tracking_id";
inline constexpr const char* kAdminUserId = "admin_user_id";
inline constexpr const char* kLegacyUserDefaultsKey = "legacy_user_defaults_key";
inline constexpr const char* kAdTriggerId = "ad_trigger_id";
inline constexpr const char* kWebBaseUrl = "web_base_url";
inline constexpr const char* kAppStoreUrl = "app_store_url";
inline constexpr const char* kTwitterApiHost = "twitter_api_host";
inline constexpr const char* kFacebookGraphHost = "facebook_graph_host";
inline constexpr const char* kStorageAccessKey = "storage.access_key";
inline constexpr const char* kStorageSecretKey = "storage.secret_key";
inline constexpr const char* kStorageRegion = "storage.region";
inline constexpr const char* kStorageBucket = "storage.bucket";
inline constexpr const char* kStorageEndpoint = "storage.endpoint";
inline constexpr const char* kHosts = "hosts";
}  // namespace setting

struct StorageSettings {
  std::string accessKey;
  std::string secretKey;
  std::string region;
  std::string bucket;
  std::string endpoint;
};

class Settings {
 public:
  // The built-in defaults alone.
  Settings();
  Settings(const Settings&);
  Settings& operator=(const Settings&);
  ~Settings();

  // Reads the file over the defaults. nullopt with a message when the file cannot be read, is not
  // JSON or is not a JSON object.
  static std::optional<Settings> load(const std::string& path, std::string* error = nullptr);
  static std::optional<Settings> fromJSONText(const std::string& text,
                                              std::string* error = nullptr);

  // The value as text: the file's value, else the built-in default, else `fallback`. Numbers and
  // booleans come back as their text; objects, arrays and null count as absent.
  std::string get(const std::string& key, const std::string& fallback = "") const;
  std::optional<std::string> find(const std::string& key) const;
  bool has(const std::string& key) const;
  bool getBool(const std::string& key, bool fallback = false) const;
  double getNumber(const std::string& key, double fallback = 0) const;

  // Host mapping ("hosts": {"api.tavri.example": "127.0.0.1:8443"}): which host or base a
  // request's host is sent to instead. Non-text values are skipped.
  std::map<std::string, std::string> hosts() const;
  std::optional<std::string> mappedHost(const std::string& host) const;

  StorageSettings storage() const;

  // Every value (defaults and file merged) as indented JSON, secrets replaced by "<redacted>".
  std::string redactedDump() const;
  // True for names that hold secrets ("client_key", "storage.secret_key", anything with
  // "secret", "password" or "token" in it ...). Takes a bare or a dotted name.
  static bool isSecretKey(const std::string& name);

  // The merged document (defaults overlaid by the file).
  const nlohmann::json& document() const;

  // The process's settings: set once at start-up from --settings; tests replace them.
  // Before any set, the defaults.
  static std::shared_ptr<const Settings> current();
  static void setCurrent(std::shared_ptr<const Settings> settings);
  static void setCurrent(const Settings& settings) {
    setCurrent(std::make_shared<const Settings>(settings));
  }
  static void resetCurrent();

 private:
  std::unique_ptr<nlohmann::json> doc_;
};

}  // namespace platform
