#pragma once
// Picture comparison against tests/goldens/<name>.png. With UPDATE_GOLDENS=1 in the environment
// the golden is (re)written instead. On a mismatch the actual picture and a difference picture
// are written to golden-failures/ in the working directory.
//
// The comparison is strict: a pixel counts as different when a channel moves by more than a
// little (anti-aliasing), and only a handful of such pixels may differ, so a missing button or a
// word cut short fails. Regions that change from run to run (a date made now, a moving clock) are
// named and left out. The pictures are drawn with the test font configuration
// (tests/fonts/fonts.conf), which linking this file installs for the whole test program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/graphics/geometry.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/window.h"

namespace testing_support {

struct GoldenTolerance {
  // A channel may differ by this much (0..255) without counting.
  int channel = 32;
  // How many pixels may differ by more.
  long pixels = 24;
  // Regions (in points) left out of the comparison.
  std::vector<platform::Rect> ignore;
};

::testing::AssertionResult MatchesGolden(const platform::Image& actual, const std::string& name,
                                         GoldenTolerance tolerance = {});

// The pixels of two pictures of one size that differ beyond the tolerance (-1 when the sizes
// differ); `diff`, when given, receives a picture of where.
long DifferingPixels(const platform::Image& actual, const platform::Image& expected,
                     const GoldenTolerance& tolerance,
                     std::shared_ptr<platform::Image>* diff = nullptr);

// The contrast ratio (1 to 21) of the status bar's text to what the screen shows under it, as
// the window draws it now (0 when the status bar is hidden or an alert or sheet dims the screen).
double StatusBarContrast(platform::Window& window);

// The font files the test font configuration names; empty when all of them are installed, else
// what is missing.
std::string MissingTestFonts();

}  // namespace testing_support
