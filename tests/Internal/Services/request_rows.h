#pragma once
// Tables of requests and what each one must put on the wire, for the request classes' tests.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/api_env.h"

struct RequestRow {
  const char* what;
  std::function<void()> send;
  const char* method;
  const char* pathAndQuery;
  nlohmann::json body;  // null: no body
};

// Sends each row's request and checks its method, URL, time-out, signature and JSON body.
inline void ExpectRequestRows(testing_support::ApiEnv& env, const std::vector<RequestRow>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::size_t before = env.requests().size();
    row.send();
    auto sent = env.requests();
    ASSERT_EQ(sent.size(), before + 1);
    const auto& request = sent.back();
    EXPECT_EQ(request.method, row.method);
    EXPECT_EQ(request.url, std::string(testing_support::ApiEnv::kBaseURL) + row.pathAndQuery);
    EXPECT_EQ(request.timeoutInterval, 30.0);
    EXPECT_TRUE(request.valueForHTTPHeaderField("X-NCMB-Signature"));
    if (row.body.is_null()) {
      EXPECT_TRUE(request.body.empty());
    } else {
      EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"), "application/json");
      EXPECT_EQ(nlohmann::json::parse(testing_support::ApiEnv::BodyOf(request)), row.body);
    }
  }
}

// Ends the requests left unanswered: a pending connection keeps its request alive.
inline void EndPending(testing_support::ApiEnv& env) {
  while (env.transport->respond(platform::FakeReply::Failure(platform::kURLErrorCancelled))) {
  }
  env.loop.runFor(1);
}
