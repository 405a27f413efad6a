#pragma once
// Editing the own profile: loads it from the service once, lets the user change the name, texts
// and face, saves it, and offers the account's deletion and linking.
#include <memory>

#include "Interface/Scene/SceneAccountSub.h"
#include "Services/NETAccount.h"
#include "Services/NETUserGet.h"

class FloatingPlaceholderTextView;

class SceneAccountEdit : public SceneAccountSub,
                         public NETAccountDelegate,
                         public NETUserGetDelegate {
 public:
  // The transition of the link row to the link screen.
  static constexpr const char* kSegueLink = "AccountEditToRegistration";

  std::weak_ptr<platform::TextField> textName;
  std::weak_ptr<FloatingPlaceholderTextView> textProfile;
  std::weak_ptr<platform::TextView> textArea;
  std::weak_ptr<URLImageView> imageFace;
  std::weak_ptr<platform::ScrollView> scrollView;
  bool gotUserData = false;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  void onAccept();
  void onAccountDelete();

  void donePost(std::shared_ptr<AccountResult> result) override;
  void failedPost() override;
  void doneGetUser(const std::shared_ptr<UserData>& user) override;
  void failedGetUser() override;
  void failedGetUserConnection() override;

 private:
  void buildLayout();
  void close();
};
