/*
 * Holds what the account screens share: the captioned form, picking and uploading a face, moving
 * the scroll view so the edited control stays visible, and limiting what typing or pasting may put
 * into the texts. A screen lays the form out with BuildForm, then hands the controls over with
 * ConnectForm, which makes this object the delegate of the texts and adds the tap that ends
 * editing. Every text change goes through FittingReplacement, which counts code points and newline
 * characters with the helpers at the top. Saving runs NameOrAlert, then PostImagesOrAlert
 * (thumbnail, then image, under one fresh name), then SendForm with the resulting URLs.
 */
#include "Interface/Scene/SceneAccountSub.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "Interface/View/URLImageView.h"
#include "Platform/base/log.h"
#include "Platform/base/weak.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/image.h"
#include "Platform/graphics/text.h"
#include "Platform/ui/button.h"
#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_item.h"
#include "Platform/ui/scroll_view.h"
#include "Services/ImageClipper.h"
#include "Services/MyS3File.h"
#include "Services/NETAccount.h"
#include "Services/NETBase.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Services/UserDataManager.h"

namespace {

// Duration given to each animated move of the scroll view.
constexpr double kMoveDuration = 0.25;

// How many characters of the newline set the text holds, counted up to `enough`: the line
// feeds, vertical tab, form feed and carriage return, U+0085, U+2028 and U+2029. A byte scan
// finds them (none of their bytes is part of another character).
int Newlines(std::string_view s, int enough) {
  // Scanning stops once `enough` is reached, so the result never exceeds it; a CR LF pair counts
  // as two, so "a\r\nb" gives 2.
  int n = 0;
  for (std::size_t i = 0; i < s.size() && n < enough; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x0A && c <= 0x0D) {
      ++n;
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) {
      ++n;
    } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      ++n;
    }
  }
  return n;
}

// How many characters (code points) the UTF-8 text holds.
std::size_t Characters(std::string_view s) {
  std::size_t n = 0;
  // Every byte that is not a continuation byte (10xxxxxx) starts a code point: "é" is C3 A9 and
  // counts once.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The code points of UTF-8 text (a byte that starts no sequence stands for itself).
std::vector<char32_t> CodePoints(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length, and its payload is its low 7 - n bits, hence the
    // mask 0x7F >> n (0x1F for two bytes, 0x0F for three, 0x07 for four).
    const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    std::size_t k = 1;
    // A sequence cut off by the end of the text stops early, and i advances by the bytes actually
    // read, so the loop always moves on. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    for (; k < n && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += k;
  }
  return out;
}

// Characters that show nothing: the white space characters, and those drawn as nothing at all
// (joiners, direction marks, variation selectors, fillers, the byte order mark, tags).
bool Invisible(char32_t c) {
  struct Span {
    char32_t from, to;
  };
  static const Span spans[] = {
      {0x0009, 0x000D},   {0x0020, 0x0020},   {0x0085, 0x0085},   {0x00A0, 0x00A0},
      {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},
      {0x1680, 0x1680},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},
      {0x2028, 0x202F},   {0x205F, 0x206F},   {0x3000, 0x3000},   {0x3164, 0x3164},
      {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},
      {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  // Linear scan over inclusive ranges.
  for (const Span& s : spans)
    if (c >= s.from && c <= s.to) return true;
  return false;
}

}  // namespace

void SceneAccountSub::InitializeSub(std::shared_ptr<URLImageView> face,
                                    std::shared_ptr<platform::ScrollView> scrollView) {
  uiImageFace = std::move(face);
  uiScrollView = std::move(scrollView);
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  // Taps still reach the buttons and fields beneath.
  tap->setCancelsTouchesInView(false);
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  // The weak pointer keeps the recognizer from holding the screen alive.
  tap->addTarget(this, "touchesOtherView", [weak](platform::GestureRecognizer&) {
    if (auto self = std::dynamic_pointer_cast<SceneAccountSub>(weak.lock()))
      self->touchesOtherView();
  });
  // Every call adds one more recognizer to the view.
  view()->addGestureRecognizer(tap);
}

