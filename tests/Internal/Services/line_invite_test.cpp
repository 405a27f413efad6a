/*
 * Checks two sharing paths on the SharingTest fixture. Line::shareText percent-encodes text into a
 * messenger URL and opens it through the URL opener, but only when the messenger is reported
 * installed. Each button of the Inviter action sheet logs one invitation of its type to the
 * invitations service, and Cancel logs none.
 */
#include "Services/Line.h"
#include "sharing_fixture.h"

using namespace sharing_test;
using nlohmann::json;

namespace {

using LineTest = SharingTest;
using InviterTest = SharingTest;

TEST_F(LineTest, TextIsPercentEncodedAndReachesTheMessengerIntact) {
  // Letters, digits and -._~ are kept as they are; every other byte, including space, newline,
  // each UTF-8 byte and &?=#+/%, becomes %XX with uppercase hex.
  struct Case {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"a b", "a%20b"},
      {"line1\nline2", "line1%0Aline2"},
      {"日本", "%E6%97%A5%E6%9C%AC"},
      {"a&b?c=d#e+f/g%h", "a%26b%3Fc%3Dd%23e%2Bf%2Fg%25h"},
      {"Az09-._~", "Az09-._~"},
      {"", ""},
  };
  ASSERT_TRUE(Line::isLineInstalled());
  for (const Case& c : cases) {
    EXPECT_TRUE(Line::shareText(c.text)) << c.text;
    // Reading only the last opened URL ties each check to the shareText call of its own case.
    const std::string url = platform::URLOpener::Instance()->openedURLs().back();
    EXPECT_EQ(url, "line://msg/text/" + c.encoded);
    EXPECT_EQ(platform::URL::percentDecode(url.substr(16)), c.text);
  }
}

TEST_F(LineTest, WithoutTheMessengerNothingOpens) {
  UseDevice("{}");
  EXPECT_FALSE(Line::isLineInstalled());
  EXPECT_FALSE(Line::shareText("hello"));
  EXPECT_TRUE(platform::URLOpener::Instance()->openedURLs().empty());
}

TEST_F(InviterTest, SheetButtonsInviteByTheirTypeAndCancelDoesNothing) {
  // Each pair is a button index and the type it must log; -1 marks Cancel at index 4, which must
  // log no invitation.
  const std::pair<int, int> cases[] = {{0, 1}, {1, 3}, {2, 4}, {3, 5}, {4, -1}};
  for (auto [index, type] : cases) {
    // Clearing the log before each case lets each press be judged on its own.
    platform::ServiceLog::Instance()->clear();
    Inviter::showInviteSheetInView(view_);
    auto sheet = platform::ActionSheet::topSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), platform::LocalizedString("Invite"));
    EXPECT_EQ(sheet->buttonTitles(),
              (std::vector<std::string>{"Facebook", "Email", "SMS", "LINE", "Cancel"}));
    EXPECT_EQ(sheet->cancelButtonIndex(), 4);
    EXPECT_EQ(sheet->style(), platform::ActionSheet::Style::BlackTranslucent);
    EXPECT_EQ(sheet->delegate(), Inviter::Instance());  // every sheet shares the singleton

    ASSERT_TRUE(sheet->press(index));
    auto calls = platform::ServiceLog::Instance()->calls("invitations");
    if (type < 0) {
      EXPECT_TRUE(calls.empty()) << index;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << index;
    auto args = json::parse(calls[0].args);
    EXPECT_EQ(args["type"], type) << index;
    EXPECT_TRUE(args["info"].is_null()) << index;
  }
}

}  // namespace
