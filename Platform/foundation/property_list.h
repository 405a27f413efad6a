#pragma once
// Property-list values and their binary ("bplist00") and XML forms, over libplist.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

class PlistValue;

// A dictionary that keeps its keys in insertion order (setting an existing key keeps its place).
class PlistDict {
 public:
  using Entry = std::pair<std::string, PlistValue>;

  const PlistValue* find(const std::string& key) const;
  PlistValue* find(const std::string& key);
  bool contains(const std::string& key) const { return find(key) != nullptr; }
  void set(const std::string& key, PlistValue value);
  bool remove(const std::string& key);
  // Defined below PlistValue, which the entries need whole.
  std::size_t size() const;
  bool empty() const;
  std::vector<std::string> keys() const;
  const std::vector<Entry>& entries() const { return entries_; }
  bool operator==(const PlistDict& other) const;  // same keys and values, order aside

 private:
  std::vector<Entry> entries_;
};

class PlistValue {
 public:
  enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dict, Uid };
  using Array = std::vector<PlistValue>;

  PlistValue() = default;  // null (cannot be written; stands for "nothing")
  PlistValue(bool b) : type_(Type::Bool), int_(b ? 1 : 0) {}
  PlistValue(int i) : type_(Type::Integer), int_(i) {}
  PlistValue(long i) : type_(Type::Integer), int_(i) {}
  PlistValue(long long i) : type_(Type::Integer), int_(i) {}
  // Stored as signed 64-bit integers (values above 2^63-1 wrap).
  PlistValue(unsigned i) : type_(Type::Integer), int_(i) {}
  PlistValue(unsigned long i) : type_(Type::Integer), int_(static_cast<std::int64_t>(i)) {}
  PlistValue(unsigned long long i) : type_(Type::Integer), int_(static_cast<std::int64_t>(i)) {}
  PlistValue(double d) : type_(Type::Real), real_(d) {}
  PlistValue(const char* s) : type_(Type::String), text_(s ? s : "") {}
  PlistValue(std::string s) : type_(Type::String), text_(std::move(s)) {}
  PlistValue(Bytes data) : type_(Type::Data), data_(std::move(data)) {}
  PlistValue(Array a) : type_(Type::Array), array_(std::move(a)) {}
  PlistValue(PlistDict d) : type_(Type::Dict), dict_(std::move(d)) {}

  // Seconds since 1970.
  static PlistValue date(double secondsSince1970);
  static PlistValue uid(std::uint64_t value);
  static PlistValue dict() { return PlistValue(PlistDict()); }
  static PlistValue array() { return PlistValue(Array()); }

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::Null; }
  bool isBool() const { return type_ == Type::Bool; }
  bool isInteger() const { return type_ == Type::Integer; }
  bool isReal() const { return type_ == Type::Real; }
  bool isNumber() const { return isInteger() || isReal(); }
  bool isString() const { return type_ == Type::String; }
  bool isData() const { return type_ == Type::Data; }
  bool isDate() const { return type_ == Type::Date; }
  bool isArray() const { return type_ == Type::Array; }
  bool isDict() const { return type_ == Type::Dict; }
  bool isUid() const { return type_ == Type::Uid; }

  // Typed reads; nullopt when the value is of another type.
  std::optional<bool> asBool() const;
  std::optional<std::int64_t> asInteger() const;
  // Integers and reals.
  std::optional<double> asReal() const;
  const std::string* asString() const;
  const Bytes* asData() const;
  std::optional<double> asDate() const;  // seconds since 1970
  std::optional<std::uint64_t> asUid() const;
  const Array* asArray() const;
  Array* asArray();
  const PlistDict* asDict() const;
  PlistDict* asDict();

  // Dictionary member or array element; nullptr when absent or not a container.
  const PlistValue* get(const std::string& key) const;
  const PlistValue* at(std::size_t index) const;

  bool operator==(const PlistValue& other) const;
  bool operator!=(const PlistValue& other) const { return !(*this == other); }

 private:
  Type type_ = Type::Null;
  std::int64_t int_ = 0;  // bool, integer
  std::uint64_t uid_ = 0;
  double real_ = 0;  // real, date
  std::string text_;
  Bytes data_;
  Array array_;
  PlistDict dict_;
};

inline std::size_t PlistDict::size() const { return entries_.size(); }
inline bool PlistDict::empty() const { return entries_.empty(); }

// Reads a binary or XML property list. nullopt with a message for anything else, including
// containers nested deeper than 512 levels.
std::optional<PlistValue> ParsePropertyList(const Bytes& data, std::string* error = nullptr);
std::optional<PlistValue> ParsePropertyList(const std::string& data, std::string* error = nullptr);

// nullopt with a message when the value holds a null anywhere (a property list has no null).
// Dates are stored with microsecond precision.
std::optional<Bytes> WriteBinaryPropertyList(const PlistValue& value, std::string* error = nullptr);
std::optional<std::string> WriteXMLPropertyList(const PlistValue& value,
                                                std::string* error = nullptr);

}  // namespace platform
