/*
 * Binds a bar to one slot of an AudioManager and keeps its glyph and slider in step with the
 * manager's shared player. setManager drops the former row's observations, picks a starting
 * status, watches the item's end, then either syncs at once or waits for one status change of the
 * item. sync marks the bar unavailable or scales the slider and registers a periodic follow step,
 * which moves the slider and switches between the play and pause glyphs as the shared player
 * changes. Outside awakeFromNib, status_ changes only through setUIForStatus, which ignores
 * repeats.
 */
#include "Voice/MiniVoicePlayerArray.h"

#include "Platform/base/log.h"
#include "Platform/ui/nib.h"

using Status = platform::PlayerItem::Status;

namespace {
// Seconds between follow steps while the time observer is registered.
constexpr double kFollowInterval = 0.1;
}

MiniVoicePlayerArray::~MiniVoicePlayerArray() { observations_.remove(); }

std::shared_ptr<MiniVoicePlayerArray> MiniVoicePlayerArray::self() {
  // Needs the bar to be owned by a shared_ptr, as makeLayout and makeFromXIB make it; the closures
  // keep only weak copies of it.
  return std::static_pointer_cast<MiniVoicePlayerArray>(shared_from_this());
}

std::shared_ptr<MiniVoicePlayerArray> MiniVoicePlayerArray::makeLayout(
    const platform::Rect& frame) {
  return player_bar::MakeLayout<MiniVoicePlayerArray>(frame);
}

std::shared_ptr<MiniVoicePlayerArray> MiniVoicePlayerArray::makeFromXIB() {
  return player_bar::MakeFromNib<MiniVoicePlayerArray>(kNibName, "MiniVoicePlayerArray");
}

void MiniVoicePlayerArray::connectControls() { player_bar::ConnectControls(self()); }

// Drops earlier observations and the player before wiring the controls; manager_ and soundIndex_
// are kept.
void MiniVoicePlayerArray::awakeFromNib() {
  platform::View::awakeFromNib();
  observations_.remove();
  player_.reset();
  initSeekBar();
  connectControls();
  auto slider = sliderProgress.lock();
  auto button = buttonPlayStop.lock();
  if (slider && button) player_bar::ApplyLooks(*slider, *button);
  // Forces the first display.
  status_ = -1;
  // With status_ at -1 the unchanged check cannot skip this call, so the play glyph and enabled
  // controls are shown even though status_ starts at 0.
  setUIForStatus(0);
}

std::shared_ptr<platform::PlayerItem> MiniVoicePlayerArray::item() const {
  // Callers treat a null item as a slot with no voice.
  return manager_ ? manager_->getPlayerItem(soundIndex_) : nullptr;
}

void MiniVoicePlayerArray::setUIForStatus(std::int32_t status) {
  if (status == status_) return;
  status_ = status;
  // Only status 2 disables; any other value enables, and every value but 1 and 2 shows the play
  // glyph.
  const bool enabled = status != 2;
  if (auto button = buttonPlayStop.lock()) {
    button->setEnabled(enabled);
    button->setTitle(player_bar::GlyphForStatus(status), platform::ControlStateNormal);
  }
  if (auto slider = sliderProgress.lock()) slider->setEnabled(enabled);
}

void MiniVoicePlayerArray::setManager(std::shared_ptr<AudioManager> manager, std::int32_t index) {
  // Whatever the bar observed for its former row ends here.
  observations_.remove();
  manager_ = std::move(manager);
  soundIndex_ = index;
  // Every bar of one manager points at that manager's single player.
  player_ = manager_ ? manager_->player() : nullptr;

  auto mine = item();
  // Stopped unless this slot's item is the one loaded in the player and the rate is nonzero: a
  // reused row whose item is not current shows play even while another row plays.
  if (!mine || !player_ || player_->currentItem() != mine || player_->rate() == 0) {
    setUIForStatus(0);
  } else if (status() == 2) {
    // A bar that showed a broken row and now shows the row playing takes its playing display,
    // enabled (no follow step turns an unavailable bar back).
    setUIForStatus(1);
  }
  // Weak, so the closures never keep a gone bar alive.
  std::weak_ptr<MiniVoicePlayerArray> weak = self();
  if (mine) {
    // Registered before the status check, so a slot that is already ready still returns to the
    // play glyph when it finishes.
    observations_.setEndObserver(
        mine, mine->addEventObserver(platform::PlayerItem::Event::DidPlayToEnd, [weak] {
          if (auto s = weak.lock()) s->itemDidFinishPlaying();
        }));
  }
  // No manager reads as 2; a status of 0 waits for the item, and any other value goes straight to
  // sync, which treats every value but 1 as unavailable.
  const std::int32_t status = manager_ ? manager_->getPlayerItemStatus(soundIndex_) : 2;
  if (status != 0 || !mine) {
    sync();
    return;
  }
  observations_.setStatusObserver(mine, mine->addStatusObserver([weak](Status s) {
    auto bar = weak.lock();
    if (!bar) return;
    // One-shot: removed on its first call, whatever the status, so later changes never sync again.
    bar->observations_.removeStatusObserver();
    if (s == Status::ReadyToPlay || s == Status::Failed) bar->sync();
  }));
}

