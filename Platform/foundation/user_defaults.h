#pragma once
// User defaults: a dictionary of property-list values kept in a binary property list, for the
// standard defaults <home>/Library/Preferences/tavri.plist. Every change is written to the file
// at once (atomically, owner-only), so nothing waits for a flush at exit. Thread-safe.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/foundation/property_list.h"

namespace platform {

class UserDefaults {
 public:
  // The defaults of the current home (Paths::current()), read from the file on first use.
  static std::shared_ptr<UserDefaults> standard();
  // Drops the standard defaults; the next standard() reads the file of the home current then.
  static void resetStandard();

  // Reads `path` now. A missing file gives empty defaults; a file that is not a readable property
  // list holding a dictionary is renamed aside ("<name>.corrupt-<time>", never deleted), logged,
  // and the defaults start empty.
  explicit UserDefaults(std::string path);

  const std::string& path() const { return path_; }

  std::optional<PlistValue> objectForKey(const std::string& key) const;
  // YES for true, a non-zero number, or the texts "YES", "true" and "1" (any case); else NO.
  bool boolForKey(const std::string& key) const;
  // Integers, reals (truncated), booleans and texts holding a number; 0 otherwise.
  std::int64_t integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  // Texts, and numbers as their decimal text; nullopt otherwise.
  std::optional<std::string> stringForKey(const std::string& key) const;
  std::optional<Bytes> dataForKey(const std::string& key) const;
  PlistDict dictionaryRepresentation() const;

  // Each setter stores the value and writes the file; a failed write is logged and retried by
  // the next change or synchronize(). A null value removes the key.
  void setObject(const PlistValue& value, const std::string& key);
  void setBool(bool value, const std::string& key);
  void setInteger(std::int64_t value, const std::string& key);
  void setDouble(double value, const std::string& key);
  void setString(const std::string& value, const std::string& key);
  void setData(const Bytes& value, const std::string& key);
  void removeObjectForKey(const std::string& key);

  // Writes the file when there are unwritten changes. False (with a message) when that fails.
  bool synchronize(std::string* error = nullptr);
  // Replaces the values in memory with the file's (another program may have written it).
  bool reload(std::string* error = nullptr);

 private:
  bool load(std::string* error);
  bool writeLocked(std::string* error);
  void changed();

  std::string path_;
  mutable std::mutex mutex_;
  PlistDict values_;
  bool dirty_ = false;
};

}  // namespace platform
