#pragma once
// The small player bar of one row of a list: a play/pause button with an icon glyph and a seek
// slider, bound to one slot of the list's AudioManager. All bars of a list share the manager's
// player; each follows, every 0.1 seconds while it plays, whether its own slot is the one
// playing. Every observation a bar registers ends when it is bound again (a reused row, another
// manager) and when it goes away. Main thread only.
#include <cstdint>
#include <memory>

#include "Platform/media/audio_player.h"
#include "Platform/ui/button.h"
#include "Platform/ui/slider.h"
#include "Platform/ui/view.h"
#include "Voice/AudioManager.h"
#include "Voice/PlayerBarParts.h"

class MiniVoicePlayerArray : public platform::View {
 public:
  static constexpr const char* kNibName = "MiniVoicePlayerArray";

  MiniVoicePlayerArray() = default;
  explicit MiniVoicePlayerArray(const platform::Rect& frame) : platform::View(frame) {}
  ~MiniVoicePlayerArray() override;

  // A new bar from the nib "MiniVoicePlayerArray"; without that nib, the same bar made in code.
  static std::shared_ptr<MiniVoicePlayerArray> makeFromXIB();
  // The bar's nib layout made in code (not yet woken): what a nib builder returns.
  static std::shared_ptr<MiniVoicePlayerArray> makeLayout(
      const platform::Rect& frame = platform::Rect(0, 0, 280, 44));

  // Outlets.
  std::weak_ptr<platform::Slider> sliderProgress;
  std::weak_ptr<platform::Button> buttonPlayStop;

  void awakeFromNib() override;

  // Binds the bar to slot `index` of `manager` (the cells call it for every row they show).
  void setManager(std::shared_ptr<AudioManager> manager, std::int32_t index);
  // Shows a status: the glyph, and the controls enabled unless it is 2. Nothing when unchanged.
  void setUIForStatus(std::int32_t status);
  // The button: plays this slot, pauses, or nothing while unavailable.
  void onPush();
  // The slider: seeks this slot's item to the slider's value in seconds.
  void onSeekChange();
  // This slot's item played to its end.
  void itemDidFinishPlaying();

  std::shared_ptr<AudioManager> manager() const { return manager_; }
  std::int32_t soundIndex() const { return soundIndex_; }
  std::shared_ptr<platform::AudioPlayer> player() const { return player_; }
  std::int32_t status() const { return status_; }
  // Observations registered now (tests).
  int observationCount() const { return observations_.count(); }

 private:
  std::shared_ptr<MiniVoicePlayerArray> self();
  std::shared_ptr<platform::PlayerItem> item() const;
  void initSeekBar();
  void syncSeekBar();
  void sync();
  void follow();
  void connectControls();

  std::shared_ptr<AudioManager> manager_;
  std::int32_t soundIndex_ = 0;
  std::shared_ptr<platform::AudioPlayer> player_;
  std::int32_t status_ = 0;
  player_bar::Observations observations_;
};
