#pragma once
// Keyed archives in the platform's keyed-archiver layout, stored as binary property lists:
//
//   {"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": UID(1)},
//    "$objects": ["$null", {"$class": UID(2), "key": value, ...},
//                 {"$classname": "Name", "$classes": ["Name", "Super", "NSObject"]}, "text", ...]}
//
// Objects and texts live in "$objects" and are referenced by UID (UID 0 is nil); integers,
// booleans and doubles are stored inline; dates are NSDate objects with "NS.time" (seconds since
// 2001-01-01); data is a data value in "$objects".
//
// Writing: a class implements Archivable. Reading: a factory per class name, registered in an
// ArchiveClassRegistry, builds the object from a KeyedUnarchiver positioned on its entry.
// Reading never throws or crashes on bad input: problems come back as error texts.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "Platform/foundation/property_list.h"

namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

class Archivable {
 public:
  virtual ~Archivable() = default;
  virtual std::string className() const = 0;
  // The class and its superclasses, most derived first. "NSObject" is added at the end of the
  // archived list when missing.
  virtual std::vector<std::string> classHierarchy() const { return {className(), "NSObject"}; }
  virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

using ArchivableFactory = std::function<std::shared_ptr<Archivable>(KeyedUnarchiver&)>;

class ArchiveClassRegistry {
 public:
  // The process-wide registry (what UnarchiveRootObject uses unless given another).
  static ArchiveClassRegistry& shared();

  void registerClass(const std::string& name, ArchivableFactory factory);
  void unregisterClass(const std::string& name);
  ArchivableFactory find(const std::string& name) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, ArchivableFactory> factories_;
};

// Registers T (default-constructible, with a member initWithCoder(KeyedUnarchiver&) returning void
// or bool; false means the entry is unusable) under `name`.
template <typename T>
void RegisterArchivableClass(const std::string& name,
                             ArchiveClassRegistry& registry = ArchiveClassRegistry::shared()) {
  registry.registerClass(name, [](KeyedUnarchiver& coder) -> std::shared_ptr<Archivable> {
    auto object = std::make_shared<T>();
    if constexpr (std::is_same_v<decltype(object->initWithCoder(coder)), bool>) {
      if (!object->initWithCoder(coder)) return nullptr;
    } else {
      object->initWithCoder(coder);
    }
    return object;
  });
}

class KeyedArchiver {
 public:
  KeyedArchiver();

  // Inside encodeWithCoder these write into the object being encoded; outside, into "$top".
  // A null object or an absent text/date/data is stored as a reference to "$null".
  void encodeObject(const std::string& key, const std::shared_ptr<const Archivable>& object);
  void encodeString(const std::string& key, const std::optional<std::string>& value);
  void encodeData(const std::string& key, const std::optional<Bytes>& value);
  void encodeDate(const std::string& key, std::optional<double> secondsSince1970);
  void encodeInt32(const std::string& key, std::int32_t value);
  void encodeInt64(const std::string& key, std::int64_t value);
  void encodeBool(const std::string& key, bool value);
  void encodeDouble(const std::string& key, double value);

  // The whole archive as a property-list value and as a binary property list.
  PlistValue archiveValue() const;
  Bytes encodedData() const;

 private:
  std::uint64_t addObject(const std::shared_ptr<const Archivable>& object);
  std::uint64_t addString(const std::string& value);
  std::uint64_t addClass(const std::string& name, const std::vector<std::string>& hierarchy);
  void put(const std::string& key, PlistValue value);

  std::vector<PlistValue> objects_;
  PlistDict top_;
  long current_ = -1;  // index in objects_ of the object being encoded; -1 for "$top"
  std::map<const Archivable*, std::uint64_t> objectIds_;
  // Keeps every encoded object alive until the archive is done, so a temporary's address is
  // never reused by another object and mistaken for it.
  std::vector<std::shared_ptr<const Archivable>> encoded_;
  std::map<std::string, std::uint64_t> stringIds_;
  std::map<std::string, std::uint64_t> classIds_;
};

class KeyedUnarchiver {
 public:
  // Checks the archive's frame ("$objects", "$top"); see error() when it is not one.
  explicit KeyedUnarchiver(const Bytes& data,
                           const ArchiveClassRegistry& registry = ArchiveClassRegistry::shared());
  explicit KeyedUnarchiver(PlistValue archive,
                           const ArchiveClassRegistry& registry = ArchiveClassRegistry::shared());

