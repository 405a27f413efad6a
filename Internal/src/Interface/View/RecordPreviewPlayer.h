#pragma once
// The preview bar of the record screen: a play/stop glyph and a seek bar over one voice file.
// Stands in for the single voice player bar until that bar is built; it answers the calls the
// record screen makes of it (makeFromXIB, setSoundFromURL, load, forceStop, onPush).
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/media/audio_player.h"
#include "Platform/ui/view.h"

namespace platform {
class Button;
class Slider;
}  // namespace platform

class RecordPreviewPlayer : public platform::View {
 public:
  explicit RecordPreviewPlayer(const platform::Rect& frame);
  ~RecordPreviewPlayer() override;
  static std::shared_ptr<RecordPreviewPlayer> makeFromXIB();

  void setSoundFromURL(const std::string& url);
  // Makes a player for the URL; false (status 2) when the file cannot be played.
  bool load();
  void forceStop();
  void onPush();
  void start();

  // 0 stopped, 1 playing, 2 unavailable.
  std::int32_t status() const { return status_; }
  std::shared_ptr<platform::AudioPlayer> player() const { return player_; }
  std::shared_ptr<platform::Button> buttonPlayStop;
  std::shared_ptr<platform::Slider> sliderProgress;

  void layoutSubviews() override;

 private:
  void setUIForStatus();
  void dropPlayer();
  std::string stringURL_;
  std::int32_t status_ = 0;
  std::shared_ptr<platform::AudioPlayer> player_;
  platform::MediaObserverId timeObserver_ = 0;
  platform::MediaObserverId endObserver_ = 0;
};
