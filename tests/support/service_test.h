#pragma once
// A test suite that talks to one local service over TLS: the service starts once per suite, and
// every test gets a fresh application environment with the service's settings current, its test
// CA trusted and the real transport. Its manual clock starts at the real time and jumps from timer
// to timer, keeping the real pace only while a request is on the network (`env->clock()` moves it
// on). Alerts shown are kept in `shown`.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/base/run_loop.h"
#include "support/app_env.h"
#include "support/local_service.h"

namespace testing_support {

class LocalServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  template <typename Done>
  void waitFor(Done done) {
    ASSERT_TRUE(platform::RunLoop::main().runUntil(done, 30)) << "no answer in time";
  }

  static testsupport::LocalService* service;
  std::unique_ptr<AppEnv> env;
  std::vector<std::string> shown;
};

}  // namespace testing_support
