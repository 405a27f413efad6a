/*
 * Turns the service's command-line arguments into ServiceOptions in two stages: one pass copies
 * each flag's following argument into a field or a local, then checks run in a fixed order
 * (required flags, the TLS pair, the listen address, the tiles folder, the session lifetime, the
 * seed point). The first failing check sets `error` and returns nullopt. A flag given twice keeps
 * its last value.
 */
#include "options.h"

#include <filesystem>

#include "text_util.h"

namespace service {

const char* const kUsage =
    "usage: tavri-service --settings FILE --data DIR --listen 127.0.0.1:PORT "
    "[--tls-cert FILE --tls-key FILE] [--seed LAT,LNG] [--tiles DIR] [--session-lifetime SECONDS] "
    "[--clock-file FILE] [--client-address-header NAME]";

namespace {

// Decided from the text alone, with no name lookup: any host beginning "127." passes.
bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace

std::optional<ServiceOptions> ParseOptions(const std::vector<std::string>& args,
                                           std::string* error) {
  ServiceOptions o;
  std::string listen;
  std::optional<std::string> seed;
  std::string lifetime;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Each flag with a plain string value points `target` at its destination, so the shared check
    // below takes the next argument for all of them.
    std::string* target = nullptr;
    if (a == "--settings")
      target = &o.settingsPath;
    else if (a == "--data")
      target = &o.dataDir;
    else if (a == "--listen")
      target = &listen;
    else if (a == "--tls-cert")
      target = &o.tlsCert;
    else if (a == "--tls-key")
      target = &o.tlsKey;
    else if (a == "--tiles")
      target = &o.tilesDir;
    else if (a == "--session-lifetime")
      target = &lifetime;
    else if (a == "--clock-file")
      target = &o.clockFile;
    else if (a == "--client-address-header")
      target = &o.clientAddressHeader;
    else if (a == "--seed") {
      // --seed fills an optional rather than a string, so it takes its value here and skips the
      // shared step.
      if (i + 1 >= args.size()) {
        *error = "--seed needs a value";
        return std::nullopt;
      }
      seed = args[++i];
      continue;
    } else {
      *error = "unknown option " + a;
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      *error = a + " needs a value";
      return std::nullopt;
    }
    *target = args[++i];
  }
  if (o.settingsPath.empty() || o.dataDir.empty() || listen.empty()) {
    *error = "--settings, --data and --listen are required";
    return std::nullopt;
  }
  // Either both TLS files are given or neither is.
  if (o.tlsCert.empty() != o.tlsKey.empty()) {
    *error = "--tls-cert and --tls-key go together";
    return std::nullopt;
  }
  // The split is at the last colon, so "[::1]:8080" gives host "[::1]" and port "8080"; the
  // brackets are stripped next, leaving "::1".
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) {
    *error = "--listen takes HOST:PORT";
    return std::nullopt;
  }
  o.listenHost = listen.substr(0, colon);
  if (o.listenHost.size() >= 2 && o.listenHost.front() == '[' && o.listenHost.back() == ']') {
    o.listenHost = o.listenHost.substr(1, o.listenHost.size() - 2);
  }
  auto port = ParseInteger(listen.substr(colon + 1));
  // Port 0 passes this range check.
  if (!port || *port < 0 || *port > 65535) {
    *error = "--listen has no valid port";
    return std::nullopt;
  }
  o.listenPort = static_cast<int>(*port);
  // This runs after the brackets are stripped, so "[::1]" is tested as "::1".
  if (!IsLoopback(o.listenHost)) {
    *error = "--listen must name a loopback address (127.0.0.1, ::1 or localhost)";
    return std::nullopt;
  }
  // The tiles are read from the folder at each request: one that is not there would only be met
  // as every tile missing.
  if (std::error_code ec; !o.tilesDir.empty() && !std::filesystem::is_directory(o.tilesDir, ec)) {
    *error = "--tiles " + o.tilesDir + " is not a folder";
    return std::nullopt;
  }
  if (!lifetime.empty()) {
    auto v = ParseNumber(lifetime);
    // Written as !(v > 0), so zero, negatives and a NaN all fail.
    if (!v || !(*v > 0)) {
      *error = "--session-lifetime takes a positive number of seconds";
      return std::nullopt;
    }
    o.sessionLifetime = *v;
  }
  if (seed) {
    auto comma = seed->find(',');
    // Without a comma both halves are nullopt and the check below fails; "35.6,abc" fails on the
    // longitude.
    auto lat = comma == std::string::npos ? std::nullopt : ParseNumber(seed->substr(0, comma));
    auto lng = comma == std::string::npos ? std::nullopt : ParseNumber(seed->substr(comma + 1));
    if (!lat || !lng || *lat < -90 || *lat > 90 || *lng < -180 || *lng > 180) {
      *error = "--seed takes LAT,LNG in degrees";
      return std::nullopt;
    }
    o.seedLatitude = *lat;
    o.seedLongitude = *lng;
  }
  return o;
}

}  // namespace service
