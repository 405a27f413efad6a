#pragma once
// Picture comparison against tests/goldens/<name>.png with a small tolerance. With
// UPDATE_GOLDENS=1 in the environment the golden is (re)written instead. On a mismatch the actual
// picture and a difference picture are written to golden-failures/ in the working directory.
#include <gtest/gtest.h>

#include <string>

#include "Platform/graphics/image.h"

namespace testing_support {

struct GoldenTolerance {
  // A channel may differ by this much (0..255) without counting.
  int channel = 24;
  // The share of pixels that may differ by more.
  double pixels = 0.005;
};

::testing::AssertionResult MatchesGolden(const platform::Image& actual, const std::string& name,
                                         GoldenTolerance tolerance = {});

}  // namespace testing_support
