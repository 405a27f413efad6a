/*
 * Finds resource files and localized strings under a resource root folder. A file lookup tries the
 * root, the chosen language's ".lproj" folder and the "en" one, then falls back to a name index of
 * deeper files that is built once, on first need. Strings tables are read from
 * "<localization>.lproj/<table>.strings" once per pair and kept. Both caches sit behind the
 * bundle's mutex, which only the methods that fill them take. The shared main bundle lives in the
 * platform state and is made on first use.
 */
#include "Platform/foundation/bundle.h"

#include <algorithm>

#include "Platform/base/context.h"
#include "Platform/base/log.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/paths.h"

namespace platform {
namespace {

const std::string kLproj = ".lproj";

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The local Tag types keep the lock and the main bundle apart as two separate values of
// PlatformValue.
std::mutex& MainMutex() {
  struct Tag;
  return PlatformValue<Tag, std::mutex>();
}
std::shared_ptr<Bundle>& MainSlot() {
  struct Tag;
  return PlatformValue<Tag, std::shared_ptr<Bundle>>();
}

}  // namespace

std::shared_ptr<Bundle> Bundle::main() {
  std::lock_guard<std::mutex> lock(MainMutex());
  auto& slot = MainSlot();
  // The bundle is made on the first call after start or after resetMain. Callers that took the old
  // one keep it, while later calls get a fresh one.
  if (!slot) slot = std::make_shared<Bundle>(Paths::resourceRoot());
  return slot;
}

void Bundle::resetMain() {
  std::lock_guard<std::mutex> lock(MainMutex());
  MainSlot().reset();
}

Bundle::Bundle(std::string root) : root_(std::move(root)) {}

void Bundle::indexLocked() const {
  if (indexed_) return;
  // The flag is set before the walk, so the index is built once per bundle, and files added
  // afterwards are never found through it.
  indexed_ = true;
  // Breadth first, names sorted, so a shallower file wins over a deeper one of the same name.
  std::vector<std::string> level = {root_};
  // The walk stops after 16 levels. Root files (depth 0) are left out because pathForResource
  // checks the root directly, and ".lproj" folders are never entered.
  for (int depth = 0; depth < 16 && !level.empty(); ++depth) {
    std::vector<std::string> next;
    for (const std::string& folder : level) {
      auto names = ListDirectory(folder);
      if (!names) continue;
      std::sort(names->begin(), names->end());
      for (const std::string& n : *names) {
        std::string path = JoinPath(folder, n);
        if (IsDirectory(path)) {
          if (!EndsWith(n, kLproj)) next.push_back(path);
        } else if (depth > 0) {
          nested_.emplace(n, path);  // keeps the first one met
        }
      }
    }
    level = std::move(next);
  }
}

std::optional<std::string> Bundle::pathForResource(const std::string& name,
                                                   const std::string& ext) const {
  // Names that are empty or hold ".." find nothing. For example, name "icon" with ext "png" tries
  // root/icon.png, then root/<lang>.lproj/icon.png and root/en.lproj/icon.png, then the first
  // "icon.png" the index met.
  if (name.empty() || name.find("..") != std::string::npos) return std::nullopt;
  const std::string file = ext.empty() ? name : name + "." + ext;
  const std::string lang = localizationFor(DeviceOptions::current()->preferredLanguage());
  for (const std::string& folder :
       {root_, JoinPath(root_, lang + kLproj), JoinPath(root_, "en" + kLproj)}) {
    std::string path = JoinPath(folder, file);
    if (IsRegularFile(path)) return path;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  indexLocked();
  auto it = nested_.find(file);
  if (it != nested_.end()) return it->second;
  return std::nullopt;
}

std::vector<std::string> Bundle::localizations() const {
  std::vector<std::string> out;
  if (auto names = ListDirectory(root_)) {
    for (const std::string& n : *names) {
      if (EndsWith(n, kLproj) && IsDirectory(JoinPath(root_, n)))
        out.push_back(n.substr(0, n.size() - kLproj.size()));
    }
  }
  // Folders "fr.lproj" and "de.lproj" give {"de", "fr"}. Plain files whose names end in ".lproj"
  // are skipped.
  std::sort(out.begin(), out.end());
  return out;
}

std::string Bundle::localizationFor(const std::string& preferredLanguage) const {
  // A name holding "/" or ".." is not tried as a folder. After that, the code from
  // DeviceOptions::languageCode is tried, and "en" is the last resort even when no en.lproj
  // exists.
  if (!preferredLanguage.empty() && preferredLanguage.find('/') == std::string::npos &&
      preferredLanguage.find("..") == std::string::npos &&
      IsDirectory(JoinPath(root_, preferredLanguage + kLproj)))
    return preferredLanguage;
  const std::string code = DeviceOptions::languageCode(preferredLanguage);
  if (!code.empty() && code.find('.') == std::string::npos &&
      IsDirectory(JoinPath(root_, code + kLproj)))
    return code;
  return "en";
}

const Bundle::Table& Bundle::tableLocked(const std::string& localization,
                                         const std::string& table) const {
  // Results are cached under "localization/table", empty ones included, so a missing or unreadable
  // file is not read again and edits made after the first lookup are not seen.
  const std::string id = localization + "/" + table;
  auto it = tables_.find(id);
  if (it != tables_.end()) return it->second;
  Table entries;
  const std::string path = JoinPath(JoinPath(root_, localization + kLproj), table + ".strings");
  if (FileExists(path)) {
    std::string error;
    auto text = ReadFileText(path, &error);
    if (!text) {
      Log("strings table " + error);
    } else {
      StringsParseResult parsed = ParseStringsTable(*text);
      if (!parsed.ok()) {
        Log("strings table " + path + " line " + std::to_string(parsed.errorLine) + ": " +
            parsed.error);
      }
      // On a parse error, whatever entries the parse returned are still kept, besides the logged
      // line.
      entries = std::move(parsed.entries);
    }
  }
  return tables_.emplace(id, std::move(entries)).first->second;
}

std::string Bundle::localizedString(const std::string& key, const std::string& value,
                                    const std::string& table) const {
  return localizedStringForLanguage(DeviceOptions::current()->preferredLanguage(), key, value,
                                    table);
}

std::string Bundle::localizedStringForLanguage(const std::string& language, const std::string& key,
                                               const std::string& value,
                                               const std::string& table) const {
  // This runs before taking the lock because localizationFor only checks folders and touches no
  // cache.
  const std::string localization = localizationFor(language);
  std::lock_guard<std::mutex> lock(mutex_);
  const Table& first = tableLocked(localization, table);
  if (auto it = first.find(key); it != first.end()) return it->second;
  // The "en" table is the fallback, and it is not looked up a second time when the localization
  // already is "en".
  if (localization != "en") {
    const Table& en = tableLocked("en", table);
    if (auto it = en.find(key); it != en.end()) return it->second;
  }
  // When the key is missing everywhere, the result is the given default, or the key itself when
  // that default is empty.
  return value.empty() ? key : value;
}

}  // namespace platform
