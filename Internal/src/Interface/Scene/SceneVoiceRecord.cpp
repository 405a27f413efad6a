/*
 * The screen that records a voice for a new post or for a comment on `parentPost`, then uploads it
 * with an optional photo and posts it. `loadView` lays out the controls; `viewDidLoad` deletes the
 * previous visit's files and adds the preview player, the count label and the recording HUD; the
 * first granted microphone answer starts a count of 3, whose end makes the HUD record into the CAF
 * path. A finished recording is encoded to the MP3 path while the main loop turns, and the
 * controls switch between the not-recorded, counting and recorded states. Done uploads the
 * thumbnail, the photo and the voice, each only while its URL is unknown, then sends the comment
 * or the message. The `posting_` flag keeps one attempt at a time, and every path out of a post
 * ends by stopping the busy overlay.
 */
#include "Interface/Scene/SceneVoiceRecord.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Interface/MainStoryboard.h"
#include "Interface/View/ImagePreview.h"
#include "Interface/View/UICommentEditorDelegate.h"
#include "Interface/View/UIShareButton.h"
#include "Location/MyLocation.h"
#include "Platform/base/clock.h"
#include "Platform/base/dispatch.h"
#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/base/loop_wait.h"
#include "Platform/base/run_loop.h"
#include "Platform/base/weak.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/paths.h"
#include "Platform/graphics/font.h"
#include "Platform/media/audio_session.h"
#include "Platform/media/media_url.h"
#include "Platform/media/mp3_decoder.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/button.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/window.h"
#include "Services/AnalyticsWrapper.h"
#include "Services/AppDelegate.h"
#include "Services/CommentData.h"
#include "Services/Coord2D.h"
#include "Services/CustomAlertView.h"
#include "Services/FaceBook.h"
#include "Services/ImageClipper.h"
#include "Services/Line.h"
#include "Services/MineUserData.h"
#include "Services/MyS3File.h"
#include "Services/NETCommentPost.h"
#include "Services/PostData.h"
#include "Services/PostDataResult.h"
#include "Services/TwitterController.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Services/UIViewControllerAPP.h"
#include "Services/UserDataManager.h"
#include "Voice/LameWrapper.h"
#include "Voice/MiniVoicePlayer.h"
#include "Voice/VoiceFile.h"

namespace {

// Takes 0–255 components and makes an opaque colour; RGB(90, 90, 90) gives about 0.353 for each
// channel.
platform::Color RGB(int r, int g, int b) {
  return platform::Color(r / 255.0, g / 255.0, b / 255.0, 1);
}

std::string Localized(const std::string& key) { return platform::LocalizedString(key); }

// A plain bar button whose title is an icon glyph drawn in the 20-point icon font.
std::shared_ptr<platform::BarButtonItem> GlyphItem(const std::string& glyph) {
  auto item = platform::BarButtonItem::withTitle(platform::IconGlyph(glyph),
                                                 platform::BarButtonItem::Style::Plain);
  platform::TextAttributes font;
  font.font = platform::Font::iconFont(20);
  item->setTitleTextAttributes(font);
  return item;
}

// The grey 14-point bold caption used above each section; `id` becomes its accessibility
// identifier.
std::shared_ptr<platform::Label> Caption(const platform::Rect& frame, const std::string& text,
                                         const std::string& id) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setFont(platform::Font::boldSystemFont(14));
  label->setTextColor(RGB(90, 90, 90));
  label->setText(text);
  label->setAccessibilityIdentifier(id);
  return label;
}

// A light grey filled view; the callers give it a height of 1, so it draws a separator line.
std::shared_ptr<platform::View> Border(const platform::Rect& frame) {
  auto border = std::make_shared<platform::View>(frame);
  border->setBackgroundColor(RGB(220, 220, 220));
  return border;
}

// Red while enabled and light grey while disabled, so `setSavedVoicesEnabled(false)` greys the
// saved-voice buttons. The glyph title is set later by `SetGlyphTitle`.
std::shared_ptr<platform::Button> GlyphButton(const platform::Rect& frame, const std::string& id) {
  auto button = std::make_shared<platform::Button>(frame);
  button->setTitleColor(RGB(233, 58, 54), platform::ControlStateNormal);
  button->setTitleColor(RGB(193, 193, 193), platform::ControlStateDisabled);
  button->setAccessibilityIdentifier(id);
  return button;
}

// Only the normal-state title is set; the font size is chosen per button (26 or 30 in
// `viewDidLoad`).
void SetGlyphTitle(platform::Button& button, const std::string& glyph, double size) {
  button.titleLabel()->setFont(platform::Font::iconFont(size));
  button.setTitle(platform::IconGlyph(glyph), platform::ControlStateNormal);
}

