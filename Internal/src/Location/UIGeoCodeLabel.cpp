/*
 * Shows a placeholder, then replaces it with the looked-up name of a position plus the stored
 * suffix when the asynchronous lookup answers.
 */
#include "Location/UIGeoCodeLabel.h"

#include "Platform/base/format.h"
#include "Platform/base/weak.h"
#include "Platform/foundation/localized_strings.h"
#include "Services/Coord2D.h"

void UIGeoCodeLabel::loadGeoCode(const std::shared_ptr<Coord2D>& coord,
                                 std::optional<std::string> newSuffix) {
  setText(platform::LocalizedString("findingGeoname"));
  // Read back only when the answer arrives, so a newer call's suffix also applies to an older
  // pending answer.
  suffix = std::move(newSuffix);
  if (!coord) return;
  coord->getPositionNameWithHandler(
      platform::BindWeak(this, [](UIGeoCodeLabel* self, const std::optional<std::string>& name,
                                  const std::optional<platform::LocationError>& error) {
        if (error) return;
        if (name)
          self->setText(*name + self->suffix.value_or(""));
        else
          self->setText(platform::LocalizedString("cantfindGeoname"));
      }));
}

void UIGeoCodeLabel::loadGeoCode(const std::shared_ptr<Coord2D>& coord) {
  loadGeoCode(coord, std::nullopt);
}
