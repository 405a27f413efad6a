#pragma once
#include <string>

// Records one analytics event (no value) through the analytics client's default tracker.
class AnalyticsWrapper {
 public:
  static void sendEventWithCategory(const std::string& category, const std::string& action,
                                    const std::string& label);
};
