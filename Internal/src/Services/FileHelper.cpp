#include "Services/FileHelper.h"

#include <dirent.h>

std::optional<std::vector<std::string>> FileHelper::fileNamesAtDirectoryPath(
    const std::string& path, const std::string& extension) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    auto dot = name.rfind('.');
    // A leading dot alone is not an extension (".mp3" is a hidden file without one).
    if (dot == std::string::npos || dot == 0) continue;
    if (name.compare(dot + 1, std::string::npos, extension) == 0) names.push_back(name);
  }
  closedir(dir);
  return names;
}