void SceneAccountSub::SetTextView(const std::shared_ptr<platform::TextField>& name,
                                  const std::shared_ptr<platform::TextView>& profile,
                                  const std::shared_ptr<platform::TextView>& area) {
  auto self = platform::SharedFrom(this);
  if (name) name->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(self));
  if (profile) profile->setDelegate(std::static_pointer_cast<platform::TextViewDelegate>(self));
  if (area) area->setDelegate(std::static_pointer_cast<platform::TextViewDelegate>(self));
  // Remembered so that shouldChangeTextInRange can tell the area from the profile.
  areaView = area;
  // Until this runs the margin is 0, so beginEditing would move a control right up to the visible
  // top.
  offsetMargin = kMargin;
}

// ---- the face image

void SceneAccountSub::onFaceChange() {
  // image holds only a face picked on this screen; a face shown from a URL leaves it empty, so the
  // first tap then goes straight to the picker.
  if (!image) {
    runPickerController();
    return;
  }
  // Cancel, then the remove and retake buttons, which clickedButtonAtIndex tells apart by index.
  auto sheet = std::make_shared<platform::ActionSheet>(
      NETBase::Localized("ImageAlreadySet"), platform::SharedFrom(this),
      NETBase::Localized("Cancel"), std::nullopt,
      std::vector<std::string>{NETBase::Localized("ImageDisable"),
                               NETBase::Localized("ImageRetake")});
  sheet->setStyle(platform::ActionSheet::Style::BlackTranslucent);
  sheet->showInView(view());
}

void SceneAccountSub::clickedButtonAtIndex(platform::ActionSheet& sheet, int buttonIndex) {
  // Any other index, cancel included, does nothing.
  if (buttonIndex == 0) {
    disableImage();
  } else if (buttonIndex == 1) {
    runPickerController();
  }
}

void SceneAccountSub::runPickerController() {
  // Held in the field while presented; a new one replaces the last.
  picker = std::make_shared<QenImagePickerController>();
  picker->setDelegate(platform::SharedFrom(this));
  presentViewController(picker, true);
}

void SceneAccountSub::disableImage() {
  image.reset();
  imageURL.reset();
  // A removed face must not stay public through its thumbnail either.
  thumb.reset();
  thumbURL.reset();
  // The view falls back to the placeholder face.
  if (uiImageFace) uiImageFace->setImage(platform::Image::named("no_face_image"));
}

void SceneAccountSub::imagePickerController(QenImagePickerController&,
                                            const QenImagePickerInfo& info) {
  // Dismissed first, so a missing or undecodable "data" entry just returns with the face
  // unchanged.
  dismissViewController(true);
  auto data = info.find("data");
  if (data == info.end()) return;
  auto picked = platform::Image::decode(data->second);
  if (!picked) return;
  // The clipper is made on first use and then reused; the face and the thumbnail are read back
  // from its fields.
  if (!imageClipper) imageClipper = std::make_shared<ImageClipper>();
  imageClipper->imageProcessing(picked, 1);
  image = imageClipper->nowImage;
  thumb = imageClipper->nowThumbNail;
  if (uiImageFace) uiImageFace->setImage(image);
}

void SceneAccountSub::imagePickerControllerDidCancel(QenImagePickerController&) {
  dismissViewController(true);
}

bool SceneAccountSub::postImages() {
  // A fresh name on every save attempt, even with nothing to upload; the image and thumbnail share
  // it and differ by their type tag.
  nameUUIDFile = MyS3File::makeMD5StringFromUUID();
  // With no picked face, the URLs held so far (loaded or cleared) go out unchanged.
  if (!image) return true;
  // The thumbnail goes first, and if it fails the image is not uploaded. If only the image fails,
  // thumbURL already holds the new URL while imageURL keeps the old one.
  if (!postThumbNail()) return false;
  return postImage();
}