void MiniVoicePlayerArray::sync() {
  const std::int32_t status = manager_ ? manager_->getPlayerItemStatus(soundIndex_) : 2;
  if (status == 1) {
    initSeekBar();
    // One time observer per binding: a repeated sync does not add a second, and setManager's
    // remove() clears it for the next row.
    if (player_ && !observations_.hasTimeObserver()) {
      std::weak_ptr<MiniVoicePlayerArray> weak = self();
      observations_.setTimeObserver(
          player_, player_->addPeriodicTimeObserver(kFollowInterval, [weak](double) {
            if (auto s = weak.lock()) s->follow();
          }));
    }
  } else {
    setUIForStatus(2);
  }
}

// Reset to 0..0 first, so an item that is not ready shows an empty, unscaled bar.
void MiniVoicePlayerArray::initSeekBar() {
  auto slider = sliderProgress.lock();
  if (!slider) return;
  slider->setMinimumValue(0);
  slider->setMaximumValue(0);
  slider->setValue(0);
  auto mine = item();
  if (!mine || mine->status() != Status::ReadyToPlay) return;
  // NaN, infinite or non-positive durations leave the maximum at 0.
  const double d = player_bar::UsableDuration(mine->duration());
  if (d > 0) slider->setMaximumValue(d);
  const double t = mine->currentTime();
  // A bar bound again to a half-played item shows where it is.
  if (t > 0) slider->setValue(t);
}

void MiniVoicePlayerArray::syncSeekBar() {
  auto slider = sliderProgress.lock();
  auto mine = item();
  if (!slider || !mine || mine->status() != Status::ReadyToPlay) return;
  // Only a positive, finite duration scales the bar.
  const double d = player_bar::UsableDuration(mine->duration());
  if (d <= 0) return;
  const double t = mine->currentTime();
  const double min = slider->minimumValue();
  const double max = slider->maximumValue();
  // Maps item time onto the slider's range: with min 0, max 120 and a 120 s item, t = 30 gives 0 +
  // 30*120/120 = 30, so after initSeekBar the value is in seconds.
  slider->setValue(float(min + t * (max - min) / d));
}

void MiniVoicePlayerArray::follow() {
  if (!player_) return;
  const bool playing = player_->rate() != 0;
  // The bar reacts to the shared player only when the player holds this row's item.
  if (player_->currentItem() && player_->currentItem() == item()) {
    syncSeekBar();
    if (playing && status_ == 0) setUIForStatus(1);
    // Stopped from elsewhere (another voice of the application started): the play glyph again.
    if (!playing && status_ == 1) setUIForStatus(0);
  } else if (playing) {
    syncSeekBar();
    if (status_ == 1) setUIForStatus(0);
  }
}

void MiniVoicePlayerArray::onPush() {
  if (!manager_) return;
  // Chooses by the bar's own status rather than the player's, and sets the glyph at once instead
  // of waiting for a follow step.
  switch (status_) {
    case 2:
      return;
    case 1:
      manager_->pause();
      setUIForStatus(0);
      break;
    default:
      // The shared player switches to this slot; bars of other rows see it in their follow step
      // and fall back to play.
      manager_->playAtIndex(soundIndex_);
      setUIForStatus(1);
      break;
  }
}

void MiniVoicePlayerArray::onSeekChange() {
  auto slider = sliderProgress.lock();
  // The slider of a row moves that row's voice, not whichever the shared player holds.
  auto mine = item();
  if (!slider || !mine) return;
  // The value is in seconds because initSeekBar scaled the slider to the item's duration.
  mine->seekToTime(slider->value());
}

// Reached through the end observation registered in setManager.
void MiniVoicePlayerArray::itemDidFinishPlaying() { setUIForStatus(0); }
