/*
 * Keeps a mutex-guarded dictionary of property-list values and persists it to a binary
 * property-list file. The constructor and reload() call load(), which replaces the values with the
 * file's dictionary or, if the file cannot be read, moves it aside and starts empty. Every setter
 * goes through setObject, which checks the value, updates values_ and calls changed() to write the
 * whole file at once. dirty_ stays true after a failed write, so the next change or synchronize()
 * tries again. load, writeLocked and changed expect mutex_ to be held already.
 */
#include "Platform/foundation/user_defaults.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "Platform/base/context.h"
#include "Platform/base/log.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/paths.h"

namespace platform {
namespace {

// The local Tag type makes this PlatformValue instantiation distinct from the one in StandardSlot.
std::mutex& StandardMutex() {
  struct Tag;
  return PlatformValue<Tag, std::mutex>();
}
std::shared_ptr<UserDefaults>& StandardSlot() {
  struct Tag;
  return PlatformValue<Tag, std::shared_ptr<UserDefaults>>();
}

// Strips space, tab, CR and LF from both ends; input that is empty or all whitespace gives "".
std::string Trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// from_chars rejects a leading '+', so it is removed first, e.g. " +2.5 " becomes "2.5" and gives
// 2.5. Only a numeric prefix has to parse, so "3abc" gives 3.
std::optional<double> TextNumber(const std::string& text) {
  std::string t = Trimmed(text);
  if (!t.empty() && t.front() == '+') t.erase(0, 1);
  double d = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  if (ec != std::errc() || end == t.data()) return std::nullopt;
  return d;
}

// NaN gives 0, and values at or beyond ±2^63 saturate, so the cast below only sees doubles in
// range. For example, 1e19 gives INT64_MAX and -3.9 truncates to -3.
std::int64_t ClampToInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// A value the file can hold: no null anywhere, dates within the writable range.
bool Writable(const PlistValue& v, std::string& error) {
  if (v.isNull()) {
    error = "a null value cannot be stored";
    return false;
  }
  // Dates, arrays and dictionaries are fully encoded as a trial, so a nested null or an unwritable
  // date is rejected before it reaches values_. The trial bytes are discarded.
  if (v.isDate() || v.isArray() || v.isDict()) {
    auto bytes = WriteBinaryPropertyList(v, &error);
    return bytes.has_value();
  }
  return true;
}

// to_chars writes the shortest text that reads back as the same value, e.g. 0.1 becomes "0.1".
std::string NumberText(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace

// The lock ensures that concurrent first calls create only one instance. Later calls share it
// until resetStandard().
std::shared_ptr<UserDefaults> UserDefaults::standard() {
  std::lock_guard<std::mutex> lock(StandardMutex());
  auto& slot = StandardSlot();
  if (!slot) {
    slot = std::make_shared<UserDefaults>(JoinPath(Paths::current()->preferences(), "tavri.plist"));
  }
  return slot;
}

// Holders of the old shared_ptr keep that instance alive and keep writing to its file.
void UserDefaults::resetStandard() {
  std::lock_guard<std::mutex> lock(StandardMutex());
  StandardSlot().reset();
}

// load requires mutex_, hence the lock. A read failure here is only logged.
UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
  std::lock_guard<std::mutex> lock(mutex_);
  load(nullptr);
}

// values_ and dirty_ are cleared first, so every failure leaves empty defaults. A missing file
// counts as success.
bool UserDefaults::load(std::string* error) {
  values_ = PlistDict();
  dirty_ = false;
  if (!FileExists(path_)) return true;
  std::string err;
  // A preferences file is small; anything larger, or not a regular file, is not ours to read.
  constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;
  auto bytes = ReadFileBytes(path_, &err, kMaxFileBytes);
  std::optional<PlistValue> root;
  if (bytes && !bytes->empty()) root = ParsePropertyList(*bytes, &err);
  if (root && root->isDict()) {
    values_ = *root->asDict();
    return true;
  }
  // Gives a specific reason for an empty file or a non-dictionary root. Otherwise err keeps the
  // message from the reader or parser.
  if (bytes && bytes->empty()) {
    err = "empty file";
  } else if (root) {
    err = "the top level is not a dictionary";
  }
  // Whatever could not be read is kept aside, never overwritten by the next change.
  std::string moveError;
  auto aside = RenameAside(path_, &moveError);
  std::string message = "user defaults " + path_ + " unreadable (" + err + "); " +
                        (aside ? "moved to " + *aside : "could not move it aside: " + moveError) +
                        "; starting empty";
  Log(message);
  if (error) *error = message;
  return false;
}

// Serializes the whole dictionary, creates the parent directory with mode 0700 and writes
// atomically with mode 0600. dirty_ is cleared only if all three steps succeed.
bool UserDefaults::writeLocked(std::string* error) {
  std::string err;
  auto bytes = WriteBinaryPropertyList(PlistValue(values_), &err);
  if (bytes && CreateDirectories(DeletingLastPathComponent(path_), 0700, &err) &&
      WriteFileAtomically(path_, *bytes, 0600, &err)) {
    dirty_ = false;
    return true;
  }
  if (error) *error = "user defaults: " + err;
  return false;
}

void UserDefaults::changed() {
  // Set before writing, so a failed write stays pending.
  dirty_ = true;
  std::string err;
  if (!writeLocked(&err)) Log(err);
}

std::optional<PlistValue> UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const PlistValue* v = values_.find(key)) return *v;
  return std::nullopt;
}