  KeyedUnarchiver(const KeyedUnarchiver&) = delete;
  KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

  // False when the data is not a keyed archive at all.
  bool valid() const { return valid_; }
  // The first problem met (frame or while decoding); empty when none.
  const std::string& error() const { return errors_.empty() ? noError_ : errors_.front(); }
  const std::vector<std::string>& errors() const { return errors_; }

  // These read the entry being decoded (inside a factory) or "$top" (outside). A missing key
  // gives nullopt / 0 / NO / nullptr; so does a value of another kind, which is recorded in
  // errors().
  bool containsValue(const std::string& key) const;
  std::vector<std::string> allKeys() const;  // of the entry being decoded, "$class" aside
  // Inline texts, texts in "$objects", NSString / NSMutableString objects ("NS.string").
  std::optional<std::string> decodeString(const std::string& key);
  // Data in "$objects" or inline, NSData / NSMutableData objects ("NS.data").
  std::optional<Bytes> decodeData(const std::string& key);
  // NSDate objects ("NS.time" since 2001) or plain dates; seconds since 1970.
  std::optional<double> decodeDate(const std::string& key);
  // Integers, reals (truncated toward zero, clamped to the type's range), booleans.
  std::int32_t decodeInt32(const std::string& key);
  std::int64_t decodeInt64(const std::string& key);
  // Booleans and numbers (non-zero is YES).
  bool decodeBool(const std::string& key);
  double decodeDouble(const std::string& key);

  // The object referenced by `key`, built by the factory registered for its class name (or, when
  // none is, for the nearest superclass in its "$classes"). An object referenced twice is built
  // once. nullptr for nil, an unknown class, a reference cycle or a bad reference (the last
  // three are recorded in errors()).
  std::shared_ptr<Archivable> decodeObject(const std::string& key);
  template <typename T>
  std::shared_ptr<T> decodeObject(const std::string& key) {
    return std::dynamic_pointer_cast<T>(decodeObject(key));
  }

 private:
  void checkFrame();
  const PlistValue* raw(const std::string& key) const;
  // Follows a UID to its entry; nullptr for nil and bad references (recorded).
  const PlistValue* resolve(const PlistValue& value);
  const PlistValue* className(const PlistValue& object, std::string* name,
                              std::vector<std::string>* hierarchy);
  void fail(const std::string& message);
  // A value is there under `key` but is not of the kind asked for.
  void wrongKind(const std::string& key, const char* kind);

  PlistValue archive_;
  const ArchiveClassRegistry& registry_;
  const PlistValue::Array* objects_ = nullptr;
  const PlistDict* current_ = nullptr;
  bool valid_ = false;
  std::map<std::uint64_t, std::shared_ptr<Archivable>> decoded_;
  std::set<std::uint64_t> inProgress_;
  int depth_ = 0;
  std::vector<std::string> errors_;
  std::string noError_;
};

// The archive of `root` under the key "root" (a null root archives as nil).
Bytes ArchiveRootObject(const std::shared_ptr<const Archivable>& root);

struct UnarchiveResult {
  std::shared_ptr<Archivable> object;
  std::string error;  // empty on success
  // With a root built: what could not be read inside it (a value of another kind, a bad
  // reference, a cycle), each left nil, absent or zero. Empty when everything was read.
  std::vector<std::string> problems;
  bool ok() const { return object != nullptr && error.empty(); }
};

// Reads the root object ("root" in "$top", or the only entry there). Anything that keeps the root
// from being built (not a property list, not a keyed archive, nil root, unknown class, bad
// references) is an error. Problems in nested objects leave those objects nil.
UnarchiveResult UnarchiveRootObject(
    const Bytes& data, const ArchiveClassRegistry& registry = ArchiveClassRegistry::shared());

}  // namespace platform