bool SceneAccountSub::postThumbNail() {
  // A picked face without a thumbnail fails the whole upload.
  if (!thumb) return false;
  MyS3File file("image/jpeg", "icon", nameUUIDFile, "jpg:thumb", thumb->jpegData(kJPEGQuality));
  if (!file.save()) {
    platform::Log("failed to upload the face thumbnail");
    return false;
  }
  // A URL changes only after its file was saved.
  thumbURL = file.url;
  return true;
}

bool SceneAccountSub::postImage() {
  MyS3File file("image/jpeg", "icon", nameUUIDFile, "jpg", image->jpegData(kJPEGQuality));
  if (!file.save()) return false;
  imageURL = file.url;
  return true;
}

void SceneAccountSub::showIndicator() {
  // Fetched once from the overlay shared by the navigation view, then kept.
  if (!indicator) indicator = getIndicator();
  indicator->startAnimating();
}

void SceneAccountSub::hideIndicator() {
  // Nothing to stop when it was never shown.
  if (indicator) indicator->stopAnimating();
}

// ---- keyboard

void SceneAccountSub::reqHideKeybord() { view()->endEditing(true); }

void SceneAccountSub::touchesOtherView() {
  // Only the control remembered by beginEditing resigns; once it is gone nothing happens.
  if (auto focused = viewForcusText.lock()) focused->resignFirstResponder();
}

void SceneAccountSub::textFieldDidBeginEditing(platform::TextField& tf) { beginEditing(tf); }
void SceneAccountSub::textFieldDidEndEditing(platform::TextField&) { endEditing(); }

bool SceneAccountSub::textFieldShouldReturn(platform::TextField& tf) {
  // The return key ends editing of the field, and true lets the return through.
  tf.resignFirstResponder();
  return true;
}

void SceneAccountSub::textViewDidBeginEditing(platform::TextView& tv) { beginEditing(tv); }
void SceneAccountSub::textViewDidEndEditing(platform::TextView&) { endEditing(); }

void SceneAccountSub::beginEditing(platform::View& control) {
  if (!uiScrollView) return;
  auto container = control.superview();
  // The container is the captioned box from BuildForm, so its frame's y is its position in the
  // scroll view's content.
  const double y = container ? container->frame().y() : 0;
  const double c = uiScrollView->contentOffset().y;
  // A new edit replaces the previous one's move.
  if (keyboardOffset != 0) moveScrollView(keyboardOffset);
  // Brings the box to offsetMargin under the visible top, never moving downward. Example: area box
  // at 312, offset 0, margin 80 gives a move up by 232; the name box at 124 needs 44.
  keyboardOffset = std::max(0.0, y - c - offsetMargin);
  moveScrollView(-keyboardOffset);
  // Remembered for touchesOtherView.
  viewForcusText = control.shared_from_this();
}

void SceneAccountSub::endEditing() {
  // Undoes the move; with no move dy is 0 and moveScrollView does nothing.
  moveScrollView(keyboardOffset);
  keyboardOffset = 0;
}

void SceneAccountSub::moveScrollView(double dy) {
  if (!uiScrollView || dy == 0) return;
  // The scroll view's own frame moves, not its content offset; the copy keeps the view alive for
  // the animation.
  auto scroll = uiScrollView;
  platform::View::animate(kMoveDuration, [scroll, dy] {
    platform::Rect f = scroll->frame();
    scroll->setFrame({f.x(), f.y() + dy, f.width(), f.height()});
  });
}

// ---- four lines

std::string SceneAccountSub::ReplacedText(const std::string& text, const platform::TextRange& range,
                                          const std::string& replacement) {
  // The range counts UTF-16 units while the text is UTF-8, so both ends become byte offsets.
  const std::size_t from = platform::ByteOffsetOfUtf16(text, range.location);
  const std::size_t to = platform::ByteOffsetOfUtf16(text, range.location + range.length);
  // The max keeps a range whose end maps before its start from repeating text.
  return text.substr(0, from) + replacement + text.substr(std::max(from, to));
}

bool SceneAccountSub::AllowedLines(const std::string& text) {
  // Four is the first count refused: three newlines, which make four lines, are allowed.
  return text.empty() || Newlines(text, 4) < 4;
}

