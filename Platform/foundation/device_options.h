#pragma once
// The device options file (JSON, `--device FILE`): what a phone would know about itself.
//
// {
//   "preferred_languages": ["ja", "en"],                      default ["en"]
//   "location": {"mode": "fix", "latitude": 35.68, "longitude": 139.76},
//                                     mode "fix" | "none" (no fix yet) | "disabled"; default "none"
//   "microphone": {"kind": "silence" | "tone" | "wav" | "none", ...},   default {"kind": "silence"}
//   "camera": {"kind": "none" | "v4l2" | "folder", ...},                 default {"kind": "none"}
//                                     (read further by services/camera.h)
//   "photo_library": "~/Pictures"     the folder the system picker's library lists
//   "accounts": {"twitter": [ACCOUNT...], "facebook": [ACCOUNT...]},
//       ACCOUNT = {"identifier": "...", "username": "...",
//                  "properties": {...}, "credentials": {...}}
//   "can_open_schemes": ["http", "https", "mailto", "sms", "tel"]   (the default list)
// }
//
// Areas parsed further by their own facilities (media sources, accounts) keep their JSON: read
// them with raw() or the `raw` members. Account credentials are secrets: never log them.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct LocationOptions {
  enum class Mode { Fix, None, Disabled };
  Mode mode = Mode::None;
  double latitude = 0;
  double longitude = 0;
};

struct MediaSourceOptions {
  std::string kind;
  std::string path;  // "path" member when there is one (a WAV file, an image)
  std::shared_ptr<const nlohmann::json> raw;  // the whole object
};

struct DeviceAccount {
  std::string type;  // "twitter" or "facebook"
  std::string identifier;
  std::string username;
  std::shared_ptr<const nlohmann::json> properties;   // an object, possibly empty
  std::shared_ptr<const nlohmann::json> credentials;  // an object, possibly empty (secret)
  std::shared_ptr<const nlohmann::json> raw;          // the whole entry
};

class DeviceOptions {
 public:
  // The defaults of a plain device (see above).
  DeviceOptions();

  // nullopt with a message when the file cannot be read, is not JSON, or a known member has the
  // wrong shape (for instance an unknown location mode or a latitude outside -90...90).
  static std::optional<DeviceOptions> load(const std::string& path, std::string* error = nullptr);
  static std::optional<DeviceOptions> fromJSONText(const std::string& text,
                                                   std::string* error = nullptr);

  std::vector<std::string> preferredLanguages{"en"};
  LocationOptions location;
  MediaSourceOptions microphone;
  MediaSourceOptions camera;
  std::vector<DeviceAccount> twitterAccounts;
  std::vector<DeviceAccount> facebookAccounts;
  std::vector<std::string> canOpenSchemes{"http", "https", "mailto", "sms", "tel"};

  // The first preferred language ("en" when the list is empty).
  std::string preferredLanguage() const;
  // A language's code, as localizations are chosen by it: what comes before "-" or "_", in
  // small letters ("ja-JP" and "JA_jp" give "ja").
  static std::string languageCode(const std::string& language);
  // The languages a desktop's locale variables name, most preferred first, by their codes as a
  // phone's settings list them ("ja" for ja_JP.UTF-8): LANGUAGE's list, unless the locale is C or POSIX; else the locale of
  // LC_ALL, LC_MESSAGES or LANG, the first set; English for the C or POSIX locale or none. A null
  // value is a variable not set.
  static std::vector<std::string> languagesOfLocale(const char* language, const char* lcAll,
                                                    const char* lcMessages, const char* lang);
  // Scheme compared without regard to case; "line://..." and "line" both work.
  bool canOpenScheme(const std::string& schemeOrURL) const;

  // The whole document as read (an empty object for the defaults).
  const nlohmann::json& raw() const;

  static std::shared_ptr<const DeviceOptions> current();
  static void setCurrent(std::shared_ptr<const DeviceOptions> options);
  static void setCurrent(const DeviceOptions& options) {
    setCurrent(std::make_shared<const DeviceOptions>(options));
  }
  static void resetCurrent();

 private:
  std::shared_ptr<const nlohmann::json> raw_;
};

}  // namespace platform