// Forwards the end of the count to the screen without owning it.
class CountForwarder : public UICountLabelDelegate {
 public:
  // Holds only a weak reference, so the count label never keeps the screen alive; once the screen
  // is gone, a count end is dropped.
  explicit CountForwarder(std::weak_ptr<SceneVoiceRecord> screen) : screen_(std::move(screen)) {}
  void notifyCountEnd() override {
    if (auto s = screen_.lock()) s->notifyCountEnd();
  }

 private:
  std::weak_ptr<SceneVoiceRecord> screen_;
};

// Reads the whole file as bytes. It gives nullopt only when the file cannot be opened; an existing
// empty file gives an empty vector.
std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

// A synchronous upload; the main loop keeps turning (and drawing) while it runs. The file's
// public URL, or nullopt when it failed (or the application ended meanwhile: the upload is then
// left to itself, owning its file).
std::optional<std::string> Upload(MyS3File file) {
  // The job is shared with the closure, so it stays alive for as long as the save runs. A save
  // that gives no result counts as a failure, and on success the job's `url` is returned as it
  // stands.
  auto job = std::make_shared<MyS3File>(std::move(file));
  if (!platform::ResultTurningMainLoop<bool>([job] { return job->save(); }).value_or(false))
    return std::nullopt;
  return job->url;
}

}  // namespace

// ---------------------------------------------------------------- scene

std::shared_ptr<SceneVoiceRecord> SceneVoiceRecord::firstScreenOf(
    const std::shared_ptr<platform::ViewController>& navigation) {
  // Accepts either a navigation controller or the screen itself. For a stack, only its bottom
  // controller is checked; an empty stack, or another screen at the bottom, gives nullptr.
  auto nav = std::dynamic_pointer_cast<platform::NavigationController>(navigation);
  if (!nav) return std::dynamic_pointer_cast<SceneVoiceRecord>(navigation);
  auto stack = nav->viewControllers();
  return stack.empty() ? nullptr : std::dynamic_pointer_cast<SceneVoiceRecord>(stack.front());
}

SceneVoiceRecord::SceneVoiceRecord() = default;

// Clears the count label's delegate, so a label that outlives the screen no longer forwards to it.
SceneVoiceRecord::~SceneVoiceRecord() {
  if (labelCount) labelCount->setDelegate({});
}

// The fixed file the HUD records into. It is shared by every visit and deleted at each load and on
// cancel.
std::string SceneVoiceRecord::recordingPath() {
  return platform::Fmt("%@/Documents/MySound.caf", platform::Paths::current()->home());
}

// The encoded voice, which the preview, a saved-voice choice and the upload all read. A file left
// by an earlier encoding or a saved-voice choice counts as the voice to post.
std::string SceneVoiceRecord::currentMP3Path() {
  return platform::Fmt("%@/Documents/MySound.mp3", platform::Paths::current()->home());
}

