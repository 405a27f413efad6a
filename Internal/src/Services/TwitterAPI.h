#pragma once
// Talks to Twitter through the Twitter accounts set up on the device: the platform asks the user
// for access, keeps the credentials and signs each request. Holds the main account, by which the
// tweet, the direct message and the friends list are sent.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/base/singleton.h"
#include "Platform/services/device_accounts.h"
#include "Services/TwitterUserData.h"

class TwitterAPI : public platform::Singleton<TwitterAPI> {
 public:
  TwitterAPI();

  // Asks for access and returns the device's Twitter accounts; an alert and an empty list when
  // none can be used.
  std::vector<std::shared_ptr<platform::Account>> getTwitterAccounts();
  // The account's identifier and Twitter user id become the main account's.
  void setMainAccount(const std::shared_ptr<platform::Account>& account);
  // Asks for access and makes the device's first account the main account; an alert when there
  // is no main account afterwards.
  void getAccountID();

  // Cuts a text longer than 100 UTF-16 units to its first 100 (99 where the 100th would split a
  // surrogate pair) plus "...", appends " #TAVRI" and sends it. The tweet's id, or nullopt.
  std::optional<std::string> tweet(const std::string& text, double latitude, double longitude);
  // Sends the tweet by the main account and waits for the reply (the run loop turns meanwhile);
  // a "TweetError" alert when it failed. The tweet's id exactly as Twitter gave it, or nullopt.
  std::optional<std::string> requestTweetSync(const std::string& text, double latitude,
                                              float longitude);
  // Sends `message` as a direct message to `user` by the device's first account; blocks until
  // the reply. False with a "TweetError" alert when it was not accepted.
  bool sentDirectMessage(const std::shared_ptr<TwitterUserData>& user, const std::string& message);
  // The people the device's first account follows: one page of at most 200, in reply order.
  // Blocks until the reply; a "TweetError" alert and an empty list when it failed.
  std::vector<std::shared_ptr<TwitterUserData>> getFriends();

  std::optional<std::string> accountID;
  std::optional<std::string> userID;
  std::shared_ptr<platform::AccountStore> accountStore;
  std::shared_ptr<platform::AccountType> accountType;

 private:
  struct Access {
    bool granted = false;
    std::vector<std::shared_ptr<platform::Account>> accounts;
  };
  // The device check and the access request with its wait; nullopt when Twitter is not set up
  // on the device (the alert was shown).
  std::optional<Access> requestAccess();
  static void alertNoAccount(bool granted);
};
