#pragma once
// The people the device's Twitter account follows; a tap sends that friend a direct message.
#include <memory>
#include <vector>

#include "Interface/Scene/FriendViewController.h"

class TwitterUserData;
namespace platform {
class ImageView;
}

class TwitterFriendList : public FriendViewController {
 public:
  // The fixed message every tap sends.
  static constexpr const char* kMessage = "ダイレクトメッセージ！！";

  ~TwitterFriendList() override;
  void viewDidLoad() override;
  int numberOfRowsInSection(platform::TableView& tv, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tv, const platform::IndexPath& ip) override;
  void didSelectRowAtIndexPath(platform::TableView& tv, const platform::IndexPath& ip) override;

 private:
  std::shared_ptr<TwitterUserData> friendAt(const platform::IndexPath& ip) const;

  // The rows' picture views that have asked the image loader for a picture; their loads end
  // with the list.
  std::vector<std::weak_ptr<platform::ImageView>> pictureViews_;
};
