#pragma once
// A user's face: a placeholder until the face arrives; a tap opens that user's page.
#include <memory>
#include <optional>
#include <string>

#include "Interface/View/URLImageView.h"
#include "Services/UserData.h"

class UIUserFaceView : public URLImageView {
 public:
  using URLImageView::URLImageView;

  // The picture shown while there is no face.
  static constexpr const char* kPlaceholderImage = "no_face_image.png";

  std::shared_ptr<UserData> userData() const { return userData_; }
  // A user known only by id; taps open their page.
  void setUserID(const std::string& userID);
  // The user and their face (from the user's thumbnail URL).
  void setUserData(std::shared_ptr<UserData> user);
  // Shows the face at the URL, with the placeholder until it arrives; the same face again does
  // nothing. No URL shows the placeholder and stops the view's load.
  void setImageURL(const std::optional<platform::URL>& url) override;

  // A face with a user takes its touches itself (a tap opens the page, the row under it is not
  // selected); without one they go on to the view under it.
  void touchesBegan(const platform::Touches& touches) override;
  void touchesMoved(const platform::Touches& touches) override;
  void touchesEnded(const platform::Touches& touches) override;
  void touchesCancelled(const platform::Touches& touches) override;

 private:
  bool hasUser() const;
  void showPlaceholder();

  std::shared_ptr<UserData> userData_;
};
