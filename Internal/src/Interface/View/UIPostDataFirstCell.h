#pragma once
// The table cell of one post wherever posts are listed (the post detail's top row, the own page,
// another user's page): the post's photo as a banner, the author's face, name and the date, a
// small player bar of the post's voice, and three square buttons over the photo (delete, report,
// share) that the list turns on. A tap on the photo zooms it in the detail and opens the post's
// detail elsewhere.
//
//   auto cell = UIPostDataFirstCell::initWithStyle(platform::TableViewCell::Style::Default,
//   "posts"); cell->audioManager = manager;  cell->soundIndex = row; cell->setPostData(post); //
//   the list then shows or hides buttonDelete
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/ui/button.h"
#include "Platform/ui/table_view.h"

class AudioManager;
class CommentData;
class MiniVoicePlayerArray;
class PostData;
class UIDateLabel;
class UIPostDataFirstCell;
class UIReportViolation;
class UIUserFaceView;
class UIUserNameLabel;
class URLImageView;

class UIPostDataFirstCellDelegate {
 public:
  virtual ~UIPostDataFirstCellDelegate() = default;
  // The user confirmed deleting `post`: the post the question was asked about, which the cell may
  // no longer show when its list reloaded meanwhile. The list finds it again by identity.
  virtual void requestDeletePostData(UIPostDataFirstCell& cell,
                                     const std::shared_ptr<PostData>& post) = 0;
  // A comment row's comment was deleted on the service (comment lists only).
  virtual void requestDeletePostData(UIPostDataFirstCell& cell,
                                     const std::shared_ptr<CommentData>& comment) {}
  // Whether `comment` is still listed (asked after a question, before deleting it).
  virtual bool hasComment(const std::shared_ptr<CommentData>& comment) { return false; }
  // The share button; false when the list does not implement sharing.
  virtual bool requestShare(UIPostDataFirstCell& cell) { return false; }
};

class UIPostDataFirstCell : public platform::TableViewCell {
 public:
  static constexpr double kPhotoHeight = 120;
  static constexpr double kButtonSize = 32;
  static constexpr double kFaceSize = 50;
  static constexpr const char* kNoImage = "noimage.png";
  static constexpr const char* kPlaceholder = "no_face_image.png";

  UIPostDataFirstCell();
  explicit UIPostDataFirstCell(const platform::Rect& frame);
  UIPostDataFirstCell(Style style, std::string reuseIdentifier);
  ~UIPostDataFirstCell() override;

  // A new cell with its subviews (the table's factory).
  static std::shared_ptr<UIPostDataFirstCell> initWithStyle(Style style,
                                                            const std::string& reuseIdentifier);
  // A cell made with a frame alone (a measuring cell), with its subviews.
  static std::shared_ptr<UIPostDataFirstCell> initWithFrame(const platform::Rect& frame);

  // Creates the subviews once.
  void initControl();
  // Sets up the photo's tap once: the zoom viewer in the detail, the detail's opening elsewhere.
  void initGesture();
  // Fills the cell with `post`.
  void setPostData(std::shared_ptr<PostData> post);
  // Nothing: measuring cells are given their post this way.
  void setPostDataForHeight(const std::shared_ptr<PostData>& post) {}

  void updateConstraints() override;
  void layoutSubviews() override;

  // Delete (asks first), share, and the photo's tap outside the detail.
  virtual void onDelete();
  void onShare();
  void onTap();

  std::shared_ptr<UIPostDataFirstCellDelegate> delegate() const { return delegate_.lock(); }
  // Not owned: the list that holds the cell.
  void setDelegate(std::weak_ptr<UIPostDataFirstCellDelegate> d) { delegate_ = std::move(d); }

  std::shared_ptr<PostData> postData;
  std::shared_ptr<UIUserFaceView> imageFace;
  std::shared_ptr<URLImageView> imageBG;
  std::shared_ptr<UIUserNameLabel> labelName;
  std::shared_ptr<UIDateLabel> labelDate;
  std::shared_ptr<MiniVoicePlayerArray> player;
  bool didSetupConstraints = false;
  bool initializedGesture = false;
  std::shared_ptr<platform::Button> buttonDelete;
  std::shared_ptr<UIReportViolation> buttonViolation;
  std::shared_ptr<platform::Button> buttonShare;
  std::int32_t soundIndex = 0;
  std::shared_ptr<AudioManager> audioManager;
  bool isPostDetail = false;
  bool isShareEnable = false;

 protected:
  // The photo: "noimage.png" for an address shorter than 2 characters, else the address (with
  // the placeholder first when `placeholderFirst`).
  void showPhoto(const std::optional<std::string>& address, bool placeholderFirst);

 private:
  std::weak_ptr<UIPostDataFirstCellDelegate> delegate_;
};
