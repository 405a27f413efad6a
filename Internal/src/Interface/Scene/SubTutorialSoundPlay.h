#pragma once
// The tutorial's sound page: its picture, a face button that plays the tutorial voice and pulses
// while the page is shown, and a tip asking for a tap. Leaving the page stops the voice.
#include <memory>

#include "Interface/Scene/SubTutorialViewControl.h"

class AudioManager;
namespace platform {
class Button;
class ImageView;
class PopTipView;
}  // namespace platform

class SubTutorialSoundPlay : public SubTutorialViewControl {
 public:
  // The voice and the sound page's picture for the device's language.
  static std::string VoiceName();
  static std::string PictureName();

  std::shared_ptr<AudioManager> manager;
  std::shared_ptr<platform::Button> button;
  std::shared_ptr<platform::ImageView> image;
  std::shared_ptr<platform::PopTipView> tip;

  ~SubTutorialSoundPlay() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  // Plays the tutorial voice (item 0) from where it was left.
  void onPush();
  bool isPulsing() const;

 private:
  void stopPulse();
};
