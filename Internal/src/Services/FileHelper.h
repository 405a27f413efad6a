#pragma once
#include <optional>
#include <string>
#include <vector>

// Lists the files of a folder that carry one extension.
class FileHelper {
 public:
  // Names (without folder) whose extension equals `extension` exactly, in listing order;
  // absent when the folder cannot be listed.
  std::optional<std::vector<std::string>> fileNamesAtDirectoryPath(const std::string& path,
                                                                   const std::string& extension);
};
