#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/foundation/paths.h"
#include "Platform/foundation/settings.h"
#include "Services/AppEnvironment.h"
#include "support/app_env.h"

using testing_support::AppEnv;

namespace {

// The API carries the user's id and signed requests: only https is accepted at start.
TEST(AppEnvironment, ApiBaseUrlMustBeHttps) {
  AppEnv env;
  const std::string file = env.home() + "/settings.json";
  struct Case {
    std::string url;
    bool accepted;
  };
  for (const Case& c :
       {Case{"http://api.tavri.test", false}, Case{"HTTP://api.tavri.test", false},
        Case{"api.tavri.test", false}, Case{"ftp://api.tavri.test", false},
        Case{"https://api.tavri.test", true}, Case{"HTTPS://api.tavri.test", true}}) {
    {
      std::ofstream(file) << R"({"api_base_url": ")" << c.url
                          << R"(", "storage": {"bucket": "b.tavri.test"}})";
    }
    platform::Settings::resetCurrent();
    AppEnvironmentOptions options;
    options.home = env.home();
    options.settingsFile = file;
    std::string error;
    EXPECT_EQ(AppEnvironment::configure(options, &error), c.accepted) << c.url;
    if (!c.accepted) {
      EXPECT_NE(error.find("\"api_base_url\" must be an https:// URL"), std::string::npos) << error;
      EXPECT_NE(platform::Settings::current()->get(platform::setting::kApiBaseUrl), c.url);
    }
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

}  // namespace
