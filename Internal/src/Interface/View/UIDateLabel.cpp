/*
 * Formats a date in the local zone, with Japanese or English day names by the app's language.
 */
#include "Interface/View/UIDateLabel.h"

#include "Platform/base/date.h"
#include "Services/Languages.h"

void UIDateLabel::setDate(double date) {
  platform::DateFormatter formatter("yyyy.MM.dd (E) HH:mm", platform::TimeZone::local(),
                                    Languages::IsJapanese() ? "ja" : "en");
  setText(formatter.stringFromDate(date));
}
