/*
 * Writes and reads keyed archives. KeyedArchiver appends to a flat objects_ list whose entry 0 is
 * "$null", reusing ids for objects already seen (by address), texts and classes, while put()
 * writes into "$top" or the object being encoded. KeyedUnarchiver parses and checks the frame,
 * then decodeObject points current_ at an entry, runs the registered factory, restores it, and
 * memoizes the result by UID. Decoding problems are appended to errors_ rather than thrown, so
 * callers get default values plus a list of problems.
 */
#include "Platform/foundation/keyed_archive.h"

#include <cmath>
#include <limits>

namespace platform {
namespace {

// Offset between the two epochs: encodeDate subtracts it from seconds since 1970 to get NS.time,
// and decodeDate adds it back.
constexpr double kEpoch2001 = 978307200.0;
// Bounds nested decodeObject calls so a long chain of distinct objects cannot exhaust the stack;
// cycles are caught separately through inProgress_.
constexpr int kMaxObjectDepth = 256;

// Truncates toward zero and saturates: NaN gives 0, 3.0e9 as int32_t gives 2147483647, -2.7 gives
// -2. The bound tests come before the cast because converting an out-of-range double is undefined.
template <typename Int>
Int ClampTo(double d) {
  if (std::isnan(d)) return 0;
  if (d >= static_cast<double>(std::numeric_limits<Int>::max()))
    return std::numeric_limits<Int>::max();
  if (d <= static_cast<double>(std::numeric_limits<Int>::min()))
    return std::numeric_limits<Int>::min();
  return static_cast<Int>(d);
}

}  // namespace

// ---- registry ----

ArchiveClassRegistry& ArchiveClassRegistry::shared() {
  static ArchiveClassRegistry registry;
  return registry;
}

void ArchiveClassRegistry::registerClass(const std::string& name, ArchivableFactory factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  factories_[name] = std::move(factory);
}

void ArchiveClassRegistry::unregisterClass(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  factories_.erase(name);
}

ArchivableFactory ArchiveClassRegistry::find(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = factories_.find(name);
  // Returns a copy taken under the lock, so the caller runs the factory without holding the mutex;
  // an empty function means unknown.
  return it == factories_.end() ? ArchivableFactory() : it->second;
}

// ---- archiver ----

KeyedArchiver::KeyedArchiver() { objects_.emplace_back("$null"); }

// An index rather than a pointer is kept in current_, because nested encoding appends to objects_
// and may reallocate it.
void KeyedArchiver::put(const std::string& key, PlistValue value) {
  if (current_ < 0) {
    top_.set(key, std::move(value));
  } else {
    objects_[static_cast<std::size_t>(current_)].asDict()->set(key, std::move(value));
  }
}

std::uint64_t KeyedArchiver::addString(const std::string& value) {
  auto it = stringIds_.find(value);
  if (it != stringIds_.end()) return it->second;
  std::uint64_t id = objects_.size();
  objects_.emplace_back(value);
  stringIds_[value] = id;
  return id;
}

std::uint64_t KeyedArchiver::addClass(const std::string& name,
                                      const std::vector<std::string>& hierarchy) {
  // Classes are cached by name only, so the hierarchy from the first call for a name is the one
  // archived.
  auto it = classIds_.find(name);
  if (it != classIds_.end()) return it->second;
  PlistValue::Array classes;
  for (const std::string& c : hierarchy) classes.emplace_back(c);
  // The written list starts with the name and ends with "NSObject": name "Cell" with hierarchy
  // {"View"} becomes ["Cell", "View", "NSObject"].
  if (classes.empty() || *classes.front().asString() != name) classes.insert(classes.begin(), name);
  if (*classes.back().asString() != "NSObject") classes.emplace_back("NSObject");
  PlistDict entry;
  entry.set("$classname", name);
  entry.set("$classes", std::move(classes));
  std::uint64_t id = objects_.size();
  objects_.emplace_back(std::move(entry));
  classIds_[name] = id;
  return id;
}

std::uint64_t KeyedArchiver::addObject(const std::shared_ptr<const Archivable>& object) {
  if (!object) return 0;
  auto it = objectIds_.find(object.get());
  // The id is taken before the object encodes itself, so shared objects and cycles refer back
  // to the one entry.
  if (it != objectIds_.end()) return it->second;
  std::uint64_t id = objects_.size();
  objects_.push_back(PlistValue::dict());
  objectIds_[object.get()] = id;
  encoded_.push_back(object);
  const std::string name = object->className();
  std::uint64_t classId = addClass(name, object->classHierarchy());
  // objects_[id] is indexed again rather than held by reference, since addClass may have appended
  // to objects_.
  objects_[id].asDict()->set("$class", PlistValue::uid(classId));
  // Saved and restored around encodeWithCoder so a nested object's keys go into its own entry and
  // later keys return to the outer one.
  long saved = current_;
  current_ = static_cast<long>(id);
  object->encodeWithCoder(*this);
  current_ = saved;
  return id;
}

void KeyedArchiver::encodeObject(const std::string& key,
                                 const std::shared_ptr<const Archivable>& object) {
  put(key, PlistValue::uid(addObject(object)));
}

void KeyedArchiver::encodeString(const std::string& key, const std::optional<std::string>& value) {
  put(key, PlistValue::uid(value ? addString(*value) : 0));
}

// Data is not deduplicated: each call appends a new entry, even for equal bytes.
void KeyedArchiver::encodeData(const std::string& key, const std::optional<Bytes>& value) {
  std::uint64_t id = 0;
  if (value) {
    id = objects_.size();
    objects_.emplace_back(*value);
  }
  put(key, PlistValue::uid(id));
}

// Each date gets its own NSDate entry; only the class description is shared. 978307260 seconds
// since 1970 is stored as NS.time 60.
void KeyedArchiver::encodeDate(const std::string& key, std::optional<double> secondsSince1970) {
  std::uint64_t id = 0;
  if (secondsSince1970) {
    std::uint64_t classId = addClass("NSDate", {"NSDate", "NSObject"});
    PlistDict entry;
    entry.set("$class", PlistValue::uid(classId));
    entry.set("NS.time", *secondsSince1970 - kEpoch2001);
    id = objects_.size();
    objects_.emplace_back(std::move(entry));
  }
  put(key, PlistValue::uid(id));
}

void KeyedArchiver::encodeInt32(const std::string& key, std::int32_t value) {
  put(key, PlistValue(value));
}
void KeyedArchiver::encodeInt64(const std::string& key, std::int64_t value) {
  put(key, PlistValue(static_cast<long long>(value)));
}
void KeyedArchiver::encodeBool(const std::string& key, bool value) { put(key, PlistValue(value)); }
void KeyedArchiver::encodeDouble(const std::string& key, double value) {
  put(key, PlistValue(value));
}

PlistValue KeyedArchiver::archiveValue() const {
  PlistDict root;
  root.set("$version", 100000);
  root.set("$archiver", "NSKeyedArchiver");
  root.set("$top", top_);
  root.set("$objects", PlistValue::Array(objects_));
  return PlistValue(std::move(root));
}

Bytes KeyedArchiver::encodedData() const {
  // Only finite, non-null values are put in, so writing cannot fail.
  return WriteBinaryPropertyList(archiveValue()).value_or(Bytes());
}

Bytes ArchiveRootObject(const std::shared_ptr<const Archivable>& root) {
  KeyedArchiver archiver;
  archiver.encodeObject("root", root);
  return archiver.encodedData();
}

// ---- unarchiver ----

KeyedUnarchiver::KeyedUnarchiver(const Bytes& data, const ArchiveClassRegistry& registry)
    : registry_(registry) {
  // A failed parse leaves valid_ false and current_ null, so every decode call afterwards returns
  // its default.
  std::string error;
  auto parsed = ParsePropertyList(data, &error);
  if (!parsed) {
    fail("not a property list: " + error);
    return;
  }
  archive_ = std::move(*parsed);
  checkFrame();
}

KeyedUnarchiver::KeyedUnarchiver(PlistValue archive, const ArchiveClassRegistry& registry)
    : archive_(std::move(archive)), registry_(registry) {
  checkFrame();
}

// Requires a dictionary root with an "$objects" array and a "$top" dictionary; "$archiver" may be
// absent but, if present, must be "NSKeyedArchiver".
void KeyedUnarchiver::checkFrame() {
  const PlistValue* objects = archive_.get("$objects");
  const PlistValue* top = archive_.get("$top");
  if (!archive_.isDict() || !objects || !objects->isArray() || !top || !top->isDict()) {
    fail("not a keyed archive (no \"$objects\" list or \"$top\" dictionary)");
    return;
  }
  const PlistValue* archiver = archive_.get("$archiver");
  if (archiver && !(archiver->isString() && *archiver->asString() == "NSKeyedArchiver")) {
    fail("not a keyed archive (unknown \"$archiver\")");
    return;
  }
  objects_ = objects->asArray();
  current_ = top->asDict();
  valid_ = true;
}

void KeyedUnarchiver::fail(const std::string& message) { errors_.push_back(message); }

void KeyedUnarchiver::wrongKind(const std::string& key, const char* kind) {
  fail("\"" + key + "\" does not hold " + kind);
}

const PlistValue* KeyedUnarchiver::raw(const std::string& key) const {
  return current_ ? current_->find(key) : nullptr;
}

// Non-UID values come back as they are; UID 0 gives nullptr without an error; a UID past the end
// is recorded. With 5 objects, UID 4 is the last valid one.
const PlistValue* KeyedUnarchiver::resolve(const PlistValue& value) {
  auto uid = value.asUid();
  if (!uid) return &value;
  if (*uid == 0) return nullptr;
  if (*uid >= objects_->size()) {
    fail("reference " + std::to_string(*uid) + " outside the archive's " +
         std::to_string(objects_->size()) + " objects");
    return nullptr;
  }
  return &(*objects_)[*uid];
}

bool KeyedUnarchiver::containsValue(const std::string& key) const { return raw(key) != nullptr; }

std::vector<std::string> KeyedUnarchiver::allKeys() const {
  std::vector<std::string> keys;
  if (current_) {
    for (const std::string& k : current_->keys())
      if (k != "$class") keys.push_back(k);
  }
  return keys;
}

// nullptr when "$class" is missing, not a UID, nil, out of range, or has no string "$classname";
// non-string "$classes" members are skipped.
const PlistValue* KeyedUnarchiver::className(const PlistValue& object, std::string* name,
                                             std::vector<std::string>* hierarchy) {
  const PlistValue* classRef = object.get("$class");
  if (!classRef || !classRef->isUid()) return nullptr;
  const PlistValue* cls = resolve(*classRef);
  if (!cls || !cls->isDict()) return nullptr;
  const PlistValue* classname = cls->get("$classname");
  if (!classname || !classname->isString()) return nullptr;
  *name = *classname->asString();
  if (hierarchy) {
    hierarchy->clear();
    if (const PlistValue* classes = cls->get("$classes"); classes && classes->isArray()) {
      for (const PlistValue& c : *classes->asArray())
        if (c.isString()) hierarchy->push_back(*c.asString());
    }
  }
  return cls;
}

// Accepts a plain string, inline or referenced, or an NSString/NSMutableString object with
// "NS.string" or else "NS.bytes" taken as raw bytes.
std::optional<std::string> KeyedUnarchiver::decodeString(const std::string& key) {
  const PlistValue* v = raw(key);
  if (!v || !(v = resolve(*v))) return std::nullopt;
  if (const std::string* s = v->asString()) return *s;
  std::string name;
  if (v->isDict() && className(*v, &name, nullptr) &&
      (name == "NSString" || name == "NSMutableString")) {
    if (const PlistValue* s = v->get("NS.string"); s && s->isString()) return *s->asString();
    if (const PlistValue* b = v->get("NS.bytes"); b && b->isData())
      return std::string(b->asData()->begin(), b->asData()->end());
  }
  wrongKind(key, "a text");
  return std::nullopt;
}

std::optional<Bytes> KeyedUnarchiver::decodeData(const std::string& key) {
  const PlistValue* v = raw(key);
  if (!v || !(v = resolve(*v))) return std::nullopt;
  if (const Bytes* d = v->asData()) return *d;
  std::string name;
  if (v->isDict() && className(*v, &name, nullptr) &&
      (name == "NSData" || name == "NSMutableData")) {
    if (const PlistValue* d = v->get("NS.data"); d && d->isData()) return *d->asData();
  }
  wrongKind(key, "data");
  return std::nullopt;
}

std::optional<double> KeyedUnarchiver::decodeDate(const std::string& key) {
  const PlistValue* v = raw(key);
  if (!v || !(v = resolve(*v))) return std::nullopt;
  if (auto d = v->asDate()) return d;
  std::string name;
  if (v->isDict() && className(*v, &name, nullptr) && name == "NSDate") {
    if (const PlistValue* t = v->get("NS.time"); t && t->isNumber()) {
      double since2001 = *t->asReal();
      if (std::isfinite(since2001)) return since2001 + kEpoch2001;
    }
  }
  wrongKind(key, "a date");
  return std::nullopt;
}

std::int64_t KeyedUnarchiver::decodeInt64(const std::string& key) {
  const PlistValue* v = raw(key);
  if (!v || !(v = resolve(*v))) return 0;
  if (auto i = v->asInteger()) return *i;
  if (auto d = v->asReal()) return ClampTo<std::int64_t>(*d);
  if (auto b = v->asBool()) return *b ? 1 : 0;
  wrongKind(key, "a number");
  return 0;
}

std::int32_t KeyedUnarchiver::decodeInt32(const std::string& key) {
  const PlistValue* v = raw(key);
  if (!v || !(v = resolve(*v))) return 0;
  // Going through double lets ClampTo saturate: 5000000000 gives 2147483647. Only integers beyond
  // 2^53 lose precision, and those clamp anyway.
  if (auto i = v->asInteger()) return ClampTo<std::int32_t>(static_cast<double>(*i));
  if (auto d = v->asReal()) return ClampTo<std::int32_t>(*d);
  if (auto b = v->asBool()) return *b ? 1 : 0;
  wrongKind(key, "a number");
  return 0;
}

bool KeyedUnarchiver::decodeBool(const std::string& key) {
  const PlistValue* v = raw(key);
  if (!v || !(v = resolve(*v))) return false;
  if (auto b = v->asBool()) return *b;
  if (auto d = v->asReal()) return *d != 0;
  wrongKind(key, "a boolean");
  return false;
}

double KeyedUnarchiver::decodeDouble(const std::string& key) {
  const PlistValue* v = raw(key);
  if (!v || !(v = resolve(*v))) return 0;
  if (auto d = v->asReal()) return *d;
  if (auto b = v->asBool()) return *b ? 1 : 0;
  wrongKind(key, "a number");
  return 0;
}

std::shared_ptr<Archivable> KeyedUnarchiver::decodeObject(const std::string& key) {
  const PlistValue* ref = raw(key);
  if (!ref) return nullptr;
  auto uid = ref->asUid();
  if (!uid) {
    fail("\"" + key + "\" is not an object reference");
    return nullptr;
  }
  if (*uid == 0) return nullptr;
  // An already built UID returns the same object, so objects referenced twice stay shared after
  // decoding.
  if (auto it = decoded_.find(*uid); it != decoded_.end()) return it->second;
  const PlistValue* entry = resolve(*ref);
  if (!entry) return nullptr;
  // inProgress_ holds UIDs whose factories are still running; meeting one again means an object
  // contains itself, directly or through others.
  if (inProgress_.count(*uid)) {
    fail("reference cycle at object " + std::to_string(*uid));
    return nullptr;
  }
  if (depth_ >= kMaxObjectDepth) {
    fail("objects nested too deeply");
    return nullptr;
  }
  std::string name;
  std::vector<std::string> hierarchy;
  if (!entry->isDict() || !className(*entry, &name, &hierarchy)) {
    fail("object " + std::to_string(*uid) + " (\"" + key + "\") has no usable class");
    return nullptr;
  }
  // The exact name is tried first, then each "$classes" entry in order except "NSObject": for
  // ["Cell", "View", "NSObject"] with only "View" registered, the View factory builds it.
  ArchivableFactory factory = registry_.find(name);
  for (std::size_t i = 0; !factory && i < hierarchy.size(); ++i) {
    if (hierarchy[i] != "NSObject") factory = registry_.find(hierarchy[i]);
  }
  if (!factory) {
    fail("no class registered for \"" + name + "\"");
    return nullptr;
  }
  // The factory reads through current_; it and the cycle and depth state are restored on every
  // path, a thrown exception included.
  const PlistDict* saved = current_;
  current_ = entry->asDict();
  inProgress_.insert(*uid);
  ++depth_;
  // A factory returning null without recording anything still gets a generic message, so each
  // failed object leaves an entry in errors_.
  const std::size_t errorsBefore = errors_.size();
  std::shared_ptr<Archivable> object;
  try {
    object = factory(*this);
  } catch (const std::exception& e) {
    fail("reading \"" + name + "\" failed: " + e.what());
  } catch (...) {
    fail("reading \"" + name + "\" failed");
  }
  --depth_;
  inProgress_.erase(*uid);
  current_ = saved;
  if (!object) {
    if (errors_.size() == errorsBefore) fail("\"" + name + "\" could not be read");
    return nullptr;
  }
  // Only built objects are memoized; a failed UID is tried again if referenced elsewhere.
  decoded_[*uid] = object;
  return object;
}

// A bad frame returns its error; otherwise, once the root is built, errors from nested objects
// become problems rather than an error.
UnarchiveResult UnarchiveRootObject(const Bytes& data, const ArchiveClassRegistry& registry) {
  KeyedUnarchiver coder(data, registry);
  UnarchiveResult result;
  if (!coder.valid()) {
    result.error = coder.error();
    return result;
  }
  std::string key = "root";
  if (!coder.containsValue(key)) {
    // Liberal: an archive whose only top-level entry has another name.
    auto keys = coder.allKeys();
    // With no keys or several, the key stays "root"; it is missing, so decodeObject records
    // nothing and the "holds no root object" message is used.
    if (keys.size() == 1) key = keys.front();
  }
  result.object = coder.decodeObject(key);
  if (!result.object) {
    result.error = coder.errors().empty() ? "the archive holds no root object" : coder.error();
  } else {
    result.problems = coder.errors();
  }
  return result;
}

}  // namespace platform