// Checks bool, then real, then text. Text matches "yes" or "true" in any case, or otherwise a
// number: " 0.0 " gives false and "2" gives true.
bool UserDefaults::boolForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return false;
  if (auto b = v->asBool()) return *b;
  if (auto d = v->asReal()) return *d != 0;
  if (const std::string* s = v->asString()) {
    std::string t = Trimmed(*s);
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    if (t == "yes" || t == "true") return true;
    if (auto n = TextNumber(t)) return *n != 0;
  }
  return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  // Integers are tried before reals, so large integers are not rounded through a double. The text
  // "7.9" gives 7.
  if (auto i = v->asInteger()) return *i;
  if (auto d = v->asReal()) return ClampToInt64(*d);
  if (auto b = v->asBool()) return *b ? 1 : 0;
  if (const std::string* s = v->asString()) {
    if (auto n = TextNumber(*s)) return ClampToInt64(*n);
  }
  return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (auto d = v->asReal()) return *d;
  if (auto b = v->asBool()) return *b ? 1 : 0;
  if (const std::string* s = v->asString()) return TextNumber(*s).value_or(0);
  return 0;
}

// Booleans, data and dates give nullopt. The real 2.5 gives "2.5".
std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return std::nullopt;
  if (const std::string* s = v->asString()) return *s;
  if (auto i = v->asInteger()) return std::to_string(*i);
  if (v->isReal()) return NumberText(*v->asReal());
  return std::nullopt;
}

std::optional<Bytes> UserDefaults::dataForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (v && v->isData()) return *v->asData();
  return std::nullopt;
}

PlistDict UserDefaults::dictionaryRepresentation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_;
}

void UserDefaults::setObject(const PlistValue& value, const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (value.isNull()) {
    // Removing an absent key writes nothing unless an earlier write failed, in which case
    // changed() retries it.
    if (!values_.remove(key) && !dirty_) return;
  } else {
    std::string err;
    // A rejected value is logged and leaves the stored values and the file untouched.
    if (!Writable(value, err)) {
      Log("user defaults: not storing \"" + key + "\": " + err);
      return;
    }
    values_.set(key, value);
  }
  changed();
}

void UserDefaults::setBool(bool value, const std::string& key) {
  setObject(PlistValue(value), key);
}
void UserDefaults::setInteger(std::int64_t value, const std::string& key) {
  setObject(PlistValue(static_cast<long long>(value)), key);
}
void UserDefaults::setDouble(double value, const std::string& key) {
  setObject(PlistValue(value), key);
}
void UserDefaults::setString(const std::string& value, const std::string& key) {
  setObject(PlistValue(value), key);
}
void UserDefaults::setData(const Bytes& value, const std::string& key) {
  setObject(PlistValue(value), key);
}
void UserDefaults::removeObjectForKey(const std::string& key) { setObject(PlistValue(), key); }

bool UserDefaults::synchronize(std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With nothing pending, returns true without touching the file.
  if (!dirty_) return true;
  return writeLocked(error);
}

// Discards unwritten changes. Like the constructor, it moves an unreadable file aside.
bool UserDefaults::reload(std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  return load(error);
}

}  // namespace platform