// Builds the controls by hand at fixed frames laid out for a 320-point-wide screen. Styling that
// depends on other objects (glyphs, player, HUD) waits for `viewDidLoad`.
void SceneVoiceRecord::loadView() {
  auto root = std::make_shared<platform::View>(platform::Screen::bounds());
  root->setBackgroundColor(platform::Color::white());
  setView(root);
  // Voice: caption, saved voices, the preview and record-again.
  labelVoice = Caption({20, 14, 180, 24}, Localized("RecordCaptionVoice"), "labelVoice");
  buttonLoad = GlyphButton({212, 8, 44, 36}, "buttonLoad");
  buttonSave = GlyphButton({260, 8, 44, 36}, "buttonSave");
  viewPositionPlayer = std::make_shared<platform::View>(platform::Rect(16, 44, 240, 44));
  buttonRecord = GlyphButton({260, 44, 44, 44}, "buttonRecord");
  viewPositionPlayer->setAccessibilityIdentifier("viewPositionPlayer");
  viewBorder = Border({20, 100, 280, 1});
  viewBorder->setAccessibilityIdentifier("viewBorder");

  // Photo: caption and the slot with its remove button.
  labelPhoto = Caption({20, 108, 280, 24}, Localized("RecordCaptionPhoto"), "labelPhoto");
  imagePreview = ImagePreview::initWithFrame({20, 136, 280, 180});
  imagePreview->setAccessibilityIdentifier("imagePreview");
  buttonPictureRelease = GlyphButton({266, 128, 40, 40}, "buttonPictureRelease");
  viewBorder1 = Border({20, 328, 280, 1});
  viewBorder1->setAccessibilityIdentifier("viewBorder1");

  // Share targets.
  labelShare = Caption({20, 336, 280, 24}, Localized("Share"), "labelShare");
  // Each row points at the member to fill, so the three share buttons are made by one loop.
  struct Toggle {
    std::shared_ptr<UIShareButton>* button;
    const char* title;
    double x;
    const char* id;
  };
  const Toggle toggles[] = {{&buttonTwitter, "Twitter", 20, "buttonTwitter"},
                            {&buttonFacebook, "Facebook", 116, "buttonFacebook"},
                            {&buttonLine, "LINE", 212, "buttonLine"}};
  for (const auto& t : toggles) {
    *t.button = std::make_shared<UIShareButton>(platform::Rect(t.x, 366, 88, 44));
    (*t.button)->setTitle(std::string(t.title), platform::ControlStateNormal);
    (*t.button)->setAccessibilityIdentifier(t.id);
  }

  // Added in this order, so later views lie above earlier ones where their frames overlap (the
  // remove button lies over the photo slot).
  for (const std::shared_ptr<platform::View>& v :
       std::initializer_list<std::shared_ptr<platform::View>>{
           labelVoice, buttonLoad, buttonSave, viewPositionPlayer, buttonRecord, viewBorder,
           labelPhoto, imagePreview, buttonPictureRelease, viewBorder1, labelShare, buttonTwitter,
           buttonFacebook, buttonLine})
    root->addSubview(v);

  // Actions of the layout.
  auto connect = [&](const std::shared_ptr<platform::Button>& b, const char* action,
                     void (SceneVoiceRecord::*fn)(const void*)) {
    b->addTarget(this, action,
                 platform::ActionFor<platform::Control>(
                     this, [fn](SceneVoiceRecord& s, platform::Control& c) { (s.*fn)(&c); }),
                 platform::ControlEventTouchUpInside);
  };
  connect(buttonRecord, "btnRecordTapped:", &SceneVoiceRecord::btnRecordTapped);
  connect(buttonSave, "btnSaveTapped:", &SceneVoiceRecord::btnSaveTapped);
  connect(buttonLoad, "btnLoadTapped:", &SceneVoiceRecord::btnLoadTapped);
  connect(buttonPictureRelease, "onPictureRelease:", &SceneVoiceRecord::onPictureRelease);
}

