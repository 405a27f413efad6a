/*
 * Helpers both bars call: the glyph for a status, the looks applied after waking, the layout used
 * when no nib exists, the duration check that scales a seek bar, and Observations. Observations
 * keeps, per kind, a weak pointer to the observed player or item and the id it returned, so
 * removal reaches the same object, and an id of 0 means none is held. Each setter first removes
 * what it held of its kind, so a bar holds at most one observation of each kind.
 */
#include "Voice/PlayerBarParts.h"

#include <cmath>

#include "Platform/graphics/font.h"

namespace player_bar {

const std::string& GlyphForStatus(std::int32_t status) {
  // Made once and shared by every bar.
  static const std::string glyphs[] = {platform::IconGlyph("fa-play"),
                                       platform::IconGlyph("fa-pause"),
                                       platform::IconGlyph("fa-chain-broken")};
  // Every status but 1 and 2 maps to the play glyph, including the -1 that awakeFromNib sets.
  return glyphs[status == 1 ? 1 : status == 2 ? 2 : 0];
}

// Both colours are made on each call from fixed RGB components.
platform::Color BrandColor() { return platform::Color::rgb255(233, 58, 54); }
platform::Color DisabledColor() { return platform::Color::rgb255(193, 193, 193); }

void ApplyLooks(platform::Slider& slider, platform::Button& button) {
  if (auto thumb = platform::Image::named("controller.png"))
    slider.setThumbImage(thumb, platform::ControlStateNormal);
  if (auto thumb = platform::Image::named("controller_off.png"))
    slider.setThumbImage(thumb, platform::ControlStateDisabled);
  slider.setTintColor(BrandColor());
  slider.setMinimumTrackTintColor(BrandColor());
  // The title is drawn in the icon font, so the IconGlyph strings of GlyphForStatus show as icons.
  button.titleLabel()->setFont(platform::Font::iconFont(20));
  button.setTitleColor(BrandColor(), platform::ControlStateNormal);
  button.setTitleColor(DisabledColor(), platform::ControlStateDisabled);
  button.titleLabel()->setTintColor(BrandColor());
}

Parts BuildParts(platform::View& bar) {
  const platform::Rect b = bar.bounds();
  // A bar of zero height is laid out as if it were 44 points high.
  const double h = b.height() > 0 ? b.height() : 44;
  Parts parts;
  // A square button of side h at the left edge.
  parts.button = std::make_shared<platform::Button>(platform::Rect(0, 0, h, h));
  parts.button->setAutoresizingMask(platform::AutoresizingFlexibleRightMargin);
  parts.button->setAccessibilityIdentifier("buttonPlayStop");
  parts.slider = std::make_shared<platform::Slider>(
      platform::Rect(h + 4, (h - 31) / 2, std::max(0.0, b.width() - h - 12), 31));
  parts.slider->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
  parts.slider->setAccessibilityIdentifier("sliderProgress");
  bar.addSubview(parts.button);
  bar.addSubview(parts.slider);
  return parts;
}

double UsableDuration(double seconds) {
  // NaN and infinities fail isfinite, so they give 0 just as zero and negative values do.
  return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

void Observations::setTimeObserver(const std::shared_ptr<platform::AudioPlayer>& player,
                                   platform::MediaObserverId id) {
  // Re-registering, even on another player, ends the observation held before.
  removeTimeObserver();
  timePlayer_ = player;
  timeId_ = id;
}

void Observations::removeTimeObserver() {
  // Nothing is asked of a player that is already gone; the pointer and id are cleared either way.
  if (auto p = timePlayer_.lock(); p && timeId_) p->removeTimeObserver(timeId_);
  timePlayer_.reset();
  timeId_ = 0;
}

void Observations::setEndObserver(const std::shared_ptr<platform::PlayerItem>& item,
                                  platform::MediaObserverId id) {
  removeEndObserver();
  endItem_ = item;
  endId_ = id;
}

void Observations::removeEndObserver() {
  if (auto i = endItem_.lock(); i && endId_) i->removeEventObserver(endId_);
  endItem_.reset();
  endId_ = 0;
}

void Observations::setStatusObserver(const std::shared_ptr<platform::PlayerItem>& item,
                                     platform::MediaObserverId id) {
  removeStatusObserver();
  statusItem_ = item;
  statusId_ = id;
}

void Observations::removeStatusObserver() {
  if (auto i = statusItem_.lock(); i && statusId_) i->removeStatusObserver(statusId_);
  statusItem_.reset();
  statusId_ = 0;
}

// Called by the bars when they are bound again and by the destructor.
void Observations::remove() {
  removeTimeObserver();
  removeEndObserver();
  removeStatusObserver();
}

int Observations::count() const {
  // Counts only ids whose target still lives, so an observation on a freed item no longer counts.
  return int(timeId_ != 0 && !timePlayer_.expired()) + int(endId_ != 0 && !endItem_.expired()) +
         int(statusId_ != 0 && !statusItem_.expired());
}

}  // namespace player_bar
