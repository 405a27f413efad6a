/*
 * Builds the program's nib layouts in code and registers them with the platform by nib name, along
 * with the program classes those layouts create and bind. registerClasses maps each class name to
 * its outlets and actions by name. The layout builders return NibView trees whose outlet and
 * action strings must match those names, and whose configure callbacks style each view once it is
 * made. registerAll registers the classes first, then one layout per nib with its owner class and
 * top-level view.
 */
#include "Interface/NibLayouts.h"

#include "Interface/View/ProfileTopCell.h"
#include "Interface/View/QenImagePickerController.h"
#include "Interface/View/UIFollowButton.h"
#include "Interface/View/UIUserFaceView.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/button.h"
#include "Platform/ui/image_view.h"
#include "Platform/ui/label.h"
#include "Platform/ui/nib_layout.h"
#include "Platform/ui/readymade_attributed_label.h"
#include "Platform/ui/scroll_view.h"
#include "Voice/MiniVoicePlayer.h"
#include "Voice/MiniVoicePlayerArray.h"

using platform::Button;
using platform::Color;
using platform::ControlEventTouchUpInside;
using platform::Font;
using platform::Label;
using platform::NibClass;
using platform::NibView;
using platform::Rect;
using platform::View;

namespace NibLayouts {
namespace {

// The accent colour for the profile counts, the settings and follow buttons, the capture button
// and the selected state of the picker's toggles.
const Color kRed = Color::rgb255(233, 58, 54);

// Classes of this program that the layouts create or bind. A class built later registers itself
// the same way (one NibClass<...>(...).add() beside its own code).
void registerClasses() {
  // Each outlet and action name here must equal the .outlet and .actions strings in PlayerBar,
  // which builds both players. The action binding ignores the sending control and calls onPush
  // with no argument.
  NibClass<MiniVoicePlayer>("MiniVoicePlayer")
      .view()
      .outlet("sliderProgress", &MiniVoicePlayer::sliderProgress)
      .outlet("buttonPlayStop", &MiniVoicePlayer::buttonPlayStop)
      .action("onPush:", [](MiniVoicePlayer& p, platform::Control&) { p.onPush(); })
      .add();
  NibClass<MiniVoicePlayerArray>("MiniVoicePlayerArray")
      .view()
      .outlet("sliderProgress", &MiniVoicePlayerArray::sliderProgress)
      .outlet("buttonPlayStop", &MiniVoicePlayerArray::buttonPlayStop)
      .action("onPush:", [](MiniVoicePlayerArray& p, platform::Control&) { p.onPush(); })
      .add();
  // These classes are bound by name only, with no outlets or actions, so layouts can create views
  // under these class names.
  NibClass<UIUserFaceView>("UIUserFaceView").view().add();
  NibClass<UIFollowButton>("UIFollowButton").view().add();
  NibClass<ProfileTopCell>("ProfileTopCell")
      .view()
      .outlet("labelFollower", &ProfileTopCell::labelFollower)
      .outlet("labelFollow", &ProfileTopCell::labelFollow)
      .outlet("imageFace", &ProfileTopCell::imageFace)
      .outlet("labelName", &ProfileTopCell::labelName)
      .outlet("labelProfile", &ProfileTopCell::labelProfile)
      .outlet("buttonToFollow", &ProfileTopCell::buttonToFollow)
      .outlet("buttonFollower", &ProfileTopCell::buttonFollower)
      .outlet("buttonSetting", &ProfileTopCell::buttonSetting)
      .outlet("buttonFollow", &ProfileTopCell::buttonFollow)
      .action("onSetting:", [](ProfileTopCell& c, platform::Control&) { c.onSetting(); })
      .add();
  {
    // The picker binds through its own outlet and action tables.
    NibClass<QenImagePickerController> picker("QenImagePickerController");
    // Each name is captured by value so the binding still has it when a nib is loaded later.
    // setOutlet's answer is handed back to the loader.
    for (const auto& name : QenImagePickerController::outletNames())
      picker.outlet(name, [name](QenImagePickerController& c, const std::shared_ptr<View>& v) {
        return c.setOutlet(name, v);
      });
    for (const auto& name : QenImagePickerController::actionNames())
      picker.action(name, [name](QenImagePickerController& c, platform::Control& sender) {
        // An action name for which the controller answers nothing is skipped rather than called.
        if (auto send = c.actionNamed(name)) send(sender);
      });
    picker.add();
  }
  // Registered under the class name that the profile layout's text label uses.
  NibClass<platform::AttributedLabel>("TTTAttributedLabel").view().add();
}

// An icon-font button: the glyph in white, and the given accessibility label's outlet.
std::function<void(View&)> IconButton(const std::string& glyph, double size = 22,
                                      Color color = Color::white()) {
  return [glyph, size, color](View& v) {
    auto& b = static_cast<Button&>(v);
    b.setTitle(platform::IconGlyph(glyph));
    b.setTitleColor(color);
    // The disabled state always gets its own grey title, whatever `color` is.
    b.setTitleColor(Color::rgb255(193, 193, 193), platform::ControlStateDisabled);
    // The icon font is set on the title label, if there is one, at `size` points: 18 for the
    // settings button, 24 for the bottom bar, 22 otherwise.
    if (auto l = b.titleLabel()) l->setFont(Font::iconFont(size));
  };
}

// A toggle of the picker's bars: white, red while on.
std::function<void(View&)> ToggleButton(const std::string& glyph, double size = 22) {
  return [glyph, size](View& v) {
    // The normal look comes from IconButton, and selection only adds the red title, so selecting a
    // toggle turns its glyph from white to red.
    IconButton(glyph, size)(v);
    static_cast<Button&>(v).setTitleColor(kRed, platform::ControlStateSelected);
  };
}

std::function<void(View&)> Autoresize(unsigned mask) {
  return [mask](View& v) { v.setAutoresizingMask(mask); };
}

// The player bar: the play/stop button at the left, the seek slider filling the rest.
NibView PlayerBar(const std::string& className) {
  // 280 by 44. The button is a 44 by 44 square at the left with a flexible right margin. The
  // slider starts at x 48, 4 points after it, and is 224 wide, so it ends at 272, 8 points short
  // of the edge. Its flexible width keeps those margins when the bar is resized.
  NibView bar{.className = className, .baseClass = "UIView", .frame = Rect(0, 0, 280, 44)};
  bar.children = {
      {.className = "UIButton",
       .frame = Rect(0, 0, 44, 44),
       .outlet = "buttonPlayStop",
       .actions = {{"onPush:", ControlEventTouchUpInside}},
       .configure = Autoresize(platform::AutoresizingFlexibleRightMargin)},
      {.className = "UISlider",
       .frame = Rect(48, 6.5, 224, 31),
       .outlet = "sliderProgress",
       .configure = Autoresize(platform::AutoresizingFlexibleWidth)},
  };
  return bar;
}

std::function<void(View&)> LabelStyle(double size, bool bold, Color color,
                                      platform::TextAlignment alignment, std::string text = {}) {
  // [=] copies every argument into the callback. An empty `text` leaves the label's text alone,
  // which is how Caption sets its own text afterwards.
  return [=](View& v) {
    auto& l = static_cast<Label&>(v);
    l.setFont(bold ? Font::boldSystemFont(size) : Font::systemFont(size));
    l.setTextColor(color);
    l.setTextAlignment(alignment);
    if (!text.empty()) l.setText(text);
  };
}

// A small centred caption in the language of the moment the nib is loaded.
std::function<void(View&)> Caption(const std::string& key, Color color) {
  return [key, color](View& v) {
    LabelStyle(11, false, color, platform::TextAlignment::Center)(v);
    // The localised text is looked up each time the callback runs, not when the layout is
    // registered.
    static_cast<Label&>(v).setText(platform::LocalizedString(key));
  };
}

// The profile header: face, name and the two counts at the top, the settings or follow button,
// the profile text below. The buttons lie on the cell itself, over the content view, because the
// cell's content view takes no touches.
NibView ProfileTopCell() {
  using platform::TextAlignment;
  const Color dark = Color::rgb255(51, 51, 51);
  const Color grey = Color::rgb255(136, 136, 136);
  // 320 by 176. The face spans 15 to 87 both ways and the name and counts start at x 100. The
  // settings or follow button takes y 92 to 122, and the profile text takes y 134 to 168, leaving
  // 8 points below it.
  NibView cell{
      .className = "ProfileTopCell", .baseClass = "UITableViewCell", .frame = Rect(0, 0, 320, 176)};
  cell.children = {
      {.className = "UIUserFaceView",
       .baseClass = "UIImageView",
       .frame = Rect(15, 15, 72, 72),
       .outlet = "imageFace",
       .attributes = {{"cornerCircle", true}},
       .configure =
           [](View& v) {
             // The placeholder is set only if the view made for UIUserFaceView is an image view;
             // otherwise it stays empty.
             if (auto* image = dynamic_cast<platform::ImageView*>(&v))
               image->setImage(platform::Image::named(UIUserFaceView::kPlaceholderImage));
           },
       .inContentView = true},
      {.className = "UILabel",
       .frame = Rect(100, 15, 205, 24),
       .outlet = "labelName",
       .configure = LabelStyle(17, true, dark, TextAlignment::Left),
       .inContentView = true},
      {.className = "UILabel",
       .frame = Rect(100, 44, 95, 20),
       .outlet = "labelFollow",
       .configure = LabelStyle(17, true, kRed, TextAlignment::Center, "0"),
       .inContentView = true},
      {.className = "UILabel",
       .frame = Rect(100, 64, 95, 16),
       .accessibilityIdentifier = "captionFollow",
       .configure = Caption("FollowCount", grey),
       .inContentView = true},
      {.className = "UILabel",
       .frame = Rect(210, 44, 95, 20),
       .outlet = "labelFollower",
       .configure = LabelStyle(17, true, kRed, TextAlignment::Center, "0"),
       .inContentView = true},
      {.className = "UILabel",
       .frame = Rect(210, 64, 95, 16),
       .accessibilityIdentifier = "captionFollower",
       .configure = Caption("FollowerCount", grey),
       .inContentView = true},
      {.className = "TTTAttributedLabel",
       .baseClass = "UILabel",
       .frame = Rect(15, 134, 290, 34),
       .outlet = "labelProfile",
       .configure =
           [dark](View& v) {
             auto& l = static_cast<Label&>(v);
             l.setFont(Font::systemFont(13));
             l.setTextColor(dark);
             // Zero lines lets the profile text wrap onto any number of lines within its
             // 34-point-high frame.
             l.setNumberOfLines(0);
           },
       .inContentView = true},
      // Buttons over the counts: they open the follow lists.
      {.className = "UIButton", .frame = Rect(100, 42, 95, 40), .outlet = "buttonToFollow"},
      {.className = "UIButton", .frame = Rect(210, 42, 95, 40), .outlet = "buttonFollower"},
      // Own page: settings; other users: follow. Both in the same place, one shown.
      {.className = "UIButton",
       .frame = Rect(100, 92, 205, 30),
       .outlet = "buttonSetting",
       .actions = {{"onSetting:", ControlEventTouchUpInside}},
       .configure =
           [](View& v) {
             // A red glyph with a red 1-point border and 8-point corners. The follow button shares
             // this exact frame.
             IconButton("fa-cog", 18, kRed)(v);
             v.layer().borderColor = kRed;
             v.layer().borderWidth = 1;
             v.layer().cornerRadius = 8;
           }},
      {.className = "UIFollowButton",
       .baseClass = "UIButton",
       .frame = Rect(100, 92, 205, 30),
       .outlet = "buttonFollow",
       .configure =
           [](View& v) {
             // Filled red, with the same 8-point corners as the settings button whose place it
             // takes.
             v.setBackgroundColor(kRed);
             v.layer().cornerRadius = 8;
             v.setHidden(true);  // shown instead of the settings button on other users' pages
           }},
  };
  return cell;
}

// The camera and filter picker: the top bar, the square preview's place, the filter strip hidden
// behind the bottom bar (it slides up when shown) and the bottom bar.
NibView QenImagePicker() {
  // The root fills 320 by 568. The top bar takes y 0 to 44 and the bottom bar y 468 to 568,
  // leaving 424 points between them.
  NibView root{.className = "UIView",
               .frame = Rect(0, 0, 320, 568),
               .accessibilityIdentifier = "QenImagePicker",
               .configure = [](View& v) { v.setBackgroundColor(Color::black()); }};
  // 44 high: the preview, moved up 34 points to y 44 while the filters show, stays whole.
  NibView top{.className = "UIView", .frame = Rect(0, 0, 320, 44), .outlet = "topBar"};
  // The four 44-wide buttons sit at x 4, 98, 178 and 272. The last ends at 316, 4 points from the
  // right edge, matching the cancel button's 4 points on the left.
  top.children = {
      {.className = "UIButton",
       .frame = Rect(4, 2, 44, 40),
       .outlet = "cancelButton",
       .actions = {{"cancel:", ControlEventTouchUpInside}},
       .configure = IconButton("fa-times")},
      {.className = "UIButton",
       .frame = Rect(98, 2, 44, 40),
       .outlet = "flashToggleButton",
       .actions = {{"toggleFlash:", ControlEventTouchUpInside}},
       .configure = ToggleButton("fa-bolt")},
      {.className = "UIButton",
       .frame = Rect(178, 2, 44, 40),
       .outlet = "blurToggleButton",
       .actions = {{"toggleBlur:", ControlEventTouchUpInside}},
       .configure = ToggleButton("fa-dot-circle-o")},
      {.className = "UIButton",
       .frame = Rect(272, 2, 44, 40),
       .outlet = "cameraToggleButton",
       .actions = {{"switchCamera", ControlEventTouchUpInside}},
       .configure = IconButton("fa-refresh")},
  };
  // The filter background (78 high) and the strip (75 high) both start hidden at the bottom bar's
  // y 468, so both lie inside the bar's 100 points.
  NibView background{.className = "UIImageView",
                     .frame = Rect(0, 468, 320, 78),
                     .outlet = "filtersBackgroundImageView",
                     .configure = [](View& v) {
                       v.setBackgroundColor(Color::rgb255(24, 24, 24));
                       v.setHidden(true);
                     }};
  NibView strip{.className = "UIScrollView",
                .frame = Rect(0, 468, 320, 75),
                .outlet = "filterScrollView",
                .configure = [](View& v) { v.setHidden(true); }};
  NibView bottom{.className = "UIView", .frame = Rect(0, 468, 320, 100), .outlet = "photoBar"};
  // The library and retake buttons share one frame at x 20. The filters toggle mirrors it at x
  // 248, ending at 300, 20 points from the right.
  bottom.children = {
      {.className = "UIButton",
       .frame = Rect(20, 30, 52, 40),
       .outlet = "libraryToggleButton",
       .actions = {{"switchToLibrary:", ControlEventTouchUpInside}},
       .configure = IconButton("fa-folder-o", 24)},
      {.className = "UIButton",
       .frame = Rect(20, 30, 52, 40),
       .outlet = "retakeButton",
       .actions = {{"retakePhoto:", ControlEventTouchUpInside}},
       .configure =
           [](View& v) {
             IconButton("fa-repeat", 24)(v);
             // Hidden at load, so only the library button shows in the shared place.
             v.setHidden(true);
           }},
      {.className = "UIButton",
       .frame = Rect(120, 15, 80, 70),
       .outlet = "photoCaptureButton",
       .actions = {{"takePhoto:", ControlEventTouchUpInside}},
       .configure =
           [](View& v) {
             auto& b = static_cast<Button&>(v);
             b.setImage(platform::Image::named("camera-icon"));
             b.setBackgroundColor(kRed);
             // A radius of 35 is half the 70-point height, which rounds both ends of the 80 by 70
             // button.
             b.layer().cornerRadius = 35;
             b.setTitleColor(Color::white());
           }},
      {.className = "UIButton",
       .frame = Rect(248, 30, 52, 40),
       .outlet = "filtersToggleButton",
       .actions = {{"toggleFilters:", ControlEventTouchUpInside}},
       .configure = ToggleButton("fa-magic", 24)},
  };
  // The root's children are added in this order: top bar, filter background, strip, then the
  // bottom bar last.
  root.children = {std::move(top), std::move(background), std::move(strip), std::move(bottom)};
  return root;
}

}  // namespace

// Classes are registered before the layouts that name them. For the three layouts with
// ownerIsFirstObject true, the top-level view is of the owner class itself. The picker's top-level
// view is a plain UIView, and its outlets such as topBar and photoBar bind to the separate
// QenImagePickerController owner.
void registerAll() {
  registerClasses();
  platform::RegisterNibLayout({.name = MiniVoicePlayer::kNibName,
                               .ownerClass = "MiniVoicePlayer",
                               .ownerIsFirstObject = true,
                               .topLevel = {PlayerBar("MiniVoicePlayer")}});
  platform::RegisterNibLayout({.name = MiniVoicePlayerArray::kNibName,
                               .ownerClass = "MiniVoicePlayerArray",
                               .ownerIsFirstObject = true,
                               .topLevel = {PlayerBar("MiniVoicePlayerArray")}});
  platform::RegisterNibLayout({.name = "ProfileTopCell",
                               .ownerClass = "ProfileTopCell",
                               .ownerIsFirstObject = true,
                               .topLevel = {ProfileTopCell()}});
  platform::RegisterNibLayout({.name = "QenImagePicker",
                               .ownerClass = "QenImagePickerController",
                               .ownerIsFirstObject = false,
                               .topLevel = {QenImagePicker()}});
}

}  // namespace NibLayouts
