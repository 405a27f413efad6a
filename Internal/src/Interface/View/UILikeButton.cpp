/*
 * Draws the like button's title and selected state from its post and handles the tap. Removing a
 * like goes through a NETGoodPost request, whose answer comes back in doneGoodPost or
 * failedGoodPost. Adding a like is handed to the delegate or, failing that, the presenting screen.
 * removing_ blocks further taps until the removal is answered, and setPostData is rerun after a
 * success so the title shows the server's new total.
 */
#include "Interface/View/UILikeButton.h"

#include <nlohmann/json.hpp>

#include "Interface/Scene/AccountOffer.h"
#include "Interface/Scene/SceneVoiceLike.h"
#include "Platform/base/format.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/text.h"
#include "Platform/ui/navigation_controller.h"
#include "Services/AnalyticsWrapper.h"
#include "Services/CustomString.h"
#include "Services/PostData.h"
#include "Services/UIGrayActivityIndicator.h"

namespace {

// Colours only the character at index 0, where TitleText puts the glyph; the rest of the title
// keeps the default colour.
platform::AttributedString GlyphColoured(const std::string& text, const platform::Color& colour) {
  platform::AttributedString title(text);
  platform::TextAttributes glyph;
  glyph.foregroundColor = colour;
  title.addAttributes(glyph, 0, 1);
  return title;
}

}  // namespace

std::shared_ptr<UILikeButton> UILikeButton::initWithFrame(const platform::Rect& frame) {
  auto button = std::make_shared<UILikeButton>(frame);
  button->setUp();
  return button;
}

void UILikeButton::setUp() {
  setContentMode(platform::ContentMode::Center);
  // Needs shared ownership, which initWithFrame provides before calling setUp.
  auto self = std::static_pointer_cast<UILikeButton>(shared_from_this());
  addTarget(
      this, "onPush",
      platform::ActionFor<platform::Control>(self, [](UILikeButton& b, auto&) { b.onPush(); }),
      platform::ControlEventTouchUpInside);
}

std::string UILikeButton::TitleText(std::int32_t volumeTotal) {
  // The glyph comes first, then the total with its unit (capped at kMaxVolume), then "db".
  return platform::Fmt("%@%@db", platform::IconGlyph("fa-thumbs-up"),
                       CustomString::initWithVolumeAppendUnit(volumeTotal, kMaxVolume));
}

void UILikeButton::setPostData(std::shared_ptr<PostData> post) {
  postData_ = std::move(post);
  // A null post is stored as null, and the title and state stay as they were.
  if (!postData_) return;
  const std::string text = TitleText(postData_->volumeTotal);
  titleLabel()->setFont(platform::Font::iconFont(20));
  // Red marks the selected (liked) title and grey the normal one; isLike picks which one shows.
  setAttributedTitle(GlyphColoured(text, platform::Color::rgb255(233, 58, 54, 1)),
                     platform::ControlStateSelected);
  setAttributedTitle(GlyphColoured(text, platform::Color::rgb255(194, 194, 194, 1)),
                     platform::ControlStateNormal);
  setSelected(postData_->isLike);
}

void UILikeButton::onPush() {
  // Nothing happens while a removal is in flight, without a post, or when AccountOffer::Require
  // returns false.
  if (removing_ || !postData_ || !AccountOffer::Require()) return;
  if (!indicator_) {
    indicator_ = UIGrayActivityIndicator::initWithParent(shared_from_this());
  }
  if (isSelected()) {
    // Set before sending, so repeated taps are ignored until an answer clears it.
    removing_ = true;
    auto request = std::make_shared<NETGoodPost>();
    request->delegate = std::static_pointer_cast<UILikeButton>(shared_from_this());
    // A post without dataID sends a JSON null.
    request->disableLike(postData_->dataID ? *postData_->dataID : nlohmann::json());
    indicator_->startAnimating();
    AnalyticsWrapper::sendEventWithCategory("Like", "onLike", "disable");
    return;
  }
  AnalyticsWrapper::sendEventWithCategory("Like", "onLike", "enable");
  // A live delegate wins. The presenter is used only when there is no delegate, and with neither
  // only the analytics event is sent.
  if (auto d = delegate()) {
    d->notifyDoLike();
  } else if (auto screen = presenter_.lock()) {
    SceneVoiceLike::pushFor(postData_, *screen);
  }
}

void UILikeButton::doneGoodPost(std::int32_t volume) {
  removing_ = false;
  if (indicator_) indicator_->stopAnimating();
  // The server's total replaces the local one and the user's like is cleared; setPostData then
  // redraws with the button unselected.
  postData_->volumeTotal = volume;
  postData_->isLike = false;
  postData_->volumeMine = 0;
  setPostData(postData_);
}

void UILikeButton::failedGoodPost() {
  // A failure leaves the post and the selected state untouched, so the user can tap again.
  removing_ = false;
  if (indicator_) indicator_->stopAnimating();
}
