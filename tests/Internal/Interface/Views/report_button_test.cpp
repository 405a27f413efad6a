// The report button of a post row, on the manual clock with a transport that answers when told:
// the answer of a report belongs to the post it was sent for, whatever the row shows by then.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Interface/View/UIReportViolation.h"
#include "Platform/foundation/fake_transport.h"
#include "Services/PostData.h"
#include "Services/UIGrayActivityIndicator.h"
#include "support/app_env.h"

namespace {

std::shared_ptr<PostData> Post(const std::string& id) {
  auto p = std::make_shared<PostData>();
  p->dataID = std::make_shared<nlohmann::json>(id);
  return p;
}

TEST(ReportButton, TheAnswerMarksOnlyThePostItWasSentFor) {
  // The row is filled with another post (scrolled, reloaded) while the report is under way.
  struct Case {
    const char* name;
    bool succeeds;
  };
  for (const Case& c : {Case{"reported", true}, Case{"refused", false}}) {
    SCOPED_TRACE(c.name);
    testing_support::AppEnv env;
    auto transport = platform::FakeTransport::Install();
    auto button = UIReportViolation::initWithFrame(platform::Rect(0, 0, 40, 40));
    auto reported = Post("7"), other = Post("8");
    button->initWithPostData(reported);
    button->doReport();
    ASSERT_EQ(transport->pendingCount(), 1u);
    EXPECT_FALSE(button->activityView->isHidden());

    button->initWithPostData(other);
    EXPECT_TRUE(button->activityView->isHidden()) << "busy over a post not being reported";
    ASSERT_TRUE(transport->respond(
        0,
        platform::FakeReply::Text(c.succeeds ? 200 : 404,
                                  c.succeeds ? R"({"success": true})" : R"({"success": false})")));
    env.runFor(0.1);
    EXPECT_FALSE(button->isSelected()) << "the post shown was not reported";
    EXPECT_TRUE(button->activityView->isHidden());
  }
}

}  // namespace
