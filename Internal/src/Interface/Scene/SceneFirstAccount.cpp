/*
 * Builds the first-run account form, wires it through the SceneAccountSub helpers, and sends it as
 * a create request with this screen as the delegate. onAccept checks the name and posts the images
 * before SendForm. donePost stores the user's data, logs in synchronously, stores the session
 * token, records an analytics event, then either returns to where an account was offered or makes
 * home the root. failedPost hides the indicator, forgets a refused account id when there is no
 * session, and shows an alert.
 */
#include "Interface/Scene/SceneFirstAccount.h"

#include "Interface/Scene/AccountOffer.h"
#include "Interface/Scene/FirstRun.h"
#include "Interface/Scene/SceneSetting.h"
#include "Interface/View/FloatingPlaceholderTextView.h"
#include "Interface/View/URLImageView.h"
#include "Interface/View/WebBrowserInstant.h"
#include "Platform/base/run_loop.h"
#include "Platform/base/weak.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/text.h"
#include "Platform/services/analytics.h"
#include "Platform/ui/navigation_item.h"
#include "Platform/ui/scroll_view.h"
#include "Services/NETBase.h"
#include "Services/NETLogin.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"

namespace {
// Seconds the main run loop runs in onAccept right after showIndicator, so the indicator can be
// drawn before the form is checked and sent.
constexpr double kDrawSpin = 0.125;
}

void SceneFirstAccount::viewDidLoad() {
  SceneAccountSub::viewDidLoad();
  buildLayout();
  // The face is made round and laid out before ConnectForm receives it.
  if (auto face = imageFace.lock()) {
    face->setCornerCircle(true);
    face->doLayout();
  }
  ConnectForm(imageFace.lock(), scrollView.lock(), textName.lock(), textProfile.lock(),
              textArea.lock());
  showTermsNotice();
  navigationItem()->setLeftBarButtonItem(
      GlyphItem("fa-times", "viewControlDestroy", "closeAccount",
                [](SceneAccountSub& s) { s.viewControlDestroy(); }));
  setScreenName("SceneFirstAccount");
}

void SceneFirstAccount::buildLayout() {
  auto profile = std::make_shared<platform::TextView>(platform::Rect(0, 0, 10, 10));
  auto area = std::make_shared<FloatingPlaceholderTextView>(platform::Rect(0, 0, 10, 10));
  Form form = BuildForm("AccountCreateTitle", profile, area, 80);
  textName = form.name;
  textProfile = profile;
  textArea = area;
  imageFace = form.face;
  scrollView = form.scroll;

  // The notice sits 4 points below the form's bottom, inset 16 points on each side, so on a
  // 320-wide view it is 288 wide.
  auto notice = std::make_shared<platform::AttributedLabel>(
      platform::Rect(16, form.bottom + 4, view()->bounds().width() - 32, 40));
  notice->setFont(platform::Font::systemFont(12));
  notice->setTextColor(platform::Color::white(0.35));
  notice->setNumberOfLines(0);
  notice->setDetectsLinks(false);
  notice->setAccessibilityIdentifier("labelNotify");
  form.scroll->addSubview(notice);
  labelNotify = notice;

  auto done = platform::BarButtonItem::withSystemItem(platform::BarButtonItem::SystemItem::Done);
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  done->setTarget(this, "onAccept:", [weak](platform::BarButtonItem&) {
    if (auto self = std::dynamic_pointer_cast<SceneFirstAccount>(weak.lock())) self->onAccept();
  });
  done->setAccessibilityIdentifier("doneAccount");
  navigationItem()->setRightBarButtonItem(done);
  buttonDone = done;
}

void SceneFirstAccount::showTermsNotice() {
  auto label = labelNotify.lock();
  if (!label) return;
  const std::string text = NETBase::Localized("AgreeNotify");
  const std::string link = NETBase::Localized("AgreeNotifyLink");
  label->setDelegate(platform::SharedFrom(this));
  label->setText(text);
  // If the link text is empty or not found in the notice, the notice stays without a link.
  const auto at = link.empty() ? std::string::npos : text.find(link);
  if (at != std::string::npos) {
    // The range is counted in UTF-16 units, so the byte offset from find is converted. A prefix of
    // multibyte characters counts fewer units than bytes.
    label->addLinkToURL(SceneSetting::WebPageURL("/rule"),
                        {platform::Utf16Length(text.substr(0, at)), platform::Utf16Length(link)});
  }
}

void SceneFirstAccount::didSelectLinkWithURL(platform::AttributedLabel&, const std::string& url) {
  initWithURLInstant(url, shared_from_this());
}

void SceneFirstAccount::onAccept() {
  showIndicator();
  platform::RunLoop::main().runFor(kDrawSpin);
  const auto name = NameOrAlert(textName.lock());
  if (!name) {
    hideIndicator();
    return;
  }
  if (!PostImagesOrAlert()) return;
  // create=true; this screen, as the delegate, receives donePost or failedPost.
  SendForm(/*create=*/true, *name, textProfile.lock(), textArea.lock(), platform::SharedFrom(this));
}

void SceneFirstAccount::failedPost() {
  hideIndicator();
  // The service may have made the account even though its reply never came (a lost connection,
  // or the application ended before it stored the reply); the password it was made with is gone,
  // so that id would be refused at every later try. The next try gets a new id.
  auto manager = UserDataManager::Instance();
  if (!manager->hasSession()) manager->forgetRefusedAccount();
  NETBase::ShowAlert("Error", NETBase::Localized("ErrorAddAccount"));
}

void SceneFirstAccount::donePost(std::shared_ptr<AccountResult> result) {
  auto manager = UserDataManager::Instance();
  auto name = textName.lock();
  if (result) {
    // With a null result nothing is stored, but the login still runs.
    manager->updateMyData(name ? std::optional<std::string>(name->text()) : std::nullopt, imageURL,
                          thumbURL, TextOf(textProfile.lock()), TextOf(textArea.lock()), *result);
  }
  auto login = std::make_shared<NETLogin>()->doLoginSync();
  hideIndicator();
  if (!login) return;  // the login has said why; the account stays created and stored
  manager->refreshSessionToken(*login);
  // keep holds a strong reference to the screen until the method returns, across
  // viewControlDestroy and MakeHomeRoot.
  auto keep = shared_from_this();
  if (auto tracker = platform::Analytics::Instance()->defaultTracker())
    tracker->sendEvent("Account", "createAccount", std::string("doneCreate"), 1);
  if (AccountOffer::ReturnFrom(*this)) return;  // back where the person asked for an account
  viewControlDestroy();
  FirstRun::MakeHomeRoot(*this, true);
}