void SceneVoiceRecord::viewDidLoad() {
  // Every action below captures `this`, so the screen must be owned by a `shared_ptr` by now.
  Scene::viewDidLoad();
  auto me = platform::SharedFrom(this);

  // Every visit starts without a recording.
  std::error_code ec;
  // Removal errors are ignored (a missing file is the normal case); without this, a voice from an
  // earlier visit would be posted again.
  std::filesystem::remove(recordingPath(), ec);
  std::filesystem::remove(currentMP3Path(), ec);

  voicePlayer = MiniVoicePlayer::makeFromXIB();
  if (auto play = voicePlayer->buttonPlayStop.lock())
    play->setAccessibilityIdentifier("preview.play");
  if (auto seek = voicePlayer->sliderProgress.lock())
    seek->setAccessibilityIdentifier("preview.seek");
  // The player keeps its own origin but takes the placeholder's size, and is then nested inside
  // the placeholder.
  const auto place = viewPositionPlayer->frame();
  voicePlayer->setFrame(
      {voicePlayer->frame().x(), voicePlayer->frame().y(), place.width(), place.height()});
  viewPositionPlayer->addSubview(voicePlayer);
  // Points the preview at the CAF path, which was just removed, so there is nothing to play until
  // a recording or a saved voice replaces it.
  voicePlayer->setSoundFromURL(platform::MediaFileURL(recordingPath()));
  voicePlayer->load();

  labelQuestion = std::make_shared<platform::Label>(platform::Rect(0, 78, 320, 40));
  labelQuestion->setFont(platform::Font::systemFont(23));
  labelQuestion->setTextAlignment(platform::TextAlignment::Center);
  labelQuestion->setText(Localized(isCommentMode() ? "SpeakComment" : "SpeakSomething"));
  labelQuestion->setAccessibilityIdentifier("record.question");
  labelQuestion->setHidden(false);

  SetGlyphTitle(*buttonRecord, "fa-repeat", 26);
  SetGlyphTitle(*buttonLoad, "fa-folder-o", 26);
  SetGlyphTitle(*buttonSave, "fa-floppy-o", 26);
  SetGlyphTitle(*buttonPictureRelease, "fa-times-circle-o", 30);

  // The large count label sits over the middle of the screen; its end reaches `notifyCountEnd`
  // through the forwarder.
  labelCount = UICountLabel::initWithFrame({0, 200, 320, 128});
  labelCount->setTextAlignment(platform::TextAlignment::Center);
  labelCount->setFont(platform::Font::systemFont(128));
  labelCount->setAccessibilityIdentifier("record.count");
  // The forwarder is kept in a member, so it lives as long as the screen.
  countForwarder_ = std::make_shared<CountForwarder>(platform::WeakFrom(this));
  labelCount->setDelegate(countForwarder_);
  buttonRecord->setHidden(true);

  // The HUD covers the whole view. Its delegate is weak, so the HUD does not keep the screen
  // alive.
  voiceHud = std::make_shared<Korvane>(view()->frame());
  voiceHud->title = Localized("VoiceTitle");
  voiceHud->delegate = std::weak_ptr<KorvaneDelegate>(me);
  voiceHud->setAccessibilityIdentifier("record.hud");

  auto nav = navigationController();
  // Placed on the navigation controller's view when there is one, so the busy overlay also covers
  // the bar and its cancel and done buttons.
  indicator = UIGrayActivityIndicator::initWithParent(nav ? nav->view() : view());

  imagePreview->parentController = me;
  // A new or removed photo drops both cached photo URLs, so the next Done uploads the current
  // photo again.
  imagePreview->onPhotoChanged =
      platform::BindWeak(this, [](SceneVoiceRecord* s) { s->photoChanged(); });

  // These are added after the layout's views, so the prompt, the HUD and the count draw above
  // them.
  view()->addSubview(labelQuestion);
  view()->addSubview(voiceHud);
  view()->addSubview(labelCount);

  // The share types 0, 1 and 2 match Twitter, Facebook and LINE, in the order of the layout's
  // toggles.
  buttonTwitter->layoutWithShareType(0);
  buttonFacebook->layoutWithShareType(1);
  buttonLine->layoutWithShareType(2);

  // Starts in the counting layout; `firstAppear` lets only the first granted appearance start the
  // count.
  setFirstRecordUI();
  firstAppear = true;

  auto cancel = GlyphItem("fa-times");
  cancel->setTarget(
      this, "onCancel:",
      platform::ActionFor<platform::BarButtonItem>(
          this, [](SceneVoiceRecord& s, platform::BarButtonItem& item) { s.onCancel(&item); }));
  cancel->setAccessibilityIdentifier("record.cancel");
  auto done = GlyphItem("fa-check");
  done->setTarget(
      this, "onDone:",
      platform::ActionFor<platform::BarButtonItem>(
          this, [](SceneVoiceRecord& s, platform::BarButtonItem& item) { s.onDone(&item); }));
  done->setAccessibilityIdentifier("record.done");
  // The buttons go on the navigation item of the stack's top controller, which is this screen when
  // it is shown on top.
  auto item = nav ? nav->topViewController()->navigationItem() : navigationItem();
  item->setLeftBarButtonItem(cancel);
  item->setRightBarButtonItem(done);
}

void SceneVoiceRecord::viewDidAppear(bool animated) {
  setScreenName("SceneVoiceRecord");
  Scene::viewDidAppear(animated);
  // Every appearance asks again, also on the way back from the voice or share pickers.
  auto session = platform::AudioSession::sharedInstance();
  // Asked at every appearance; the answer comes on another thread and is handled on the main one.
  auto answered = platform::BindWeak(this, [](SceneVoiceRecord* s, bool granted) {
    // A refused microphone shows an error and leaves the screen through the cancel path; the
    // recording file is removed and the screen is dismissed or replaced.
    if (!granted) {
      std::make_shared<CustomAlertView>()->okOnly("ERROR", Localized("NoPermissionMicrophone"));
      s->onCancel();
      return;
    }
    // Later appearances (after a picker closes) keep whatever state the screen is in.
    if (!s->firstAppear) return;
    // The bar stays locked during the count and the recording. It is unlocked again by the
    // recorded, failed and cancelled paths.
    s->setNavigationBarEnabled(false);
    s->labelCount->setCount(3);
    s->labelQuestion->setHidden(false);
    s->firstAppear = false;
  });
  session->requestRecordPermission([answered](bool granted) {
    platform::DispatchMainAsync([answered, granted] { answered(granted); });
  });
}

// Without a navigation controller this does nothing, and there is no bar to lock.
void SceneVoiceRecord::setNavigationBarEnabled(bool enabled) {
  if (auto nav = navigationController()) nav->navigationBar()->setUserInteractionEnabled(enabled);
}

// ---------------------------------------------------------------- states of the controls

