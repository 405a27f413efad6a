/*
 * Drives a small bar for one voice, a play/stop button and a progress slider. The player is either
 * built here from a URL (setSoundFromURL, then load or a press) or lent by another screen
 * (setPlayer). status_ holds the bar's state: 0 stopped, 1 playing, 2 unavailable. setUIForStatus
 * mirrors it onto the button glyph and onto whether the button and slider are enabled.
 * observations_ ties the bar to the player: a periodic observer moves the slider and notices a
 * paused player, an end observer rewinds, and a one-shot status observer waits for a lent item.
 */
#include "Voice/MiniVoicePlayer.h"

#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/ui/nib.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Voice/PlayerItemSlot.h"

using Status = platform::PlayerItem::Status;

namespace {
constexpr double kSeekBarInterval = 0.1;
}

// Observers go before the pause, so none calls back into a bar being destroyed.
MiniVoicePlayer::~MiniVoicePlayer() {
  observations_.remove();
  if (player_) player_->pause();
}

// Needs the bar to be owned by a shared_ptr.
std::shared_ptr<MiniVoicePlayer> MiniVoicePlayer::self() {
  return std::static_pointer_cast<MiniVoicePlayer>(shared_from_this());
}

std::shared_ptr<MiniVoicePlayer> MiniVoicePlayer::makeLayout(const platform::Rect& frame) {
  return player_bar::MakeLayout<MiniVoicePlayer>(frame);
}

std::shared_ptr<MiniVoicePlayer> MiniVoicePlayer::makeFromXIB() {
  return player_bar::MakeFromNib<MiniVoicePlayer>(kNibName, "MiniVoicePlayer");
}

void MiniVoicePlayer::connectControls() { player_bar::ConnectControls(self()); }

void MiniVoicePlayer::awakeFromNib() {
  platform::View::awakeFromNib();
  // A nib-made bar starts with no player, an empty slider and the stopped state.
  dropPlayer();
  initSeekBar(0);
  connectControls();
  status_ = 0;
  setUIForStatus();
  auto slider = sliderProgress.lock();
  auto button = buttonPlayStop.lock();
  if (slider && button) player_bar::ApplyLooks(*slider, *button);
  setUIForStatus();
}

void MiniVoicePlayer::dropPlayer() {
  observations_.remove();
  if (player_) player_->pause();
  player_.reset();
}

void MiniVoicePlayer::setUIForStatus() {
  // Only state 2 disables the controls.
  const bool enabled = status_ != 2;
  if (auto button = buttonPlayStop.lock()) {
    button->setTitle(player_bar::GlyphForStatus(status_), platform::ControlStateNormal);
    button->setEnabled(enabled);
  }
  if (auto slider = sliderProgress.lock()) slider->setEnabled(enabled);
}

void MiniVoicePlayer::initSeekBar(double duration) {
  auto slider = sliderProgress.lock();
  if (!slider) return;
  slider->setMinimumValue(0);
  // Without a player the range is 0 to 0, so the slider cannot move.
  slider->setMaximumValue(player_ ? player_bar::UsableDuration(duration) : 0);
  slider->setValue(0);
}

void MiniVoicePlayer::syncSeekBar() {
  auto slider = sliderProgress.lock();
  if (!slider || !player_) return;
  auto item = player_->currentItem();
  if (!item || item->status() != Status::ReadyToPlay) return;
  // Only a positive, finite duration scales the bar.
  const double d = player_bar::UsableDuration(item->duration());
  if (d <= 0) return;
  const double t = player_->currentTime();
  const double min = slider->minimumValue();
  const double max = slider->maximumValue();
  // Maps the playing time onto the slider's range: min 0, max 10, duration 20 and time 5 give 2.5.
  slider->setValue(float(min + t * (max - min) / d));
}

void MiniVoicePlayer::observeEnd(const std::shared_ptr<platform::PlayerItem>& item) {
  // Only one end observer lives at a time; a new item replaces the old one's.
  observations_.removeEndObserver();
  if (!item) return;
  std::weak_ptr<MiniVoicePlayer> weak = self();
  observations_.setEndObserver(
      item, item->addEventObserver(platform::PlayerItem::Event::DidPlayToEnd, [weak] {
        if (auto s = weak.lock()) s->itemDidFinishPlaying();
      }));
}

void MiniVoicePlayer::addTimeObserver() {
  // One periodic observer per player; a repeated call adds none.
  if (!player_ || observations_.hasTimeObserver()) return;
  std::weak_ptr<MiniVoicePlayer> weak = self();
  observations_.setTimeObserver(player_,
                                player_->addPeriodicTimeObserver(kSeekBarInterval, [weak](double) {
                                  auto s = weak.lock();
                                  if (!s) return;
                                  s->syncSeekBar();
                                  // Each tick also drops the pause glyph if the player has
                                  // stopped.
                                  s->followRate();
                                }));
}

void MiniVoicePlayer::followRate() {
  // A lent player is also stopped by its owner (the home map stops its player when it leaves for
  // another screen): the pause glyph stays only while the player is asked to play.
  if (status_ != 1 || !player_ || player_->rate() > 0) return;
  status_ = 0;
  setUIForStatus();
}

