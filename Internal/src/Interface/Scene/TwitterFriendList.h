#pragma once
// The people the device's Twitter account follows; a tap sends that friend a direct message.
#include <memory>

#include "Interface/Scene/FriendViewController.h"

class TwitterUserData;
namespace platform {
class Image;
}

class TwitterFriendList : public FriendViewController {
 public:
  // The fixed message every tap sends.
  static constexpr const char* kMessage = "ダイレクトメッセージ！！";

  void viewDidLoad() override;
  int numberOfRowsInSection(platform::TableView& tv, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tv, const platform::IndexPath& ip) override;
  void didSelectRowAtIndexPath(platform::TableView& tv, const platform::IndexPath& ip) override;

  // The friend's picture: fetched only over http or https, with the URL layer's time-out; null
  // when it cannot be had.
  static std::shared_ptr<platform::Image> FetchPicture(const std::string& url);

 private:
  std::shared_ptr<TwitterUserData> friendAt(const platform::IndexPath& ip) const;
};
