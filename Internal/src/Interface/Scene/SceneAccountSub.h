#pragma once
// The base of the two account screens: the face image the user picks (prepared as a profile icon
// and uploaded with its thumbnail to the folder "icon"), the edited text control kept clear of
// the keyboard, and profile texts limited to four lines.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Interface/Scene/Scene.h"
#include "Interface/View/QenImagePickerController.h"
#include "Platform/ui/action_sheet.h"
#include "Platform/ui/text_input.h"

class ImageClipper;
class NETAccountDelegate;
class URLImageView;
namespace platform {
class BarButtonItem;
class Image;
class ScrollView;
}  // namespace platform

class SceneAccountSub : public Scene,
                        public QenImagePickerDelegate,
                        public platform::TextFieldDelegate,
                        public platform::TextViewDelegate,
                        public platform::ActionSheetDelegate {
 public:
  static constexpr double kMargin = 80;
  static constexpr double kJPEGQuality = 0.8;
  // The longest texts the service keeps, in characters (code points). It refuses a longer one,
  // which no second try mends, so the form takes no more than this.
  static constexpr std::size_t kMaxNameCharacters = 64;
  static constexpr std::size_t kMaxProfileCharacters = 500;
  static constexpr std::size_t kMaxAreaCharacters = 200;

  std::shared_ptr<URLImageView> uiImageFace;
  std::shared_ptr<platform::ScrollView> uiScrollView;
  std::shared_ptr<UIGrayActivityIndicator> indicator;
  std::shared_ptr<platform::Image> image;
  std::shared_ptr<platform::Image> thumb;
  std::optional<std::string> imageURL;
  std::optional<std::string> thumbURL;
  std::string nameUUIDFile;
  std::shared_ptr<ImageClipper> imageClipper;
  std::weak_ptr<platform::View> viewForcusText;
  double offsetMargin = 0;
  double keyboardOffset = 0;
  // The picker presented last.
  std::shared_ptr<QenImagePickerController> picker;

  void InitializeSub(std::shared_ptr<URLImageView> face,
                     std::shared_ptr<platform::ScrollView> scrollView);
  void SetTextView(const std::shared_ptr<platform::TextField>& name,
                   const std::shared_ptr<platform::TextView>& profile,
                   const std::shared_ptr<platform::TextView>& area);
  // Uploads the picked face and its thumbnail; true when there was none or both went up.
  bool postImages();
  void showIndicator();
  void hideIndicator();

  // Actions.
  void onFaceChange();
  void reqHideKeybord();
  void touchesOtherView();
  void runPickerController();
  // Removes the face: the image and the thumbnail with their URLs.
  void disableImage();

  // Picker.
  void imagePickerController(QenImagePickerController& picker,
                             const QenImagePickerInfo& info) override;
  void imagePickerControllerDidCancel(QenImagePickerController& picker) override;
  // Action sheet: 0 remove the face, 1 take another, 2 cancel.
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int buttonIndex) override;
  // Text fields and views.
  void textFieldDidBeginEditing(platform::TextField& tf) override;
  void textFieldDidEndEditing(platform::TextField& tf) override;
  bool textFieldShouldReturn(platform::TextField& tf) override;
  // The name takes at most kMaxNameCharacters.
  bool shouldChangeCharactersInRange(platform::TextField& tf, const platform::TextRange& range,
                                     const std::string& replacement) override;
  void textViewDidBeginEditing(platform::TextView& tv) override;
  void textViewDidEndEditing(platform::TextView& tv) override;
  bool shouldChangeTextInRange(platform::TextView& tv, const platform::TextRange& range,
                               const std::string& replacement) override;

  // The text `text` would become with `range` (UTF-16 units) replaced, and whether it may: empty
  // or fewer than four newline characters.
  static std::string ReplacedText(const std::string& text, const platform::TextRange& range,
                                  const std::string& replacement);
  static bool AllowedLines(const std::string& text);
  // How much of `replacement` may take the place of `range` (UTF-16 units) in `text`, when the
  // text may hold at most `maxCharacters` characters (or as many as it holds now) and, with
  // `fourLines`, fewer than four newline characters unless it is empty: all of it, the longest
  // start of it that keeps to that, cut between characters as the user sees them (never inside
  // an accented letter or an emoji), or none (nullopt).
  static std::optional<std::string> FittingReplacement(const std::string& text,
                                                       const platform::TextRange& range,
                                                       const std::string& replacement,
                                                       std::size_t maxCharacters, bool fourLines);
  // A name with nothing visible in it: empty, or only spaces and other blank or invisible
  // characters.
  static bool IsBlankName(const std::string& name);

 protected:
  // The form both account screens lay out: the face with its button, then the name, profile and
  // area, each in a container with its caption; `extraHeight` more room at the end.
  struct Form {
    std::shared_ptr<platform::ScrollView> scroll;
    std::shared_ptr<URLImageView> face;
    std::shared_ptr<platform::TextField> name;
    std::shared_ptr<platform::View> profileBox;
    std::shared_ptr<platform::View> areaBox;
    double bottom = 0;  // where the form's controls end in the scroll view
  };
  // Sets the screen's title (the localized `titleKey`) and lays the form out in the view.
  Form BuildForm(const char* titleKey, std::shared_ptr<platform::TextView> profile,
                 std::shared_ptr<platform::TextView> area, double extraHeight);
  // Hands the form's controls to the base: the face and the scroll view (InitializeSub), then the
  // three texts (SetTextView).
  void ConnectForm(const std::shared_ptr<URLImageView>& face,
                   const std::shared_ptr<platform::ScrollView>& scrollView,
                   const std::shared_ptr<platform::TextField>& name,
                   const std::shared_ptr<platform::TextView>& profile,
                   const std::shared_ptr<platform::TextView>& area);
  // A plain bar item showing an icon glyph at 20 points; a tap runs `action` while the screen
  // lives.
  std::shared_ptr<platform::BarButtonItem> GlyphItem(const std::string& glyph, const char* selector,
                                                     const char* id,
                                                     std::function<void(SceneAccountSub&)> action);

  // What saving the form starts with in both screens.
  // The typed name; an empty one (or none) is told to the user ("PostError", "NameErrorMessage"),
  // as is one with nothing visible in it ("NameBlankMessage"), and answers nothing.
  std::optional<std::string> NameOrAlert(const std::shared_ptr<platform::TextField>& name);
  // postImages; when it fails the user is told ("FailedSendImage"), the overlay stops and the
  // answer is false.
  bool PostImagesOrAlert();
  // Sends the form with all categories (-1): a new account (`create`) or the edited profile, with
  // the held face URLs; `answer` hears the result.
  void SendForm(bool create, const std::string& name,
                const std::shared_ptr<platform::TextView>& profile,
                const std::shared_ptr<platform::TextView>& area,
                std::shared_ptr<NETAccountDelegate> answer);
  // A text view's text, nothing without the view.
  static std::optional<std::string> TextOf(const std::shared_ptr<platform::TextView>& view);
  // A caption label above a control, in the form's style.
  static std::shared_ptr<platform::View> Box(const platform::Rect& frame, const std::string& key,
                                             const std::shared_ptr<platform::View>& control);

 private:
  bool postThumbNail();
  bool postImage();
  void beginEditing(platform::View& control);
  void endEditing();
  void moveScrollView(double dy);
  // Puts in what FittingReplacement lets in; true when that is the whole replacement, which the
  // control then puts in itself.
  template <class Control>
  static bool FitReplacement(Control& control, const platform::TextRange& range,
                             const std::string& replacement, std::size_t maxCharacters,
                             bool fourLines);
  // The area text, which takes fewer characters than the profile.
  std::weak_ptr<platform::TextView> areaView;
};
