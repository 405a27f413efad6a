#pragma once
// What the two player bars share: their glyphs and looks, the layout they have when made in
// code, and the bookkeeping of the observations they register on players and items, so that
// every one of them can be removed again and none outlives its bar.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/base/log.h"
#include "Platform/media/audio_player.h"
#include "Platform/ui/button.h"
#include "Platform/ui/nib.h"
#include "Platform/ui/slider.h"

namespace player_bar {

// The icon glyph for a bar's status: 0 "fa-play", 1 "fa-pause", 2 "fa-chain-broken".
const std::string& GlyphForStatus(std::int32_t status);
// The brand colour and the disabled grey of the bars.
platform::Color BrandColor();
platform::Color DisabledColor();
// Thumbs "controller.png" / "controller_off.png" (a missing picture leaves the default thumb),
// brand tint, icon-font title of size 20 in brand colour, grey when disabled.
void ApplyLooks(platform::Slider& slider, platform::Button& button);
// The bar's parts laid out in `bar` as its nib has them: the button at the left, the slider
// filling the rest. Returns them (the caller connects its outlets).
struct Parts {
  std::shared_ptr<platform::Slider> slider;
  std::shared_ptr<platform::Button> button;
};
Parts BuildParts(platform::View& bar);
// A bar of class `Bar` laid out in code, its outlets connected.
template <class Bar>
std::shared_ptr<Bar> MakeLayout(const platform::Rect& frame) {
  auto bar = std::make_shared<Bar>(frame);
  auto parts = BuildParts(*bar);
  bar->sliderProgress = parts.slider;
  bar->buttonPlayStop = parts.button;
  return bar;
}

// A bar from the nib `nibName` when it is registered and holds one, else laid out in code;
// either way woken as from its nib.
template <class Bar>
std::shared_ptr<Bar> MakeFromNib(const char* nibName, const char* className) {
  GlyphForStatus(0);
  if (platform::Nib::has(nibName)) {
    auto views = platform::Nib::loadNibNamed(nibName);
    if (!views.empty()) {
      if (auto bar = std::dynamic_pointer_cast<Bar>(views.front())) return bar;
    }
    platform::Log(std::string(className) + ": the nib holds no bar; made in code");
  }
  auto bar = Bar::makeLayout();
  platform::WakeFromNib(bar);
  return bar;
}

// The button's "onPush:" (unless the nib connected it already: never twice) and the slider's
// "onSeekChange:", both reaching the bar only while it lives.
template <class Bar>
void ConnectControls(const std::shared_ptr<Bar>& bar) {
  std::weak_ptr<Bar> weak = bar;
  if (auto button = bar->buttonPlayStop.lock()) {
    bool connected = false;
    for (const auto& e : button->targetActions().entries())
      if (e.key.action == "onPush:") connected = true;
    if (!connected) {
      button->addTarget(
          bar.get(), "onPush:",
          [weak](platform::Control&) {
            if (auto s = weak.lock()) s->onPush();
          },
          platform::ControlEventTouchUpInside);
    }
  }
  if (auto slider = bar->sliderProgress.lock()) {
    slider->addTarget(
        bar.get(), "onSeekChange:",
        [weak](platform::Control&) {
          if (auto s = weak.lock()) s->onSeekChange();
        },
        platform::ControlEventValueChanged);
  }
}

// Seconds of an item that can scale a seek bar: its duration when positive and finite, else 0.
double UsableDuration(double seconds);

// The observations one bar holds; remove() ends every one of them.
class Observations {
 public:
  Observations() = default;
  ~Observations() { remove(); }
  Observations(const Observations&) = delete;
  Observations& operator=(const Observations&) = delete;

  void setTimeObserver(const std::shared_ptr<platform::AudioPlayer>& player,
                       platform::MediaObserverId id);
  bool hasTimeObserver() const { return timeId_ != 0 && !timePlayer_.expired(); }
  void removeTimeObserver();
  void setEndObserver(const std::shared_ptr<platform::PlayerItem>& item,
                      platform::MediaObserverId id);
  void removeEndObserver();
  void setStatusObserver(const std::shared_ptr<platform::PlayerItem>& item,
                         platform::MediaObserverId id);
  void removeStatusObserver();
  void remove();
  // How many are registered now (tests).
  int count() const;

 private:
  std::weak_ptr<platform::AudioPlayer> timePlayer_;
  platform::MediaObserverId timeId_ = 0;
  std::weak_ptr<platform::PlayerItem> endItem_;
  platform::MediaObserverId endId_ = 0;
  std::weak_ptr<platform::PlayerItem> statusItem_;
  platform::MediaObserverId statusId_ = 0;
};

}  // namespace player_bar