// The saved-voice buttons stay in sight above the count; they take taps only while no count or
// recording runs (a picker opened meanwhile would hide a recording that then replaces the voice
// chosen in it).
void SceneVoiceRecord::setSavedVoicesEnabled(bool enabled) {
  buttonLoad->setEnabled(enabled);
  buttonSave->setEnabled(enabled);
}

// The state with nothing to post: only the voice caption, the saved-voice buttons and record-again
// are shown.
void SceneVoiceRecord::setNotRecordedUI() {
  setSavedVoicesEnabled(true);
  labelQuestion->setHidden(true);
  labelVoice->setHidden(false);
  buttonRecord->setHidden(false);
  for (const std::shared_ptr<platform::View>& v :
       std::initializer_list<std::shared_ptr<platform::View>>{
           labelPhoto, viewBorder, viewBorder1, voicePlayer, imagePreview, buttonPictureRelease,
           labelShare, buttonTwitter, buttonFacebook, buttonLine})
    v->setHidden(true);
}

// The counting state: only the prompt shows, and the saved voices are greyed out.
void SceneVoiceRecord::setFirstRecordUI() {
  setNotRecordedUI();
  labelQuestion->setHidden(false);
  buttonRecord->setHidden(true);
  labelVoice->setHidden(true);
  setSavedVoicesEnabled(false);
}

// A fresh count of 3; when it ends, `notifyCountEnd` starts the recording.
void SceneVoiceRecord::setStartRecordUI() {
  setFirstRecordUI();
  labelCount->setCount(3);
}

// The state with a voice to post: the preview, the photo slot and, outside comment mode, the share
// targets are shown.
void SceneVoiceRecord::setRecordedUI() {
  setSavedVoicesEnabled(true);
  labelQuestion->setHidden(true);
  for (const std::shared_ptr<platform::View>& v :
       std::initializer_list<std::shared_ptr<platform::View>>{labelVoice, buttonRecord, labelPhoto,
                                                              viewBorder, viewBorder1, voicePlayer,
                                                              imagePreview, buttonPictureRelease})
    v->setHidden(false);
  const bool share = !isCommentMode();
  for (const std::shared_ptr<platform::View>& v :
       std::initializer_list<std::shared_ptr<platform::View>>{labelShare, buttonTwitter,
                                                              buttonFacebook, buttonLine})
    v->setHidden(!share);
}

// ---------------------------------------------------------------- count and recording

void SceneVoiceRecord::notifyCountEnd() {
  // Stops any preview playback before the HUD starts recording.
  voicePlayer->forceStop();
  // Cleared first, so only a write failure reported during this start (through
  // `Korvane_voiceRecordFailedForSpace`, which sets it) skips the fallback below.
  writeFailed_ = false;
  voiceHud->startForFilePath(recordingPath());
  // Without input hardware, or with a capture device that refuses to open, the HUD cannot
  // record and says so; the screen must not stay locked. (A file that could not be made has
  // been answered already.)
  if (!voiceHud->isRecording() && !writeFailed_) {
    // The HUD is hidden and the start is handled as a user cancel: the not-recorded state and an
    // unlocked bar.
    voiceHud->setAlpha(0);
    voiceRecordCancelledByUser(*voiceHud);
  }
}

void SceneVoiceRecord::Korvane_voiceRecorded(Korvane&, const std::string& path, float length) {
  platform::Log(platform::Fmt("Sound recorded with file %@ for %.2f seconds",
                              std::filesystem::path(path).filename().string(), length));
  // The strong reference keeps the screen alive while the loop turns during the encoding, even if
  // it is popped meanwhile.
  auto keep = platform::SharedFrom(this);
  indicator->startAnimating();
  // The encoding runs while the loop turns: the busy overlay shows and turns meanwhile and takes
  // the touches, so no fixed spin is needed before it.
  bool encoded = false;
  platform::WaitTurningMainLoop([&encoded] { encoded = LameWrapper::convertCafToMP3(); });
  if (!encoded) {
    // The voice could not be written (the disk is full): the earlier voice, if any, stays.
    failedToWriteVoice();
    return;
  }
  // Drops the cached voice URL, so the new MP3 is uploaded on the next Done.
  voiceChanged();
  voicePlayer->setSoundFromURL(platform::MediaFileURL(currentMP3Path()));
  voicePlayer->load();
  setRecordedUI();
  indicator->stopAnimating();
  setNavigationBarEnabled(true);
}

// A recording file that could not be written ends like a failed encoding.
void SceneVoiceRecord::Korvane_voiceRecordFailedForSpace(Korvane&, const std::string& path) {
  platform::Log(platform::Fmt("Sound not recorded: %@ could not be written",
                              std::filesystem::path(path).filename().string()));
  failedToWriteVoice();
}

