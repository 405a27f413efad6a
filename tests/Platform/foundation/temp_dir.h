#pragma once
// The foundation tests' temporary folder (support/temp_dir.h) and their fixture files.
#include <string>

#include "support/temp_dir.h"

namespace foundation_test {

using testing_support::TempDir;

inline std::string FixturePath(const std::string& name) {
  return std::string(TAVRI_TESTS_DIR) + "/Platform/foundation/fixtures/" + name;
}

}  // namespace foundation_test
