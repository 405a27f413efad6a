#pragma once
// The small player bar of one voice: a play/pause button showing an icon glyph and a seek slider.
// It plays a voice by URL with a player of its own (the record screen's preview), or follows a
// player lent to it (the home map's, on the author card). Status 0 stopped ("fa-play"), 1 playing
// ("fa-pause"), 2 unavailable ("fa-chain-broken", button and slider disabled). Every observation
// it registers ends when it is given another player and when it goes away. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/media/audio_player.h"
#include "Platform/ui/button.h"
#include "Platform/ui/slider.h"
#include "Platform/ui/view.h"
#include "Voice/PlayerBarParts.h"

class UIGrayActivityIndicator;

class MiniVoicePlayer : public platform::View {
 public:
  static constexpr const char* kNibName = "MiniVoicePlayer";

  MiniVoicePlayer() = default;
  explicit MiniVoicePlayer(const platform::Rect& frame) : platform::View(frame) {}
  ~MiniVoicePlayer() override;

  // A new bar from the nib "MiniVoicePlayer"; without that nib, the same bar made in code.
  static std::shared_ptr<MiniVoicePlayer> makeFromXIB();
  // The bar's nib layout made in code (not yet woken): what a nib builder returns.
  static std::shared_ptr<MiniVoicePlayer> makeLayout(
      const platform::Rect& frame = platform::Rect(0, 0, 280, 44));

  // Outlets.
  std::weak_ptr<platform::Slider> sliderProgress;
  std::weak_ptr<platform::Button> buttonPlayStop;

  void awakeFromNib() override;

  // Keeps the voice's URL; a player made for an earlier one is paused and dropped.
  void setSoundFromURL(const std::string& stringURL);
  // Makes a player for the URL and waits until the voice is opened. NO (and, on the next turn,
  // the unavailable state) when the voice cannot be played.
  bool load();
  // load, then plays.
  void loadToPlay();
  // Follows a player made elsewhere.
  void setPlayer(std::shared_ptr<platform::AudioPlayer> player);
  // Pauses and rewinds, showing the stopped state.
  void forceStop();
  // The button: play, pause, or nothing while unavailable.
  void onPush();
  // The slider: seeks to its value in seconds.
  void onSeekChange();
  // Plays when the status is not 0, else pauses.
  void start();
  // The voice played to its end.
  void itemDidFinishPlaying();
  // Shows the glyph of the status and enables the controls unless it is 2.
  void setUIForStatus();

  std::int32_t status() const { return status_; }
  void setStatus(std::int32_t status) { status_ = status; }
  std::shared_ptr<platform::AudioPlayer> player() const { return player_; }
  const std::string& stringURL() const { return stringURL_; }
  std::shared_ptr<UIGrayActivityIndicator> indicator() const { return indicator_; }
  // Observations registered now (tests).
  int observationCount() const { return observations_.count(); }

 private:
  std::shared_ptr<MiniVoicePlayer> self();
  void initSeekBar(double duration);
  void syncSeekBar();
  void sync();
  // Shows the stopped state when the player no longer plays though the bar shows it playing.
  void followRate();
  void observeEnd(const std::shared_ptr<platform::PlayerItem>& item);
  void addTimeObserver();
  void dropPlayer();
  void connectControls();

  std::shared_ptr<platform::AudioPlayer> player_;
  std::int32_t status_ = 0;
  std::shared_ptr<UIGrayActivityIndicator> indicator_;
  std::string stringURL_;
  player_bar::Observations observations_;
};
