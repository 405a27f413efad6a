#pragma once
// A fresh home folder for one test: the process's paths point at it while the object lives.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/foundation/paths.h"

namespace location_test {

class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavri-posts-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path = made ? made : "";
    platform::Paths::setCurrentHome(path);
    (void)platform::Paths::current()->prepare();
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string documentsFile(const std::string& name) const {
    return platform::Paths::current()->documentsFile(name);
  }
  std::string path;
};

}  // namespace location_test
