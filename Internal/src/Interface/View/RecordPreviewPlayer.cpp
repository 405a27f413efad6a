/*
 * Builds a play/pause button and a seek slider, and keeps one audio player for the stored URL. The
 * player is made lazily: onPush calls load, which sets the slider's range to the file's duration
 * and adds two observers. One observer moves the slider with playback and the other calls
 * forceStop at the end. status_ (0, 1 or 2) sets the glyph and whether the controls are enabled,
 * and start plays or pauses to match it. setSoundFromURL drops any player, so the next push
 * reloads.
 */
#include "Interface/View/RecordPreviewPlayer.h"

#include <cmath>

#include "Platform/graphics/font.h"
#include "Platform/ui/button.h"
#include "Platform/ui/slider.h"

namespace {
const platform::Color kBrand(233 / 255.0, 58 / 255.0, 54 / 255.0, 1);
const platform::Color kGrey(193 / 255.0, 193 / 255.0, 193 / 255.0, 1);
}  // namespace

// The slider starts 8 points right of the 44-wide button and leaves 8 at the right edge. For width
// 280 it spans x 52 to 272, 220 wide. A frame narrower than 60 gives it width 0.
RecordPreviewPlayer::RecordPreviewPlayer(const platform::Rect& frame) : platform::View(frame) {
  buttonPlayStop = std::make_shared<platform::Button>(platform::Rect(0, 0, 44, frame.height()));
  buttonPlayStop->titleLabel()->setFont(platform::Font::iconFont(20));
  buttonPlayStop->setTitleColor(kBrand, platform::ControlStateNormal);
  buttonPlayStop->setTitleColor(kGrey, platform::ControlStateDisabled);
  buttonPlayStop->setAccessibilityIdentifier("preview.play");
  sliderProgress = std::make_shared<platform::Slider>(
      platform::Rect(52, 0, std::max(0.0, frame.width() - 60), frame.height()));
  sliderProgress->setTintColor(kBrand);
  sliderProgress->setAccessibilityIdentifier("preview.seek");
  addSubview(buttonPlayStop);
  addSubview(sliderProgress);
  buttonPlayStop->addTarget(
      this, "onPush:", [this](platform::Control&) { onPush(); },
      platform::ControlEventTouchUpInside);
  sliderProgress->addTarget(
      this, "onSeekChange:",
      [this](platform::Control&) {
        // Before the first load there is no player, so dragging the slider changes nothing.
        if (player_) player_->seekToTime(sliderProgress->value());
      },
      platform::ControlEventValueChanged);
  setUIForStatus();
}

RecordPreviewPlayer::~RecordPreviewPlayer() { dropPlayer(); }

std::shared_ptr<RecordPreviewPlayer> RecordPreviewPlayer::makeFromXIB() {
  return std::make_shared<RecordPreviewPlayer>(platform::Rect(0, 0, 280, 44));
}

void RecordPreviewPlayer::layoutSubviews() {
  const auto b = bounds();
  buttonPlayStop->setFrame({0, 0, 44, b.height()});
  sliderProgress->setFrame({52, 0, std::max(0.0, b.width() - 60), b.height()});
}

void RecordPreviewPlayer::dropPlayer() {
  if (!player_) return;
  player_->pause();
  if (timeObserver_) player_->removeTimeObserver(timeObserver_);
  // The end observer belongs to the item, so it is removed through the player's current item.
  if (endObserver_ && player_->currentItem())
    player_->currentItem()->removeEventObserver(endObserver_);
  // Zeroing the ids keeps a later load from removing stale observers.
  timeObserver_ = endObserver_ = 0;
  player_.reset();
}

void RecordPreviewPlayer::setSoundFromURL(const std::string& url) {
  stringURL_ = url;
  dropPlayer();
}

bool RecordPreviewPlayer::load() {
  dropPlayer();
  auto item = platform::PlayerItem::Create(stringURL_);
  const double duration = item->assetDuration();
  // A NaN, infinite or zero duration counts as unplayable. Status 2 disables both controls and no
  // player is kept.
  if (item->error() || !std::isfinite(duration) || duration <= 0) {
    status_ = 2;
    setUIForStatus();
    return false;
  }
  player_ = platform::AudioPlayer::Create(item);
  sliderProgress->setMinimumValue(0);
  sliderProgress->setMaximumValue(duration);
  sliderProgress->setValue(0);
  // The observers capture only a weak pointer, so they never keep the view alive.
  std::weak_ptr<platform::View> weak = weak_from_this();
  timeObserver_ = player_->addPeriodicTimeObserver(0.1, [weak](double t) {
    if (auto self = std::static_pointer_cast<RecordPreviewPlayer>(weak.lock()))
      self->sliderProgress->setValue(t);
  });
  endObserver_ = item->addEventObserver(platform::PlayerItem::Event::DidPlayToEnd, [weak] {
    if (auto self = std::static_pointer_cast<RecordPreviewPlayer>(weak.lock())) self->forceStop();
  });
  status_ = 0;
  setUIForStatus();
  return true;
}

void RecordPreviewPlayer::forceStop() {
  // Status 2 is kept, anything else becomes stopped, and the player rewinds to 0.
  status_ = status_ == 2 ? 2 : 0;
  setUIForStatus();
  if (!player_) return;
  player_->pause();
  player_->seekToTime(0);
}

void RecordPreviewPlayer::onPush() {
  if (status_ == 2) return;
  if (status_ == 1) {
    status_ = 0;
  } else {
    status_ = 1;
    // If load fails it has already set status 2 and the UI, so this returns before start.
    if (!player_ && !load()) return;
  }
  setUIForStatus();
  start();
}

void RecordPreviewPlayer::start() {
  if (!player_) return;
  if (status_ != 0)
    player_->play();
  else
    player_->pause();
}

void RecordPreviewPlayer::setUIForStatus() {
  static const char* const kGlyphs[] = {"fa-play", "fa-pause", "fa-chain-broken"};
  // An out-of-range status shows the broken-link glyph.
  buttonPlayStop->setTitle(platform::IconGlyph(kGlyphs[status_ < 0 || status_ > 2 ? 2 : status_]),
                           platform::ControlStateNormal);
  buttonPlayStop->setEnabled(status_ != 2);
  sliderProgress->setEnabled(status_ != 2);
}
