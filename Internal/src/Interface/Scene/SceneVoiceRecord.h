#pragma once
// The record and post screen: counts 3, 2, 1, records up to 15 seconds, converts the recording to
// MP3 for the preview, takes a photo and the share targets, and posts (post mode) or answers a post
// with a voice comment (comment mode, when `parentPost` is set before the view loads).
//
// Posting: the photo pair and the voice are uploaded to cloud storage, then the post or the comment
// is sent, then the new post is shared. Uploads already made are held while the same photo or voice
// is in place, so that a new attempt after a failure does not upload them again.
#include <memory>
#include <optional>
#include <string>

#include "Interface/Scene/Scene.h"
#include "Interface/Scene/SceneSelectShare.h"
#include "Interface/Scene/SceneSelectVoice.h"
#include "Interface/View/UICountLabel.h"
#include "Services/NETMessagePost.h"
#include "Voice/Korvane.h"

class CommentData;
class ImageClipper;
class ImagePreview;
class PostData;
class PostDataResult;
class MiniVoicePlayer;
class UICommentEditorDelegate;
class UIGrayActivityIndicator;
class UIShareButton;
namespace platform {
class Button;
class Label;
}  // namespace platform

class SceneVoiceRecord : public Scene,
                         public KorvaneDelegate,
                         public UICountLabelDelegate,
                         public SceneSelectVoiceDelegate,
                         public SceneSelectShareDelegate,
                         public NETZentuPostDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "SceneVoiceRecord";
  // The record screen inside the storyboard scene's navigation controller.
  static std::shared_ptr<SceneVoiceRecord> firstScreenOf(
      const std::shared_ptr<platform::ViewController>& navigation);

  SceneVoiceRecord();
  ~SceneVoiceRecord() override;

  // The layout of the storyboard scene (outlets and actions).
  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // ---- states of the controls
  void setFirstRecordUI();
  void setStartRecordUI();
  void setRecordedUI();
  void setNotRecordedUI();
  void setSavedVoicesEnabled(bool enabled);

  // ---- actions
  void btnRecordTapped(const void* sender = nullptr);
  void btnSaveTapped(const void* sender = nullptr);
  void btnLoadTapped(const void* sender = nullptr);
  void onPictureRelease(const void* sender = nullptr);
  void onCancel(const void* sender = nullptr);
  void onDone(const void* sender = nullptr);
  // Closes the screen: dismissed when presented, otherwise "SceneHome" becomes the window's root.
  void presentNextViewController();

  // ---- count, HUD and picker callbacks
  void notifyCountEnd() override;
  void Korvane_voiceRecorded(Korvane& hud, const std::string& path, float length) override;
  void Korvane_voiceRecordFailedForSpace(Korvane& hud, const std::string& path) override;
  void voiceRecordCancelledByUser(Korvane& hud) override;
  void doneSelectVoice(const std::string& name) override;
  void cancelSelectVoice() override;
  bool doneSelectShare(SceneSelectShare& chooser) override;

  // ---- posting
  bool isAnyShare() const;
  void postAnyData();
  bool postThumbNail();
  bool postImage();
  bool postSound();
  void post();
  void donePost(const std::shared_ptr<PostDataResult>& result) override;
  void errorPost(const std::string& message) override;
  void facebook();
  void tweet();
  void line();
  void donePost();
  // The text shared for the accepted post.
  std::string shareText() const;

  // Set before the view loads: comment mode, the post answered.
  std::shared_ptr<PostData> parentPost;
  // Told of the comment once posted; not owned.
  std::weak_ptr<UICommentEditorDelegate> delegateComment;

  std::shared_ptr<Korvane> voiceHud;
  std::shared_ptr<MiniVoicePlayer> voicePlayer;
  std::shared_ptr<UICountLabel> labelCount;
  std::shared_ptr<platform::Label> labelQuestion;
  std::shared_ptr<UIGrayActivityIndicator> indicator;
  bool firstAppear = false;

  // Outlets of the layout.
  std::shared_ptr<ImagePreview> imagePreview;
  std::shared_ptr<platform::Button> buttonRecord, buttonSave, buttonLoad, buttonPictureRelease;
  std::shared_ptr<platform::View> viewPositionPlayer;
  std::shared_ptr<platform::Label> labelVoice, labelPhoto, labelShare;
  std::shared_ptr<platform::View> viewBorder, viewBorder1;
  std::shared_ptr<UIShareButton> buttonTwitter, buttonFacebook, buttonLine;

  // Posting state.
  std::shared_ptr<ImageClipper> imageClipper;
  std::optional<std::string> nameMD5;
  std::optional<std::string> imageURL;
  std::optional<std::string> thumbnailURL;
  std::optional<std::string> soundFileURL;
  std::shared_ptr<PostDataResult> result;
  std::shared_ptr<CommentData> commentData;

  bool isCommentMode() const { return bool(parentPost); }
  // True while an attempt runs (from Done until its success or failure).
  bool isPosting() const { return posting_; }

  static std::string recordingPath();
  static std::string currentMP3Path();

 private:
  void setNavigationBarEnabled(bool enabled);
  // The photo was picked, replaced or removed: its held uploads no longer match it.
  void photoChanged();
  // A new current MP3 (a recording or a chosen saved voice): its held upload no longer matches.
  void voiceChanged();
  // A recording or its MP3 could not be written: says so ("not enough space") and goes back to
  // the state before the recording, the earlier voice kept.
  void failedToWriteVoice();

  // Holds the count label's delegate without the label owning the screen.
  std::shared_ptr<UICountLabelDelegate> countForwarder_;
  bool posting_ = false;
  // The last recording could not be written.
  bool writeFailed_ = false;
};
