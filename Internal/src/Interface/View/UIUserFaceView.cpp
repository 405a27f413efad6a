/*
 * Keeps the user a face view stands for and shows their thumbnail through URLImageView, with a
 * placeholder while the face is not cached or there is none. Both setters turn on touches. Once
 * the user has a non-empty id, touches stay here, and a finished tap pushes that user's profile
 * onto the root navigation and sends an analytics event.
 */
#include "Interface/View/UIUserFaceView.h"

#include "Interface/Scene/SceneProfile.h"
#include "Platform/services/image_loader.h"
#include "Platform/ui/navigation_controller.h"
#include "Services/AnalyticsWrapper.h"
#include "Services/AppDelegate.h"

void UIUserFaceView::setUserID(const std::string& userID) {
  // A fresh user record holding only the id, so any earlier user and thumbnail are dropped, though
  // the picture shown now stays.
  userData_ = std::make_shared<UserData>();
  userData_->user_id = userID;
  setUserInteractionEnabled(true);
}

void UIUserFaceView::setUserData(std::shared_ptr<UserData> user) {
  setUserInteractionEnabled(true);
  userData_ = std::move(user);
  // A null user passes no URL, which clears the view to the placeholder.
  setImageURLString(userData_ ? userData_->thumb : std::nullopt);
}

void UIUserFaceView::showPlaceholder() {
  // A missing picture leaves the view empty rather than failing.
  setImage(platform::Image::named(kPlaceholderImage));
}

void UIUserFaceView::setImageURL(const std::optional<platform::URL>& url) {
  // The same path is already set and a picture is showing, so it is skipped: no flash of the
  // placeholder and no new fade.
  if (url && stringLargeImageURL() == url->path() && image()) return;
  if (url && !url->path().empty()) {
    if (!platform::ImageLoader::shared()->cachedImageForURL(url->absoluteString())) {
      showPlaceholder();
    }
    URLImageView::setImageURL(url);
    setStringLargeImageURL(url->path());
    return;
  }
  // A reused row must not go on to show the face it was loading before.
  cancelImageLoad();
  setStringLargeImageURL(std::nullopt);
  showPlaceholder();
}

bool UIUserFaceView::hasUser() const {
  return userData_ && userData_->user_id && !userData_->user_id->empty();
}

void UIUserFaceView::touchesBegan(const platform::Touches& touches) {
  if (!hasUser()) URLImageView::touchesBegan(touches);
}

void UIUserFaceView::touchesMoved(const platform::Touches& touches) {
  if (!hasUser()) URLImageView::touchesMoved(touches);
}

void UIUserFaceView::touchesCancelled(const platform::Touches& touches) {
  if (!hasUser()) URLImageView::touchesCancelled(touches);
}

void UIUserFaceView::touchesEnded(const platform::Touches& touches) {
  if (!hasUser()) {
    URLImageView::touchesEnded(touches);
    return;
  }
  auto nav = AppDelegate::rootNavigation();
  if (!nav) return;
  const std::string userID = *userData_->user_id;
  auto profile = std::make_shared<SceneProfile>();
  profile->setUserID(userID);
  nav->pushViewController(profile, true);
  AnalyticsWrapper::sendEventWithCategory("UserFace", "onPush", userID);
}
