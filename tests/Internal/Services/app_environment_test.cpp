#include <gtest/gtest.h>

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

}  // namespace
