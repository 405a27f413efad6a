/*
 * Builds the profile editing screen on the shared account form, fills it from the service on its
 * first appearance and saves it back. viewDidLoad lays out the form and adds the link and delete
 * buttons. viewWillAppear puts the check item on the bar. On the first appearance only, it also
 * connects the form to the base and starts the user request with the busy overlay running.
 * doneGetUser or failedGetUser stop the overlay. The check item runs onAccept, which checks the
 * name, uploads a newly picked face and sends the form; donePost stores the data locally and
 * leaves, while failedPost stays.
 */
#include "Interface/Scene/SceneAccountEdit.h"

#include "Interface/View/FloatingPlaceholderTextView.h"
#include "Interface/View/URLImageView.h"
#include "Platform/base/weak.h"
#include "Platform/graphics/font.h"
#include "Platform/ui/button.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/navigation_item.h"
#include "Platform/ui/scroll_view.h"
#include "Services/AnalyticsWrapper.h"
#include "Services/DeleteAccountAlertView.h"
#include "Services/NETBase.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"

void SceneAccountEdit::viewDidLoad() {
  SceneAccountSub::viewDidLoad();
  buildLayout();
}

namespace {
constexpr double kButtonHeight = 40;
}  // namespace

void SceneAccountEdit::buildLayout() {
  auto profile = std::make_shared<FloatingPlaceholderTextView>(platform::Rect(0, 0, 10, 10));
  auto area = std::make_shared<platform::TextView>(platform::Rect(0, 0, 10, 10));
  // The extra room makes the scroll content 406 + 130 = 536 points high, which holds the two
  // buttons added below (they end at 496).
  Form form = BuildForm("AccountEditTitle", profile, area, 130);
  // The fields keep only weak references; they are locked again when the form is connected and
  // when the user data arrives.
  textName = form.name;
  textProfile = profile;
  textArea = area;
  imageFace = form.face;
  scrollView = form.scroll;
  // The face is round here as on creation.
  form.face->setCornerCircle(true);
  form.face->doLayout();

  const double w = view()->bounds().width();
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  // Captures by reference, so it may only be called while buildLayout runs; each call adds one
  // full-width bordered button to the scroll view.
  const auto button = [&](double y, const char* key, const char* id, platform::Color color,
                          std::function<void(SceneAccountEdit&)> action) {
    auto b = std::make_shared<platform::Button>(platform::Rect(16, y, w - 32, kButtonHeight));
    b->setTitle(NETBase::Localized(key));
    b->setTitleColor(color);
    b->setBackgroundColor(platform::Color::white());
    b->layer().cornerRadius = 4;
    b->layer().borderWidth = 1;
    b->layer().borderColor = platform::Color::rgb255(204, 204, 204);
    b->setAccessibilityIdentifier(id);
    // The delete button gets the selector name "onAccountDelete:" and any other id gets
    // "linkAccount"; the lambda does the actual work.
    b->addTarget(
        this, std::string(id) == "deleteAccount" ? "onAccountDelete:" : "linkAccount",
        [weak, action](platform::Control&) {
          // Through the weak pointer the button never keeps the screen alive; once the screen is
          // gone a tap does nothing.
          if (auto self = std::dynamic_pointer_cast<SceneAccountEdit>(weak.lock())) action(*self);
        },
        platform::ControlEventTouchUpInside);
    form.scroll->addSubview(b);
  };
  // Both buttons fit under the form on the first sight of the screen (504 points below the bar).
  button(form.bottom + 4, "AccountLink", "linkAccount", platform::Color::white(0.2),
         [](SceneAccountEdit& s) { s.performSegueWithIdentifier(kSegueLink); });
  // The second button sits 10 points under the first: 406 + 10 + 40 = 456, ending at 496.
  button(form.bottom + 10 + kButtonHeight, "AccountDelete", "deleteAccount",
         platform::Color::rgb255(233, 58, 54), &SceneAccountEdit::onAccountDelete);
}

void SceneAccountEdit::viewWillAppear(bool animated) {
  SceneAccountSub::viewWillAppear(animated);
  // Set on every appearance, replacing the item put there before.
  navigationItem()->setRightBarButtonItem(
      GlyphItem("fa-check", "onAccept:", "saveAccount",
                [](SceneAccountSub& s) { static_cast<SceneAccountEdit&>(s).onAccept(); }));

  // ConnectForm adds a tap recognizer each time it runs, so it too happens only on the first
  // appearance.
  if (gotUserData) return;
  ConnectForm(imageFace.lock(), scrollView.lock(), textName.lock(), textProfile.lock(),
              textArea.lock());
  auto request = std::make_shared<NETUserGet>();
  request->delegate = platform::SharedFrom(this);
  showIndicator();
  // Once only: a failed or slow load is not repeated by showing the screen again.
  gotUserData = true;
  // Without a stored user ID an empty one is sent.
  request->getUser(UserDataManager::Instance()->getUserID().value_or(""));
}

void SceneAccountEdit::viewDidAppear(bool animated) {
  setScreenName("SceneAccountEdit");
  SceneAccountSub::viewDidAppear(animated);
}

void SceneAccountEdit::doneGetUser(const std::shared_ptr<UserData>& user) {
  // A null user leaves the form as it is; the overlay stops either way.
  if (user) {
    if (auto name = textName.lock()) name->setText(user->name.value_or(""));
    if (auto profile = textProfile.lock()) profile->setText(user->description.value_or(""));
    if (auto area = textArea.lock()) area->setText(user->favorites_area.value_or(""));
    // Kept so that a save without a newly picked face sends these same URLs, since postImages
    // leaves them alone when no image was picked.
    imageURL = user->image;
    thumbURL = user->thumb;
    if (auto face = imageFace.lock()) face->setImageURLString(user->image);
  }
  hideIndicator();
}

void SceneAccountEdit::failedGetUser() {
  NETBase::ShowAlert("ERROR", NETBase::Localized("FailedGetUserMessage"));
  hideIndicator();
  // After the alert the screen is popped.
  close();
}

// A connection failure takes the same path: alert, overlay off, screen popped.
void SceneAccountEdit::failedGetUserConnection() { failedGetUser(); }

void SceneAccountEdit::onAccept() {
  // Returns before the overlay starts, so a refused name leaves nothing to stop.
  const auto name = NameOrAlert(textName.lock());
  if (!name) return;
  AnalyticsWrapper::sendEventWithCategory("Account", "onDone", *name);
  showIndicator();
  // The uploads finish before the request is built; on their failure the overlay has already been
  // stopped.
  if (!PostImagesOrAlert()) return;
  SendForm(/*create=*/false, *name, textProfile.lock(), textArea.lock(),
           platform::SharedFrom(this));
}

void SceneAccountEdit::donePost(std::shared_ptr<AccountResult>) {
  hideIndicator();
  auto name = textName.lock();
  // Only the name, the face URLs and the profile text go into the local data; the name is nullopt
  // when the field is gone.
  UserDataManager::Instance()->updateMyData(
      name ? std::optional<std::string>(name->text()) : std::nullopt, imageURL, thumbURL,
      TextOf(textProfile.lock()));
  close();
}

void SceneAccountEdit::failedPost() {
  NETBase::ShowAlert("Error", NETBase::Localized("ErrorEditAccount"));
  // The screen stays open; another tap on the check item sends again.
  hideIndicator();
}

void SceneAccountEdit::onAccountDelete() { DeleteAccountAlertView::Instance()->doAlert(); }

void SceneAccountEdit::close() {
  // Without a navigation controller nothing happens.
  if (auto nav = navigationController()) nav->popViewController(true);
}
