/*
 * Sends one event with category, action and label and no value through the default tracker, and
 * does nothing when there is no tracker.
 */
#include "Services/AnalyticsWrapper.h"

#include "Platform/services/analytics.h"

void AnalyticsWrapper::sendEventWithCategory(const std::string& category,
                                             const std::string& action,
                                             const std::string& label) {
  auto analytics = platform::Analytics::Instance();
  if (auto tracker = analytics->defaultTracker())
    tracker->sendEvent(category, action, label, std::nullopt);
}