// Shared by a failed encoding and a failed write. It sets `writeFailed_`, so `notifyCountEnd` does
// not also run the cancel path.
void SceneVoiceRecord::failedToWriteVoice() {
  auto keep = platform::SharedFrom(this);
  writeFailed_ = true;
  voiceHud->setAlpha(0);
  // Reloads the preview from its current sound URL.
  voicePlayer->load();
  std::error_code ec;
  // If an MP3 from an earlier recording or a saved voice exists, the screen goes back to the
  // recorded state; otherwise it goes to the not-recorded state.
  if (std::filesystem::exists(currentMP3Path(), ec))
    setRecordedUI();
  else
    setNotRecordedUI();
  indicator->stopAnimating();
  setNavigationBarEnabled(true);
  std::make_shared<platform::AlertView>("Error", Localized("NotEnoughSpace"),
                                        std::weak_ptr<platform::AlertViewDelegate>(),
                                        std::string("OK"))
      ->show();
}

// Also used by `notifyCountEnd` when the HUD could not start; it resets the controls and unlocks
// the bar.
void SceneVoiceRecord::voiceRecordCancelledByUser(Korvane&) {
  voicePlayer->load();
  setNotRecordedUI();
  indicator->stopAnimating();
  setNavigationBarEnabled(true);
}

// Record-again locks the bar and restarts the count; the earlier MP3 stays until a new encoding
// succeeds.
void SceneVoiceRecord::btnRecordTapped(const void*) {
  setNavigationBarEnabled(false);
  setStartRecordUI();
}

// ---------------------------------------------------------------- photo and saved voices

void SceneVoiceRecord::onPictureRelease(const void* sender) { imagePreview->onClose(sender); }

void SceneVoiceRecord::photoChanged() {
  imageURL.reset();
  thumbnailURL.reset();
}

void SceneVoiceRecord::voiceChanged() { soundFileURL.reset(); }

void SceneVoiceRecord::btnSaveTapped(const void*) { VoiceFile::saveEffectedFile(); }

// The picker is shown modally in its own navigation controller and reports back through a weak
// delegate.
void SceneVoiceRecord::btnLoadTapped(const void*) {
  auto picker = std::make_shared<SceneSelectVoice>();
  picker->setDelegate(std::weak_ptr<SceneSelectVoiceDelegate>(platform::WeakFrom(this)));
  presentViewController(std::make_shared<AppNavigationController>(picker), true);
}

void SceneVoiceRecord::doneSelectVoice(const std::string&) {
  // Any chosen voice counts as new, so it is uploaded again, even if it matches the one already
  // sent.
  voiceChanged();
  // The chosen voice is the current MP3, also when no recording of this visit made one (the
  // microphone could not record): the preview plays it and it is shown as the voice to post,
  // with the photo and the share targets.
  std::error_code ec;
  if (std::filesystem::exists(currentMP3Path(), ec)) {
    voicePlayer->setSoundFromURL(platform::MediaFileURL(currentMP3Path()));
    setRecordedUI();
  }
  voicePlayer->load();
}

// A cancelled pick leaves the voice and the controls as they were.
void SceneVoiceRecord::cancelSelectVoice() {}

// ---------------------------------------------------------------- leaving

void SceneVoiceRecord::onCancel(const void*) {
  // Only the CAF file is removed here; an MP3 left on disk is deleted by the next visit's
  // `viewDidLoad`.
  voiceHud->removeFromSuperview();
  std::error_code ec;
  std::filesystem::remove(recordingPath(), ec);
  presentNextViewController();
}

// Leaving the screen: a modal presentation is dismissed; otherwise the window's root is replaced
// by "SceneHome" from the first storyboard found (this screen's, the stack's, then the main one).
void SceneVoiceRecord::presentNextViewController() {
  auto keep = platform::SharedFrom(this);
  auto nav = navigationController();
  std::shared_ptr<platform::ViewController> shown = nav;
  if (!shown) shown = keep;
  // `shown` is the navigation controller when there is one, so the whole modal stack is dismissed.
  if (shown->presentingViewController()) {
    shown->dismissViewController(true);
    return;
  }
  std::shared_ptr<platform::Storyboard> board = storyboard();
  if (!board && nav) board = nav->storyboard();
  if (!board) board = platform::Storyboard::named(MainStoryboard::kName);
  std::shared_ptr<platform::Window> window;
  if (auto app = AppDelegate::shared()) window = app->window;
  if (!window) window = platform::Application::shared()->keyWindow();
  if (window)
    window->setRootViewController(board->instantiateViewControllerWithIdentifier("SceneHome"));
}

// ---------------------------------------------------------------- posting

