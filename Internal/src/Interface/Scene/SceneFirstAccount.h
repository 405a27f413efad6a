#pragma once
// Creating the account during the first run: a name, a profile text, a favourite area and a face.
// The account is created on the service, logged in, and the home screen becomes the root.
#include <memory>

#include "Interface/Scene/SceneAccountSub.h"
#include "Platform/ui/readymade_attributed_label.h"
#include "Services/NETAccount.h"

class FloatingPlaceholderTextView;

class SceneFirstAccount : public SceneAccountSub,
                          public NETAccountDelegate,
                          public platform::AttributedLabelDelegate {
 public:
  std::weak_ptr<platform::TextField> textName;
  std::weak_ptr<platform::TextView> textProfile;
  std::weak_ptr<FloatingPlaceholderTextView> textArea;
  std::weak_ptr<platform::BarButtonItem> buttonDone;
  std::weak_ptr<URLImageView> imageFace;
  std::weak_ptr<platform::ScrollView> scrollView;
  std::weak_ptr<platform::AttributedLabel> labelNotify;

  void viewDidLoad() override;
  void onAccept();
  void donePost(std::shared_ptr<AccountResult> result) override;
  void failedPost() override;
  void didSelectLinkWithURL(platform::AttributedLabel& label, const std::string& url) override;

 private:
  void buildLayout();
  void showTermsNotice();
  // Outlets and their views, owned here as the storyboard's view tree would own them.
  std::shared_ptr<platform::View> keep_;
};