std::optional<std::string> SceneAccountSub::FittingReplacement(const std::string& text,
                                                               const platform::TextRange& range,
                                                               const std::string& replacement,
                                                               std::size_t maxCharacters,
                                                               bool fourLines) {
  const std::size_t from = platform::ByteOffsetOfUtf16(text, range.location);
  const std::size_t to =
      std::max(from, platform::ByteOffsetOfUtf16(text, range.location + range.length));
  const std::string_view before = std::string_view(text).substr(0, from);
  const std::string_view after = std::string_view(text).substr(to);
  // A text longer than the limit already (set from elsewhere) may still be edited as long as it
  // grows no longer.
  const std::size_t most = std::max(maxCharacters, Characters(text));
  // Characters and newlines that remain once the range is removed; the replacement is counted on
  // top of them.
  std::size_t characters = Characters(before) + Characters(after);
  int lines = Newlines(before, 4) + Newlines(after, 4);
  const auto fits = [&](std::size_t c, int n, bool empty) {
    // With fourLines the result must hold fewer than four newlines unless it is the empty text.
    return c <= most && (!fourLines || empty || n < 4);
  };
  // When all of it fits it is returned whole. Example: a 60-character name and 3 characters typed
  // at the end give 63 <= 64.
  if (fits(characters + Characters(replacement), lines + Newlines(replacement, 4),
           before.empty() && after.empty() && replacement.empty()))
    return replacement;
  // Too much: the start of it that fits, one character as the user sees it after another, each
  // counted once.
  std::size_t fitting = 0, last = 0;
  // Adds one visible character at a time, counting its code points and newlines, and the first one
  // that no longer fits ends the loop. Example: 60 characters and a pasted ten-letter word let
  // four letters in, reaching 64.
  for (std::size_t end : platform::CursorPositions(replacement)) {
    // Position 0 starts the text and ends no character.
    if (end == 0) continue;
    const std::string_view piece = std::string_view(replacement).substr(last, end - last);
    characters += Characters(piece);
    lines += Newlines(piece, 4);
    if (!fits(characters, lines, false)) break;
    fitting = last = end;
  }
  // Not even one character fits, so nothing goes in.
  if (fitting == 0) return std::nullopt;
  return replacement.substr(0, fitting);
}

template <class Control>
bool SceneAccountSub::FitReplacement(Control& control, const platform::TextRange& range,
                                     const std::string& replacement, std::size_t maxCharacters,
                                     bool fourLines) {
  const auto part =
      FittingReplacement(control.text(), range, replacement, maxCharacters, fourLines);
  if (!part) return false;
  // The whole replacement fits, so the control inserts it itself.
  if (part->size() == replacement.size()) return true;
  // Only its start goes in, put in here, the caret after it.
  control.setText(ReplacedText(control.text(), range, *part));
  // The caret is placed in UTF-16 units, right after the inserted part.
  control.setSelectedRange({range.location + platform::Utf16Length(*part), 0});
  // false keeps the control from inserting the full replacement on top.
  return false;
}

bool SceneAccountSub::shouldChangeCharactersInRange(platform::TextField& tf,
                                                    const platform::TextRange& range,
                                                    const std::string& replacement) {
  return FitReplacement(tf, range, replacement, kMaxNameCharacters, false);
}

bool SceneAccountSub::shouldChangeTextInRange(platform::TextView& tv,
                                              const platform::TextRange& range,
                                              const std::string& replacement) {
  std::size_t most = kMaxProfileCharacters;
  // Any other text view, or an area that is gone, gets the profile limit.
  if (auto area = areaView.lock(); area.get() == &tv) most = kMaxAreaCharacters;
  return FitReplacement(tv, range, replacement, most, true);
}

// ---- the form

