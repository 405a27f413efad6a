#pragma once
// What the application adds to the attributed-text label.
#include "Platform/ui/readymade_attributed_label.h"

// Takes the size that fits the label's text at its current width (up to 1136 points high); the
// origin stays.
void defaultSizeFit(platform::AttributedLabel& label);