bool SceneVoiceRecord::isAnyShare() const {
  // True when at least one of the three share toggles is on.
  return buttonTwitter->isSelected() || buttonFacebook->isSelected() || buttonLine->isSelected();
}

// With no target chosen, the share chooser is shown first; its done leads to `doneSelectShare`,
// which posts even when nothing is selected there.
void SceneVoiceRecord::onDone(const void*) {
  // One attempt at a time (the busy overlay takes the touches meanwhile).
  if (posting_) return;
  if (isAnyShare()) {
    postAnyData();
    return;
  }
  auto chooser = std::make_shared<SceneSelectShare>();
  chooser->setDelegate(std::weak_ptr<SceneSelectShareDelegate>(platform::WeakFrom(this)));
  presentViewController(std::make_shared<AppNavigationController>(chooser), true);
}

// Copies the chooser's toggles onto this screen's buttons, so `donePost` shares to the same
// targets.
bool SceneVoiceRecord::doneSelectShare(SceneSelectShare& chooser) {
  buttonTwitter->setSelected(chooser.buttonTwitter->isSelected());
  buttonFacebook->setSelected(chooser.buttonFacebook->isSelected());
  buttonLine->setSelected(chooser.buttonLine->isSelected());
  postAnyData();
  return true;
}

// The steps run in order: thumbnail and photo, then voice, then the post. Each is skipped while
// its URL is cached, so a retry after an error only resends what is missing.
void SceneVoiceRecord::postAnyData() {
  if (posting_) return;
  auto keep = platform::SharedFrom(this);
  posting_ = true;
  // A new name for each attempt; the thumbnail and the photo of one attempt share it.
  nameMD5 = MyS3File::makeMD5StringFromUUID();
  // The uploads below wait with the loop turning, so the overlay shows without a fixed spin.
  indicator->startAnimating();

  // The clipper makes the full image and the thumbnail from the preview's image before either
  // upload.
  if (imagePreview->nowImage && !imageURL) {
    if (!imageClipper) imageClipper = std::make_shared<ImageClipper>();
    imageClipper->imageProcessing(imagePreview->nowImage, 0);
    // The photo is uploaded only after its thumbnail succeeds.
    if (postThumbNail() && postImage()) {
      AnalyticsWrapper::sendEventWithCategory("POST", "onImage", "WithImage");
    } else {
      errorPost(Localized("FailedSendImage"));
      return;
    }
  }

  std::error_code ec;
  // Without an MP3 the post goes out without a voice. In comment mode, `post()` then fails,
  // because a comment needs a voice URL.
  if (std::filesystem::exists(currentMP3Path(), ec) && !soundFileURL) {
    if (!postSound()) {
      errorPost(Localized("FailedSendSound"));
      return;
    }
    AnalyticsWrapper::sendEventWithCategory("POST", "onSound", "WithSound");
  }
  post();
}

// The thumbnail is sent as JPEG at quality 0.8 under the attempt's name, with the "jpg:thumb"
// kind. A missing clipper, thumbnail or name clears the URL and fails.
bool SceneVoiceRecord::postThumbNail() {
  if (!imageClipper || !imageClipper->nowThumbNail || !nameMD5) {
    thumbnailURL.reset();
    return false;
  }
  thumbnailURL = Upload(MyS3File("image/jpeg", "photo", *nameMD5, "jpg:thumb",
                                 imageClipper->nowThumbNail->jpegData(0.8)));
  return thumbnailURL.has_value();
}

// The same upload as the thumbnail, but of the full image with the "jpg" kind.
bool SceneVoiceRecord::postImage() {
  if (!imageClipper || !imageClipper->nowImage || !nameMD5) {
    imageURL.reset();
    return false;
  }
  imageURL = Upload(
      MyS3File("image/jpeg", "photo", *nameMD5, "jpg", imageClipper->nowImage->jpegData(0.8)));
  return imageURL.has_value();
}

bool SceneVoiceRecord::postSound() {
  auto bytes = ReadFile(currentMP3Path());
  // An empty or unreadable voice is never sent.
  const auto shared = bytes ? std::make_shared<const std::vector<std::uint8_t>>(*bytes) : nullptr;
  auto decoder = shared ? platform::Mp3Decoder::Open(shared) : nullptr;
  // A file that cannot be opened, or that decodes to a duration of 0, clears the voice URL and
  // fails.
  if (!decoder || !(decoder->duration() > 0)) {
    platform::Log("The voice to send is empty or damaged");
    soundFileURL.reset();
    return false;
  }
  soundFileURL = Upload(MyS3File("audio/mpeg", "voice", "mp3", std::move(*bytes)));
  return soundFileURL.has_value();
}