std::shared_ptr<platform::View> SceneAccountSub::Box(
    const platform::Rect& frame, const std::string& key,
    const std::shared_ptr<platform::View>& control) {
  auto box = std::make_shared<platform::View>(frame);
  box->setBackgroundColor(platform::Color::clear());
  auto caption = std::make_shared<platform::Label>(platform::Rect(0, 0, frame.width(), 20));
  caption->setText(NETBase::Localized(key));
  caption->setFont(platform::Font::boldSystemFont(13));
  caption->setTextColor(platform::Color::white(0.35));
  box->addSubview(caption);
  platform::Rect f = control->frame();
  // The control keeps its height, takes the box's width and sits under the 20-point caption at y
  // 22.
  control->setFrame({0, 22, frame.width(), f.height()});
  box->addSubview(control);
  return box;
}

SceneAccountSub::Form SceneAccountSub::BuildForm(const char* titleKey,
                                                 std::shared_ptr<platform::TextView> profile,
                                                 std::shared_ptr<platform::TextView> area,
                                                 double extraHeight) {
  navigationItem()->setTitle(NETBase::Localized(titleKey));
  Form form;
  auto root = view();
  root->setBackgroundColor(platform::Color::rgb255(237, 233, 226));
  const platform::Rect b = root->bounds();
  const double w = b.width();
  form.scroll = std::make_shared<platform::ScrollView>(b);
  form.scroll->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                   platform::AutoresizingFlexibleHeight);
  form.scroll->setAccessibilityIdentifier("scrollView");
  root->addSubview(form.scroll);
  // A tap on the form's background hides the keyboard.
  auto background = std::make_shared<platform::Button>(platform::Rect(0, 0, b.width(), 1136));
  background->addTarget(
      this, "reqHideKeybord",
      [weak = weak_from_this()](platform::Control&) {
        if (auto self = std::dynamic_pointer_cast<SceneAccountSub>(weak.lock()))
          self->reqHideKeybord();
      },
      platform::ControlEventTouchUpInside);
  // Added first, so the face, its button and the boxes lie above it.
  form.scroll->addSubview(background);

  // A 96-point face, centred across the width, 16 points from the top.
  form.face = std::make_shared<URLImageView>(platform::Rect(w / 2 - 48, 16, 96, 96));
  form.face->setImage(platform::Image::named("no_face_image"));
  form.face->setContentMode(platform::ContentMode::ScaleAspectFill);
  form.face->setBackgroundColor(platform::Color::white());
  form.face->setAccessibilityIdentifier("imageFace");
  form.scroll->addSubview(form.face);
  // A transparent button over the face, added after it, takes its taps.
  auto faceButton = std::make_shared<platform::Button>(form.face->frame());
  faceButton->setAccessibilityIdentifier("faceButton");
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  faceButton->addTarget(
      this, "onFaceChange:",
      [weak](platform::Control&) {
        if (auto self = std::dynamic_pointer_cast<SceneAccountSub>(weak.lock()))
          self->onFaceChange();
      },
      platform::ControlEventTouchUpInside);
  form.scroll->addSubview(faceButton);

  const double x = 16, cw = w - 32;
  const auto style = [](platform::View& v) {
    v.setBackgroundColor(platform::Color::white());
    v.layer().cornerRadius = 4;
    v.layer().borderWidth = 1;
    v.layer().borderColor = platform::Color::rgb255(204, 204, 204);
  };
  form.name = std::make_shared<platform::TextField>(platform::Rect(0, 0, cw, 36));
  form.name->setBorderStyle(platform::TextField::BorderStyle::RoundedRect);
  form.name->setFont(platform::Font::systemFont(16));
  form.name->setAccessibilityIdentifier("textName");
  // The boxes follow 10 points apart: the name from 124 to 184, the profile from 194 to 302 and
  // the area from 312 to 396.
  form.scroll->addSubview(Box({x, 124, cw, 60}, "AccountName", form.name));

  profile->setFrame({0, 0, cw, 84});
  profile->setFont(platform::Font::systemFont(15));
  profile->setAccessibilityIdentifier("textProfile");
  style(*profile);
  form.profileBox = Box({x, 194, cw, 108}, "AccountProfile", profile);
  form.scroll->addSubview(form.profileBox);

  area->setFrame({0, 0, cw, 60});
  area->setFont(platform::Font::systemFont(15));
  area->setAccessibilityIdentifier("textArea");
  style(*area);
  form.areaBox = Box({x, 312, cw, 84}, "AccountArea", area);
  form.scroll->addSubview(form.areaBox);

  // 10 points below the area box.
  form.bottom = 406;
  form.scroll->setContentSize({w, form.bottom + extraHeight});
  return form;
}

