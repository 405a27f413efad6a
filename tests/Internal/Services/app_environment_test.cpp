#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Platform/base/log.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/settings.h"
#include "Services/AppEnvironment.h"
#include "support/app_env.h"

using testing_support::AppEnv;

namespace {

// Configures a fresh application environment on `env`'s home with the settings `text`; the error
// when it is refused.
bool ConfigureWithSettings(AppEnv& env, const std::string& text, std::string* error,
                           const std::string& home = "/home") {
  const std::string file = env.home() + "/settings.json";
  { std::ofstream(file) << text; }
  platform::Settings::resetCurrent();
  AppEnvironmentOptions options;
  options.home = env.home() + home;
  options.settingsFile = file;
  return AppEnvironment::configure(options, error);
}

// The API carries the user's id and signed requests: only https is accepted at start.
TEST(AppEnvironment, ApiBaseUrlMustBeHttps) {
  AppEnv env;
  struct Case {
    std::string url;
    bool accepted;
  };
  for (const Case& c :
       {Case{"http://api.tavri.test", false}, Case{"HTTP://api.tavri.test", false},
        Case{"api.tavri.test", false}, Case{"ftp://api.tavri.test", false},
        Case{"https://api.tavri.test", true}, Case{"HTTPS://api.tavri.test", true}}) {
    std::string error;
    EXPECT_EQ(
        ConfigureWithSettings(
            env, R"({"api_base_url": ")" + c.url + R"(", "storage": {"bucket": "b.tavri.test"}})",
            &error, ""),
        c.accepted)
        << c.url;
    if (!c.accepted) {
      EXPECT_NE(error.find("\"api_base_url\" must be an https:// URL"), std::string::npos) << error;
      EXPECT_NE(platform::Settings::current()->get(platform::setting::kApiBaseUrl), c.url);
    }
  }
}

// The authorities every https request is verified against: a "ca_file" that is not there (or is
// a folder) is named at start, not met later as secure connections that cannot be made.
TEST(AppEnvironment, CaFileMustBeAFileThatIsThere) {
  AppEnv env;
  const std::string pem = env.home() + "/ca.pem";
  { std::ofstream(pem) << "-----BEGIN CERTIFICATE-----\n"; }
  struct Case {
    std::string ca;
    const char* said;  // nullptr: accepted
  };
  for (const Case& c : {Case{env.home() + "/missing.pem", "does not exist"},
                        Case{env.home(), "is not a file"}, Case{pem, nullptr}, Case{"", nullptr}}) {
    std::string error;
    EXPECT_EQ(ConfigureWithSettings(env, nlohmann::json{{"ca_file", c.ca}}.dump(), &error),
              c.said == nullptr)
        << c.ca << ": " << error;
    if (c.said) {
      EXPECT_NE(error.find("\"ca_file\" " + c.ca + " " + c.said), std::string::npos) << error;
    } else {
      EXPECT_EQ(platform::Settings::current()->get(platform::setting::kCaFile), c.ca);
    }
  }
  platform::SetLogDestination(std::nullopt, true);
}

// The map's tile source: a tile package that is not there, or a template that no tile can be
// fetched by, is named at start, not met later as a map without tiles.
TEST(AppEnvironment, TheTileSourceMustBeUsable) {
  AppEnv env;
  const std::string package = env.home() + "/region.mbtiles";
  { std::ofstream(package) << "tiles"; }
  struct Case {
    nlohmann::json map;
    const char* said;  // nullptr: accepted
  };
  const Case cases[] = {
      {{{"mbtiles", env.home() + "/missing.mbtiles"}}, "\"map.mbtiles\" "},
      {{{"mbtiles", env.home()}}, "is not a file"},
      {{{"tile_url", "ftp://tiles.test/{z}/{x}/{y}.png"}}, "\"map.tile_url\" \"ftp://"},
      {{{"tile_url", "https://tiles.test/{z}/{x}.png"}}, "with {z}, {x} and {y}"},
      {{{"mbtiles", package}}, nullptr},
      {{{"tile_url", "https://tiles.test/{z}/{x}/{y}.png"}}, nullptr},
      {{{"tile_url", ""}, {"attribution", "x"}}, nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ConfigureWithSettings(env, nlohmann::json{{"map", c.map}}.dump(), &error),
              c.said == nullptr)
        << c.map.dump() << ": " << error;
    if (c.said) {
      EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
  }
  platform::SetLogDestination(std::nullopt, true);
}

// A key nothing reads (most often a misspelt one, whose setting then keeps the development
// default) is named on standard error; the file's own notes ("_...") and every read key are not.
TEST(AppEnvironment, SettingsKeysNothingReadsAreNamed) {
  AppEnv env;
  std::string error;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(
      ConfigureWithSettings(env, R"({"_comment": "notes", "api_base_ur": "https://api.tavri.test",
      "ca_file": "", "hosts": {"a.test": "127.0.0.1:1"}, "web_base_url": "https://w.tavri.test",
      "storage": {"bucket": "b.tavri.test", "secretkey": "s"},
      "map": {"tile_url": "https://t.test/{z}/{x}/{y}.png", "atribution": "x", "cache_bytes": 1}})",
                            &error))
      << error;
  const std::string said = testing::internal::GetCapturedStderr();
  for (const char* unread : {"\"api_base_ur\"", "\"storage.secretkey\"", "\"map.atribution\""})
    EXPECT_NE(said.find(std::string(unread) + " is not a setting"), std::string::npos) << said;
  for (const char* read : {"_comment", "ca_file", "hosts", "web_base_url", "bucket", "tile_url",
                           "cache_bytes", "a.test"})
    EXPECT_EQ(said.find(read), std::string::npos) << read << " in " << said;
  platform::SetLogDestination(std::nullopt, true);
}

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}
void Restore(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

// Device options that name no languages (or none given) take the desktop's locale, as a phone
// follows its settings; languages named in the options stay theirs.
TEST(AppEnvironment, WithoutLanguagesOfItsOwnTheDeviceSpeaksTheDesktopsLanguage) {
  struct Case {
    const char* deviceText;  // null: no device file
    const char* preferred;
  };
  const Case cases[] = {
      {nullptr, "ja"},
      {R"({"microphone": {"kind": "silence"}})", "ja"},
      {R"({"preferred_languages": ["en"]})", "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceText ? c.deviceText : "no device file");
    AppEnv env;
    const std::optional<std::string> lcAll = Env("LC_ALL"), lang = Env("LANG");
    setenv("LC_ALL", "", 1);
    setenv("LANG", "ja_JP.UTF-8", 1);
    AppEnvironmentOptions options;
    options.home = env.home() + "/home";
    if (c.deviceText) {
      options.deviceFile = env.home() + "/device.json";
      std::ofstream(*options.deviceFile) << c.deviceText;
    }
    std::string error;
    const bool ok = AppEnvironment::configure(options, &error);
    Restore("LC_ALL", lcAll);
    Restore("LANG", lang);
    platform::SetLogDestination(std::nullopt, true);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(platform::DeviceOptions::current()->preferredLanguage(), c.preferred);
  }
}

// A home named relative to the working folder is used as a full path (file URLs need one).
TEST(AppEnvironment, RelativeHomeIsMadeAbsolute) {
  AppEnv env;
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(env.home());
  AppEnvironmentOptions options;
  options.home = "relative/../home";
  std::string error;
  const bool ok = AppEnvironment::configure(options, &error);
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(platform::Paths::current()->home(), env.home() + "/home");
  EXPECT_TRUE(std::filesystem::is_directory(env.home() + "/home/Documents"));
}

// The console lines go to the application's log; on standard error only when asked to be verbose.
TEST(AppEnvironment, ConsoleLinesGoToTheLogAndToStandardErrorOnlyWhenVerbose) {
  for (bool verbose : {false, true}) {
    AppEnv env;
    AppEnvironmentOptions options;
    options.home = env.home() + "/home";
    options.verbose = verbose;
    std::string error;
    ::testing::internal::CaptureStderr();
    const bool ok = AppEnvironment::configure(options, &error);
    platform::Log("queryString  a=1");
    const std::string printed = ::testing::internal::GetCapturedStderr();
    platform::SetLogDestination(std::nullopt, true);
    ASSERT_TRUE(ok) << error;
    const std::string file = env.home() + "/home/Library/Logs/console.log";
    std::ostringstream logged;
    logged << std::ifstream(file).rdbuf();
    EXPECT_EQ(logged.str(), "queryString  a=1\n") << verbose;
    EXPECT_EQ(printed.find("queryString") != std::string::npos, verbose);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the log may hold what the user did";
  }
}

}  // namespace
