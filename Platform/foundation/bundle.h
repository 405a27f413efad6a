#pragma once
// The application bundle: resources looked up by name under a resource root, and the localized
// string tables in "<language>.lproj/<table>.strings".
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class Bundle {
 public:
  // Rooted at Paths::resourceRoot(); the language comes from DeviceOptions::current().
  static std::shared_ptr<Bundle> main();
  // Drops the main bundle and its caches (tests that change the resource root).
  static void resetMain();

  explicit Bundle(std::string root);

  const std::string& resourcePath() const { return root_; }

  // The file "<name>.<ext>" (or `name` alone when `ext` is empty), looked up in the root, then in
  // the preferred language's .lproj folder, then in en.lproj, then in the other folders under the
  // root (shallower first, by name). The folder index is read once per bundle.
  std::optional<std::string> pathForResource(const std::string& name, const std::string& ext) const;

  // The language folders present ("en", "ja", ...), sorted.
  std::vector<std::string> localizations() const;
  // Which table a preferred language uses: the .lproj named exactly so, else the one of its
  // language code ("ja-JP" -> "ja"), else "en".
  std::string localizationFor(const std::string& preferredLanguage) const;

  // The text of `key` in `table` for the device's first preferred language, then in English;
  // when neither has it, `value` if not empty, else the key.
  std::string localizedString(const std::string& key, const std::string& value = "",
                              const std::string& table = "Localizable") const;
  std::string localizedStringForLanguage(const std::string& language, const std::string& key,
                                         const std::string& value = "",
                                         const std::string& table = "Localizable") const;

 private:
  using Table = std::unordered_map<std::string, std::string>;
  const Table& tableLocked(const std::string& localization, const std::string& table) const;
  void indexLocked() const;

  std::string root_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, Table> tables_;  // "<localization>/<table>"
  mutable bool indexed_ = false;
  mutable std::unordered_map<std::string, std::string> nested_;  // file name -> path
};

}  // namespace platform
