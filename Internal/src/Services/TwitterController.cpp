/*
 * Lets the user pick the Twitter account to tweet from, then tweets by it.
 * presentSelectAccountFromView fills arrayAccount from TwitterAPI and either sets the only account
 * as main at once or shows a sheet and turns the main run loop until clickedButtonAtIndex sets
 * isSelected. presentSelectAccountFromViewWithMessage runs that choice first, because the tweet
 * goes out by whatever main account the choice left set.
 */
#include "Services/TwitterController.h"

#include "Platform/base/run_loop.h"
#include "Platform/foundation/localized_strings.h"
#include "Services/TwitterAPI.h"

bool TwitterController::presentSelectAccountFromViewWithMessage(
    const std::shared_ptr<platform::View>& view, const std::string& message, double latitude,
    double longitude) {
  auto self = shared_from_this();  // alive through the waits
  presentSelectAccountFromView(view);
  // Without a usable account the user has been told why; a tweet would only fail with a second
  // alert.
  if (arrayAccount.empty()) return false;
  return TwitterAPI::Instance()->tweet(message, latitude, longitude).has_value();
}

void TwitterController::presentSelectAccountFromView(const std::shared_ptr<platform::View>& view) {
  auto self = shared_from_this();
  arrayAccount = TwitterAPI::Instance()->getTwitterAccounts();
  if (arrayAccount.empty()) return;
  if (arrayAccount.size() == 1) {
    TwitterAPI::Instance()->setMainAccount(arrayAccount.front());
    return;
  }
  auto sheet = std::make_shared<platform::ActionSheet>(
      platform::LocalizedString("Choose Twitter Account"), weak_from_this());
  for (const auto& account : arrayAccount) sheet->addButtonWithTitle(account->username());
  // Reset before showing, so a pick on an earlier sheet cannot end this wait at once.
  isSelected = false;
  sheet->showInView(view);
  // The wait also ends when the main loop is stopped; the sheet's pick is delivered while runFor
  // turns the loop.
  auto& loop = platform::RunLoop::main();
  while (!isSelected && !loop.stopped()) loop.runFor(0.125);
}

void TwitterController::clickedButtonAtIndex(platform::ActionSheet&, int buttonIndex) {
  isSelected = true;
  // An index outside arrayAccount, such as -1, still ends the wait but leaves the main account
  // unchanged.
  if (buttonIndex >= 0 && std::size_t(buttonIndex) < arrayAccount.size())
    TwitterAPI::Instance()->setMainAccount(arrayAccount[std::size_t(buttonIndex)]);
}
