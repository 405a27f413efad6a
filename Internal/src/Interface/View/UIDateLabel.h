#pragma once
// A date in the service's format, "2014.05.03 (Sat) 18:07", in the device's zone and language.
#include "Platform/ui/label.h"

class UIDateLabel : public platform::Label {
 public:
  using platform::Label::Label;
  // `date`: seconds since 1970.
  void setDate(double date);
};
