/*
 * Builds and fills the post cell. initControl creates the banner, face, name, date, player and
 * three corner buttons once and switches them to constraints. updateConstraints then installs the
 * visual-format layout once, and layoutSubviews fits the name before the date by hand. setPostData
 * runs initControl and initGesture first, so a cell made by any constructor works, then fills the
 * subviews from the post. The buttons reach the list through the weak delegate, and delete passes
 * on the post it asked about.
 */
#include "Interface/View/UIPostDataFirstCell.h"

#include <map>

#include "Interface/Scene/ScenePostDetail.h"
#include "Interface/View/MediaFocusManager.h"
#include "Interface/View/UIDateLabel.h"
#include "Interface/View/UIReportViolation.h"
#include "Interface/View/UIUserFaceView.h"
#include "Interface/View/UIUserNameLabel.h"
#include "Interface/View/URLImageView.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/navigation_controller.h"
#include "Services/AppDelegate.h"
#include "Services/CustomAlertView.h"
#include "Services/JSONHelper.h"
#include "Services/PostData.h"
#include "Services/UserDataManager.h"
#include "Voice/MiniVoicePlayerArray.h"

namespace {

const platform::Color kGrey = platform::Color::rgb255(194, 194, 194);
const platform::Color kLightGrey = platform::Color::rgb255(215, 215, 215);

// A 32-point square icon button, hidden until the list shows it.
std::shared_ptr<platform::Button> SquareButton(const std::string& glyph) {
  auto b = std::make_shared<platform::Button>(
      platform::Rect(0, 0, UIPostDataFirstCell::kButtonSize, UIPostDataFirstCell::kButtonSize));
  b->setTitleColor(kGrey, platform::ControlStateNormal);
  b->setBackgroundColor(kLightGrey);
  b->setContentMode(platform::ContentMode::Center);
  b->titleLabel()->setFont(platform::Font::iconFont(20));
  b->setTitle(platform::IconGlyph(glyph), platform::ControlStateNormal);
  b->setHidden(true);
  return b;
}

// Text length in characters as the phone counts them (UTF-16 units).
std::size_t Units(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    // Continuation bytes (10xxxxxx) add nothing, and a lead byte of 0xF0 or more counts as two
    // units. "aé" (bytes 61 C3 A9) gives 2; one four-byte character also gives 2.
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

std::string IdText(const std::shared_ptr<nlohmann::json>& id) {
  // No id, or an id json_helper::Text gives nothing for, reads as empty text.
  return id ? json_helper::Text(*id).value_or("") : "";
}

}  // namespace

UIPostDataFirstCell::UIPostDataFirstCell() = default;
UIPostDataFirstCell::UIPostDataFirstCell(const platform::Rect& frame)
    : platform::TableViewCell(frame) {}
UIPostDataFirstCell::UIPostDataFirstCell(Style style, std::string reuseIdentifier)
    : platform::TableViewCell(style, std::move(reuseIdentifier)) {}

// Removes the constraints that updateConstraints added.
UIPostDataFirstCell::~UIPostDataFirstCell() { removeConstraints(); }

std::shared_ptr<UIPostDataFirstCell> UIPostDataFirstCell::initWithStyle(
    Style style, const std::string& reuseIdentifier) {
  auto cell = std::make_shared<UIPostDataFirstCell>(style, reuseIdentifier);
  cell->initControl();
  return cell;
}

std::shared_ptr<UIPostDataFirstCell> UIPostDataFirstCell::initWithFrame(
    const platform::Rect& frame) {
  auto cell = std::make_shared<UIPostDataFirstCell>(frame);
  cell->initControl();
  return cell;
}

void UIPostDataFirstCell::initControl() {
  // The face view exists only after a first run, so later calls return at once.
  if (imageFace) return;
  setBackgroundColor(platform::Color::white());
  auto content = contentView();
  // Name and date take the window's tint, or Color::white(0.2) when there is no window yet.
  const auto tint = AppDelegate::shared() && AppDelegate::shared()->window
                        ? AppDelegate::shared()->window->tintColor()
                        : platform::Color::white(0.2);

  imageBG = std::make_shared<URLImageView>(platform::Rect(0, 0, bounds().size.width, kPhotoHeight));
  imageBG->setClipsToBounds(true);
  imageBG->setContentMode(platform::ContentMode::ScaleAspectFill);
  // The banner follows the row's width (rows are made before the table gives them theirs).
  imageBG->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
  imageBG->setAccessibilityIdentifier("cell.photo");
  content->addSubview(imageBG);

  imageFace = std::make_shared<UIUserFaceView>(platform::Rect(0, 0, kFaceSize, kFaceSize));
  imageFace->setContentMode(platform::ContentMode::ScaleAspectFit);
  imageFace->setCornerCircle(true);
  imageFace->doLayout();
  imageFace->setAccessibilityIdentifier("cell.face");
  content->addSubview(imageFace);

  labelName = std::make_shared<UIUserNameLabel>();
  labelName->setTextColor(tint);
  labelName->setFont(platform::Font::systemFont(14));
  labelName->setAccessibilityIdentifier("cell.name");
  content->addSubview(labelName);

  player = MiniVoicePlayerArray::makeFromXIB();
  player->setAccessibilityIdentifier("cell.player");
  content->addSubview(player);

  labelDate = std::make_shared<UIDateLabel>();
  labelDate->setTextColor(tint);
  labelDate->setFont(platform::Font::systemFont(11));
  labelDate->setAccessibilityIdentifier("cell.date");
  content->addSubview(labelDate);

  buttonDelete = SquareButton("fa-times");
  buttonDelete->setAccessibilityIdentifier("cell.delete");
  buttonDelete->addTarget(
      this, "onDelete",
      platform::ActionFor<platform::Control>(
          this, [](UIPostDataFirstCell& self, platform::Control&) { self.onDelete(); }),
      platform::ControlEventTouchUpInside);

  buttonViolation =
      UIReportViolation::initWithFrame(platform::Rect(0, 0, kButtonSize, kButtonSize));
  buttonViolation->setBackgroundColor(kLightGrey);
  buttonViolation->setHidden(true);
  buttonViolation->setAccessibilityIdentifier("cell.report");

  buttonShare = SquareButton("fa-share");
  buttonShare->setAccessibilityIdentifier("cell.share");
  buttonShare->addTarget(
      this, "onShare",
      platform::ActionFor<platform::Control>(
          this, [](UIPostDataFirstCell& self, platform::Control&) { self.onShare(); }),
      platform::ControlEventTouchUpInside);

  content->addSubview(buttonDelete);
  content->addSubview(buttonShare);
  content->addSubview(buttonViolation);

  // The content view too: its height is what the constraints give (a measuring cell reads it).
  for (const std::shared_ptr<platform::View>& v :
       {content, std::static_pointer_cast<platform::View>(labelName),
        std::static_pointer_cast<platform::View>(player),
        std::static_pointer_cast<platform::View>(labelDate),
        std::static_pointer_cast<platform::View>(imageFace),
        std::static_pointer_cast<platform::View>(buttonDelete),
        std::static_pointer_cast<platform::View>(buttonShare),
        std::static_pointer_cast<platform::View>(buttonViolation)}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  // Asks for a constraint pass, where updateConstraints installs the layout.
  setNeedsUpdateConstraints();
}

void UIPostDataFirstCell::updateConstraints() {
  platform::TableViewCell::updateConstraints();
  // Installed once per cell. The face check keeps a cell without subviews from building
  // constraints on null views.
  if (didSetupConstraints || !imageFace) return;
  const std::map<std::string, std::shared_ptr<platform::View>> views = {
      {"_imageBG", imageBG},
      {"_labelName", labelName},
      {"_player", player},
      {"_labelDate", labelDate},
      {"_imageFace", imageFace},
      {"_buttonDelete", buttonDelete},
      {"_buttonViolation", buttonViolation},
      {"_buttonShare", buttonShare}};
  // The banner spans the width at 120 high. Delete and report take the top right corner and share
  // the top left, each 32 square. The face sits 10 from the left and 9 under the banner, and its
  // bottom ends the content, so the content height is 120 + 9 + 50 + the standard space.
  for (const char* format :
       {"V:|[_imageBG(120)]", "|[_imageBG]|", "V:|[_buttonDelete(32)]", "[_buttonDelete(32)]|",
        "V:|[_buttonViolation(32)]", "[_buttonViolation(32)]|", "V:|[_buttonShare(32)]",
        "|[_buttonShare(32)]", "|-10-[_imageFace(50)]", "[_imageFace]-[_labelName(100)]",
        "[_labelDate]-|", "[_imageFace]-[_player]-|", "V:[_imageBG]-9-[_imageFace(50)]-|",
        "V:[_imageBG]-[_labelName]", "V:[_imageBG]-[_labelDate]", "V:[_labelName]-[_player(33)]"}) {
    addConstraints(platform::ConstraintsWithVisualFormat(format, views));
  }
  didSetupConstraints = true;
}

void UIPostDataFirstCell::layoutSubviews() {
  platform::TableViewCell::layoutSubviews();
  auto content = contentView();
  // The date keeps its whole width at the right edge; the name, 100 wide where that leaves room,
  // ends a standard space before it instead of running into it.
  if (labelName && labelDate) {
    // kNameLeft is 10 + 50 + 8 = 68. With a 320-wide content view and a date 80 wide, dateLeft is
    // 320 - 20 - 80 = 220, so the name gets the span from 68 up to 220.
    constexpr double kNameLeft = 10 + kFaceSize + 8, kEdgeSpace = 20, kNameWidth = 100;
    const double dateLeft =
        content->bounds().width() - kEdgeSpace - labelDate->intrinsicContentSize().width;
    labelName->fitWidthBefore(*this, kNameLeft, dateLeft, kNameWidth);
  }
  // The content view is laid out again so its subviews take this pass's sizes.
  content->setNeedsLayout();
  content->layoutIfNeeded();
}

void UIPostDataFirstCell::initGesture() {
  // Runs once, so isPostDetail must be set before the first setPostData; setting it later keeps
  // the first choice.
  if (initializedGesture || !imageBG) return;
  initializedGesture = true;
  if (isPostDetail) {
    // With no zoom viewer available, the photo gets no gesture at all.
    if (auto viewer = MediaFocusManager::Instance()->manager()) viewer->installOnView(imageBG);
    return;
  }
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  tap->addTarget(this, "onTap",
                 platform::ActionFor<platform::GestureRecognizer>(
                     this, [](UIPostDataFirstCell& self, platform::GestureRecognizer& g) {
                       if (g.state() == platform::GestureRecognizer::State::Ended) self.onTap();
                     }));
  imageBG->addGestureRecognizer(tap);
  imageBG->setUserInteractionEnabled(true);
}

void UIPostDataFirstCell::showPhoto(const std::optional<std::string>& address,
                                    bool placeholderFirst) {
  // An address under 2 units, such as "x", counts as no photo and clears any address set before.
  if (!address || Units(*address) < 2) {
    imageBG->setImageURL(std::nullopt);
    imageBG->setImage(platform::Image::named(kNoImage));
    return;
  }
  // The placeholder is skipped when the same post is shown again, so the photo does not flash.
  if (placeholderFirst) imageBG->setImage(platform::Image::named(kPlaceholder));
  imageBG->setCrossfadeDuration(0.25);
  imageBG->setImageURL(platform::URL::Parse(*address));
}

void UIPostDataFirstCell::setPostData(std::shared_ptr<PostData> post) {
  initControl();
  initGesture();
  if (!post) return;
  const std::string author = IdText(post->userID);
  imageFace->setImageURLString(post->faceImageThumbURL);
  imageFace->setUserID(author);
  labelName->setName(post->name.value_or(""), author);
  labelDate->setDate(post->create_date);
  // A reused row may have shown another author's post: the report button follows this post.
  const bool others = author != UserDataManager::Instance()->getUserID().value_or("");
  buttonViolation->setHidden(!others);
  if (others) buttonViolation->initWithPostData(post);
  buttonShare->setHidden(!isShareEnable);
  // placeholderFirst is true only when the post differs, by pointer, from the one shown.
  showPhoto(post->imageURL, post != postData);
  postData = std::move(post);
  // Binds the player to the shared manager at soundIndex, which the list sets before calling this.
  if (player) player->setManager(audioManager, soundIndex);
}

void UIPostDataFirstCell::onDelete() {
  // The question runs the loop: the list may reload and give this cell another post meanwhile.
  auto asked = postData;
  if (!asked) return;
  if (!std::make_shared<CustomAlertView>()->yesNoWithModal(
          "", platform::LocalizedString("DeleteMessage")))
    return;
  // Only YES goes on; the delegate gets the asked post even if the cell now shows another.
  if (auto d = delegate()) d->requestDeletePostData(*this, asked);
}

void UIPostDataFirstCell::onShare() {
  if (auto d = delegate()) d->requestShare(*this);
}

// Pushes a new post detail for the shown post on the root navigation; with no post or no
// navigation, nothing happens.
void UIPostDataFirstCell::onTap() {
  if (!postData) return;
  auto nav = AppDelegate::rootNavigation();
  if (!nav) return;
  auto detail = std::make_shared<ScenePostDetail>();
  detail->setPostData(postData);
  nav->pushViewController(detail, true);
}