void MiniVoicePlayer::setSoundFromURL(const std::string& stringURL) {
  stringURL_ = stringURL;
  // The old player goes, so the next load or press builds one for the new URL.
  dropPlayer();
}

bool MiniVoicePlayer::load() {
  dropPlayer();
  // A URL that is not playable leaves no player, so the duration stays 0 and the failure path
  // below runs.
  if (PlayerItemSlot::IsPlayableURL(stringURL_)) {
    player_ = platform::AudioPlayer::Create(platform::PlayerItem::Create(stringURL_));
  } else {
    platform::Log("MiniVoicePlayer: not a voice to play: " + stringURL_);
  }
  auto me = self();
  // Made once and reused by later loads.
  if (!indicator_) indicator_ = UIGrayActivityIndicator::initWithParent(me);
  std::weak_ptr<MiniVoicePlayer> weak = me;
  // Both the start here and the stop below are posted rather than run, so neither touches the
  // indicator during this call.
  platform::RunLoop::main().post([weak] {
    if (auto s = weak.lock(); s && s->indicator_) s->indicator_->startAnimating();
  });

  double duration = 0;
  auto item = player_ ? player_->currentItem() : nullptr;
  // A zero or unusable asset duration counts as a failed load.
  if (item) duration = player_bar::UsableDuration(item->assetDuration());

  bool ok = false;
  if (duration > 0) {
    observeEnd(item);
    initSeekBar(duration);
    addTimeObserver();
    // A voice that plays makes a bar left unavailable by an earlier one usable again.
    if (status_ == 2) {
      status_ = 0;
      setUIForStatus();
    }
    ok = true;
  } else {
    std::weak_ptr<platform::AudioPlayer> failed = player_;
    // Records whether a player existed, so the posted check can tell a failed player from none.
    const bool hadPlayer = player_ != nullptr;
    platform::RunLoop::main().post([weak, failed, hadPlayer] {
      auto s = weak.lock();
      // Only while the bar still holds the player that failed.
      if (!s || (hadPlayer ? s->player_ != failed.lock() : s->player_ != nullptr)) return;
      s->status_ = 2;
      s->setUIForStatus();
    });
  }
  platform::RunLoop::main().post([weak] {
    if (auto s = weak.lock(); s && s->indicator_) s->indicator_->stopAnimating();
  });
  return ok;
}

void MiniVoicePlayer::loadToPlay() {
  // Only a successful load switches the bar to playing.
  if (!load()) return;
  status_ = 1;
  setUIForStatus();
  start();
}

void MiniVoicePlayer::setPlayer(std::shared_ptr<platform::AudioPlayer> player) {
  observations_.remove();
  player_ = std::move(player);
  auto item = player_ ? player_->currentItem() : nullptr;
  // With no item or a status already settled the bar syncs at once; an item still loading is
  // watched instead.
  if (!item || item->status() != Status::Unknown) {
    sync();
    return;
  }
  std::weak_ptr<MiniVoicePlayer> weak = self();
  observations_.setStatusObserver(item, item->addStatusObserver([weak](Status status) {
    auto s = weak.lock();
    if (!s) return;
    // Removed on its first call: the observer fires at most once.
    s->observations_.removeStatusObserver();
    if (status == Status::ReadyToPlay || status == Status::Failed) s->sync();
  }));
}

void MiniVoicePlayer::sync() {
  auto item = player_ ? player_->currentItem() : nullptr;
  if (item && item->status() == Status::ReadyToPlay) {
    observeEnd(item);
    initSeekBar(item->duration());
    addTimeObserver();
    // Playing while the lent player is asked to play, else stopped where it stands.
    status_ = player_->rate() > 0 ? 1 : 0;
  } else {
    // No item or an item not ready makes the bar unavailable.
    status_ = 2;
  }
  setUIForStatus();
}

void MiniVoicePlayer::forceStop() {
  if (!player_) return;
  player_->pause();
  status_ = 0;
  setUIForStatus();
  // Rewound after the pause, so the next play starts from the beginning.
  player_->seekToTime(0);
}

void MiniVoicePlayer::onPush() {
  // The button toggles: unavailable does nothing, playing stops, stopped plays and loads first
  // when there is no player.
  switch (status_) {
    case 2:
      return;
    case 1:
      status_ = 0;
      break;
    default:
      status_ = 1;
      if (!player_) loadToPlay();
      break;
  }
  setUIForStatus();
  // Applies the new state to the player: play for 1, pause for 0.
  start();
}

void MiniVoicePlayer::onSeekChange() {
  auto slider = sliderProgress.lock();
  if (!slider || !player_) return;
  // initSeekBar sets the slider's maximum to the duration, so its value is already a time in
  // seconds.
  player_->seekToTime(slider->value());
}

void MiniVoicePlayer::start() {
  if (!player_) return;
  if (status_ != 0) {
    player_->play();
  } else {
    player_->pause();
  }
}

// The end of the voice rewinds it and shows the stopped glyph.
void MiniVoicePlayer::itemDidFinishPlaying() { forceStop(); }