void SceneVoiceRecord::post() {
  // A comment needs `parentPost`; it carries the three uploaded URLs, the current user's data and
  // the creation time.
  if (isCommentMode()) {
    commentData = std::make_shared<CommentData>();
    commentData->parent_id = parentPost->dataID;
    commentData->soundURL = soundFileURL;
    commentData->imageURL = imageURL;
    commentData->thumbURL = thumbnailURL;
    if (auto mine = UserDataManager::Instance()->mineData()) commentData->userData = mine->userData;
    commentData->create_date = platform::Now();
    // A synchronous request: the main loop keeps turning while it waits (see the platform's
    // synchronous send), and it fails when the application ends meanwhile.
    const bool sent =
        soundFileURL && !soundFileURL->empty() && NETCommentPost::postToServer(commentData);
    // The comment path ends here on both outcomes: `donePost` leaves the screen, while `errorPost`
    // keeps it for a retry.
    if (sent)
      donePost();
    else
      errorPost(Localized("FailedSendMessage"));
    return;
  }
  // A post is tied to where the user stands: without a known position it is not sent.
  auto location = MyLocation::Instance();
  // The message is refused before any request is made; the uploaded files keep their cached URLs
  // for a later attempt.
  if (location->disableGetCoord()) {
    errorPost(MyLocation::noCoordMessage());
    return;
  }
  auto where = location->getNowLocation();
  auto request = std::make_shared<NETMessagePost>();
  request->delegate = platform::SharedFrom(this);
  // The coordinates are narrowed to float for the request. The answer comes later through the
  // request's delegate, this screen.
  request->makePostInterface(std::string(), -1, static_cast<float>(where->latitude()),
                             static_cast<float>(where->longitude()), imageURL, thumbnailURL,
                             std::nullopt, soundFileURL);
  request->postToServer();
}

// Keeps the reply for the share texts, then shares to each selected target in the order Facebook,
// Twitter, LINE, before the common end.
void SceneVoiceRecord::donePost(const std::shared_ptr<PostDataResult>& accepted) {
  auto keep = platform::SharedFrom(this);
  result = accepted;
  if (buttonFacebook->isSelected()) facebook();
  if (buttonTwitter->isSelected()) tweet();
  if (buttonLine->isSelected()) line();
  donePost();
}

std::string SceneVoiceRecord::shareText() const {
  // A reply without a share URL still makes a text, with an empty address.
  const std::string url = result && result->shareURL ? *result->shareURL : std::string();
  return platform::Fmt(Localized("ShareMessage"), "TAVRI", url);
}

void SceneVoiceRecord::facebook() {
  // The same address that `shareText` puts into the text is also handed over on its own.
  const std::string url = result && result->shareURL ? *result->shareURL : std::string();
  FaceBook::Instance()->post(shareText(), url);
  AnalyticsWrapper::sendEventWithCategory("Share", "onFacebook", "WithSNS");
}

void SceneVoiceRecord::tweet() {
  // The tweet carries the position as it is read now, not the one stored with the post.
  auto where = MyLocation::Instance()->getNowLocation();
  TwitterController::Instance()->presentSelectAccountFromViewWithMessage(
      view(), shareText(), where->latitude(), where->longitude());
  AnalyticsWrapper::sendEventWithCategory("Share", "onTweet", "WithSNS");
}

void SceneVoiceRecord::line() {
  // When LINE is missing, only an alert is shown, but the share event is still logged.
  if (Line::isLineInstalled())
    Line::shareText(shareText());
  else
    std::make_shared<CustomAlertView>()->okOnly("", Localized("LINE is not installed."));
  AnalyticsWrapper::sendEventWithCategory("Share", "onLine", "WithSNS");
}

// The common end of a successful post: it clears the busy state, hands a comment to the comment
// delegate if that still exists, shows the end alert and leaves the screen.
void SceneVoiceRecord::donePost() {
  auto keep = platform::SharedFrom(this);
  indicator->stopAnimating();
  posting_ = false;
  if (isCommentMode())
    if (auto d = delegateComment.lock()) d->requestAddComment(commentData);
  std::make_shared<CustomAlertView>()->okOnly(Localized("PostEndTitle"),
                                              Localized("PostEndMessage"));
  presentNextViewController();
}

// The screen stays, with its cached URLs, so Done can be tapped again; clearing `posting_` lets
// that retry through.
void SceneVoiceRecord::errorPost(const std::string& message) {
  auto alert = std::make_shared<platform::AlertView>(
      "Error", message, std::weak_ptr<platform::AlertViewDelegate>(), std::string("OK"));
  alert->show();
  indicator->stopAnimating();
  posting_ = false;
}
