#include "Services/AppEnvironment.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "Platform/base/log.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"
#include "Platform/location/location_manager.h"
#include "Platform/location/map_tiles.h"
#include "Platform/media/audio_device_options.h"
#include "Platform/media/audio_session.h"
#include "Platform/services/camera.h"
#include "Platform/services/mobile_backend.h"
#include "Platform/services/service_log.h"

namespace {

// Why the settings' tile source cannot be used ("" when it can, or when none is set).
std::string MapTilesError(const platform::Settings& settings) {
  if (const std::string file = settings.get("map.mbtiles"); !file.empty()) {
    const std::string path = platform::ExpandHome(file);
    if (!platform::FileExists(path)) return "\"map.mbtiles\" " + file + " does not exist";
    if (!platform::IsRegularFile(path)) return "\"map.mbtiles\" " + file + " is not a file";
    if (::access(path.c_str(), R_OK) != 0) return "\"map.mbtiles\" " + file + " cannot be read";
  }
  if (const std::string url = settings.get("map.tile_url"); !url.empty()) {
    std::string why;
    if (!platform::URLTileSource::make(url, nullptr, &why))
      return "\"map.tile_url\" \"" + url + "\": " + why;
  }
  return "";
}

// The keys of a settings file that nothing reads: a misspelt one leaves its setting at the
// development default, so each is named on standard error. (Keys starting with "_" are the file's
// own notes.)
std::vector<std::string> UnreadKeys(const platform::Settings& settings) {
  const platform::Settings plain;
  const nlohmann::json& defaults = plain.document();
  const nlohmann::json& doc = settings.document();
  std::vector<std::string> unread;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& key = it.key();
    if (key.rfind('_', 0) == 0) continue;
    if (key == "map" && it->is_object()) {
      for (auto m = it->begin(); m != it->end(); ++m)
        if (m.key() != "tile_url" && m.key() != "mbtiles" && m.key() != "attribution" &&
            m.key() != "cache_bytes" && m.key().rfind('_', 0) != 0)
          unread.push_back("map." + m.key());
    } else if (key == "storage" && it->is_object()) {
      for (auto m = it->begin(); m != it->end(); ++m)
        if (!defaults.at("storage").contains(m.key()) && m.key().rfind('_', 0) != 0)
          unread.push_back("storage." + m.key());
    } else if (!defaults.contains(key) && key != "map") {
      unread.push_back(key);
    }
  }
  return unread;
}

}  // namespace

namespace AppEnvironment {

bool configure(const AppEnvironmentOptions& options, std::string* error) {
  if (options.settingsFile) {
    std::string why;
    auto settings = platform::Settings::load(*options.settingsFile, &why);
    if (!settings) {
      *error = why;  // names the file
      return false;
    }
    // Every API request carries the user's id and a signature: it goes over https only.
    // (Public media URLs are plain http by design and are not checked here.)
    const std::string api = settings->get(platform::setting::kApiBaseUrl);
    std::string scheme = api.substr(0, api.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (api.find("://") == std::string::npos || scheme != "https") {
      *error = "settings " + *options.settingsFile +
               ": \"api_base_url\" must be an https:// URL, not \"" + api + "\"";
      return false;
    }
    // Every https request is verified against the authorities of "ca_file": one that cannot be
    // read would fail each of them later as a secure connection that cannot be made.
    const std::string ca = settings->get(platform::setting::kCaFile);
    if (!ca.empty() && (!platform::IsRegularFile(ca) || ::access(ca.c_str(), R_OK) != 0)) {
      *error = "settings " + *options.settingsFile + ": \"ca_file\" " + ca +
               (!platform::FileExists(ca)      ? " does not exist"
                : !platform::IsRegularFile(ca) ? " is not a file"
                                               : " cannot be read");
      return false;
    }
    // The map's tile source: a package that cannot be read, or a template the tiles cannot be
    // fetched by, would be met later as a map without tiles and a line in the log.
    if (std::string why = MapTilesError(*settings); !why.empty()) {
      *error = "settings " + *options.settingsFile + ": " + why;
      return false;
    }
    for (const std::string& key : UnreadKeys(*settings))
      std::fprintf(stderr, "tavri: settings %s: \"%s\" is not a setting; it is left alone\n",
                   options.settingsFile->c_str(), key.c_str());
    platform::Settings::setCurrent(*settings);
  }
  if (options.deviceFile) {
    std::string why;
    auto device = platform::DeviceOptions::load(*options.deviceFile, &why);
    if (!device) {
      *error = why;  // names the file
      return false;
    }
    if (!platform::AudioDeviceOptionsFrom(*device, &why)) {
      *error = "device options " + *options.deviceFile + ": " + why;
      return false;
    }
    platform::DeviceOptions::setCurrent(*device);
  }
  // Options that name no languages take the desktop's, as a phone follows its settings.
  if (!options.deviceFile ||
      !platform::DeviceOptions::current()->raw().contains("preferred_languages")) {
    platform::DeviceOptions device = *platform::DeviceOptions::current();
    device.preferredLanguages =
        platform::DeviceOptions::languagesOfLocale(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                                   std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    platform::DeviceOptions::setCurrent(device);
  }
  // The home is kept absolute: file URLs made from it (recordings, voices) need a full path.
  std::string home = options.home.value_or(platform::Paths::defaultHome());
  if (!options.home && home.empty()) {
    *error = "no home folder: HOME is not set and the user has none; give one with --home DIR";
    return false;
  }
  std::error_code ec;
  if (auto absolute = std::filesystem::absolute(home, ec); !ec) home = absolute.lexically_normal();
  platform::Paths::setCurrentHome(home);
  std::string why;
  if (!platform::Paths::current()->prepare(&why)) {
    *error = "home folder " + platform::Paths::current()->home() + ": " + why;
    return false;
  }
  platform::ServiceLog::Instance()->setFile(platform::Paths::current()->logs() + "/services.jsonl");
  if (!platform::SetLogDestination(platform::Paths::current()->logs() + "/console.log",
                                   options.verbose, &why)) {
    *error = "console log " + why;
    return false;
  }
  applyCurrent();
  return true;
}

void applyCurrent() {
  auto settings = platform::Settings::current();
  auto device = platform::DeviceOptions::current();

  platform::URLLoadingConfig url = platform::GetURLLoadingConfig();
  url.caFile = settings->get(platform::setting::kCaFile);
  url.hostMap = settings->hosts();
  platform::SetURLLoadingConfig(url);

  platform::DeviceLocationConfig location;
  switch (device->location.mode) {
    case platform::LocationOptions::Mode::Disabled:
      location.servicesEnabled = false;
      break;
    case platform::LocationOptions::Mode::None:
      break;
    case platform::LocationOptions::Mode::Fix:
      location.fix = platform::Coordinate{device->location.latitude, device->location.longitude};
      break;
  }
  platform::LocationManager::setDeviceConfig(location);

  std::string why;
  if (auto audio = platform::AudioDeviceOptionsFrom(*device, &why)) {
    platform::AudioSession::sharedInstance()->setDeviceOptions(*audio);
  } else {
    platform::Log("device options: " + why);
  }

  platform::MobileBackend::Instance()->setFacebookAppId(
      settings->get(platform::setting::kFacebookAppId));
}

}  // namespace AppEnvironment