void SceneAccountSub::ConnectForm(const std::shared_ptr<URLImageView>& face,
                                  const std::shared_ptr<platform::ScrollView>& scrollView,
                                  const std::shared_ptr<platform::TextField>& name,
                                  const std::shared_ptr<platform::TextView>& profile,
                                  const std::shared_ptr<platform::TextView>& area) {
  InitializeSub(face, scrollView);
  SetTextView(name, profile, area);
}

std::shared_ptr<platform::BarButtonItem> SceneAccountSub::GlyphItem(
    const std::string& glyph, const char* selector, const char* id,
    std::function<void(SceneAccountSub&)> action) {
  auto item = platform::BarButtonItem::withTitle(platform::IconGlyph(glyph),
                                                 platform::BarButtonItem::Style::Plain);
  auto attributes = item->titleTextAttributes();
  attributes.font = platform::Font::iconFont(20);
  item->setTitleTextAttributes(std::move(attributes));
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  // The weak pointer keeps the bar item from holding the screen alive; a tap after it is gone does
  // nothing.
  item->setTarget(this, selector, [weak, action = std::move(action)](platform::BarButtonItem&) {
    if (auto self = std::dynamic_pointer_cast<SceneAccountSub>(weak.lock())) action(*self);
  });
  item->setAccessibilityIdentifier(id);
  return item;
}

// ---- saving the form

std::optional<std::string> SceneAccountSub::NameOrAlert(
    const std::shared_ptr<platform::TextField>& name) {
  // IsBlankName runs only on a non-empty text here.
  if (name && !name->text().empty()) {
    if (!IsBlankName(name->text())) return name->text();
    NETBase::ShowAlert(NETBase::Localized("PostError"), NETBase::Localized("NameBlankMessage"));
    return std::nullopt;
  }
  NETBase::ShowAlert(NETBase::Localized("PostError"), NETBase::Localized("NameErrorMessage"));
  return std::nullopt;
}

bool SceneAccountSub::IsBlankName(const std::string& name) {
  const auto points = CodePoints(name);
  // all_of over the decoded code points, so an empty name counts as blank.
  return std::all_of(points.begin(), points.end(), Invisible);
}

bool SceneAccountSub::PostImagesOrAlert() {
  if (postImages()) return true;
  NETBase::ShowAlert("Error", NETBase::Localized("FailedSendImage"));
  // The overlay the caller started is stopped here on failure.
  hideIndicator();
  return false;
}

void SceneAccountSub::SendForm(bool create, const std::string& name,
                               const std::shared_ptr<platform::TextView>& profile,
                               const std::shared_ptr<platform::TextView>& area,
                               std::shared_ptr<NETAccountDelegate> answer) {
  auto request = std::make_shared<NETAccount>();
  request->delegate = std::move(answer);
  // A missing view sends an empty text.
  const std::string profileText = TextOf(profile).value_or("");
  const std::string areaText = TextOf(area).value_or("");
  // The user ID goes as it is, even when there is none.
  const auto userId = UserDataManager::Instance()->getUserID();
  // The category -1 asks for all 18 categories.
  if (create) {
    request->createAccount(name, profileText, areaText, userId, imageURL, thumbURL, -1);
  } else {
    request->postAccount(name, profileText, areaText, userId, imageURL, thumbURL, -1);
  }
}

std::optional<std::string> SceneAccountSub::TextOf(
    const std::shared_ptr<platform::TextView>& view) {
  // nullopt only for a missing view; an empty text gives an empty string.
  if (!view) return std::nullopt;
  return view->text();
}
