/*
 * Maps the four sheet buttons onto invitation types through one table. The table gives both the
 * titles that are shown and the type for each pressed index. The process-wide instance presents
 * the sheet and receives its clicks.
 */
#include "Services/Inviter.h"

#include <nlohmann/json.hpp>

#include "Platform/foundation/localized_strings.h"
#include "Platform/services/invitations.h"
#include "Services/JSONHelper.h"

namespace {

// The sheet's buttons in order, with the invitation type of each.
struct InviteButton {
  const char* title;
  platform::InviteType type;
};
// The order here is the sheet's button order; the click handler indexes this table by the pressed
// index.
constexpr InviteButton kButtons[] = {
    {"Facebook", platform::InviteType::Facebook},
    {"Email", platform::InviteType::Email},
    {"SMS", platform::InviteType::SMS},
    {"LINE", platform::InviteType::Line},
};

}  // namespace

void Inviter::showInviteSheetInView(const std::shared_ptr<platform::View>& view) {
  const nlohmann::json info = {{"type", "link"}, {"title", platform::LocalizedString("Invite")}};
  // Presented through the instance, so the sheet's weak delegate points at the shared object that
  // lives for the process.
  Instance()->presentActionSheetFromView(view, info);
}

void Inviter::presentActionSheetFromView(const std::shared_ptr<platform::View>& view,
                                         const nlohmann::json& userInfo) {
  std::vector<std::string> titles;
  for (const InviteButton& b : kButtons) titles.push_back(b.title);
  // A missing or non-text "title" gives a sheet without a title.
  auto sheet = std::make_shared<platform::ActionSheet>(json_helper::Text(userInfo, "title"),
                                                       weak_from_this(), std::string("Cancel"),
                                                       std::nullopt, titles);
  sheet->setStyle(platform::ActionSheet::Style::BlackTranslucent);
  sheet->showInView(view);
}

void Inviter::clickedButtonAtIndex(platform::ActionSheet&, int buttonIndex) {
  // Cancel (index 4), any negative index and anything past the table are ignored.
  if (buttonIndex < 0 || buttonIndex >= int(std::size(kButtons))) return;
  platform::Invitations::Instance()->invite(kButtons[buttonIndex].type, nullptr);
}
