/*
 * Converts between the PlistValue tree and property list bytes. Binary input is read by
 * BinaryReader straight from the bytes. XML input is parsed by libplist and turned into
 * PlistValues by FromNode. Writing goes the other way: ToNode builds a libplist tree, which
 * libplist then serializes as binary or XML. PlistDict keeps its entries in insertion order, and
 * every recursive walk stops with an error once nesting passes kMaxDepth.
 */
#include "Platform/foundation/property_list.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "Platform/foundation/utf16.h"

namespace platform {
namespace {

// libplist keeps dates as seconds since 2001-01-01.
constexpr double kEpoch2001 = 978307200.0;
// Nesting bound shared by FromNode, BinaryReader::object and ToNode, so a deeply nested input
// fails with a message instead of exhausting the stack.
constexpr int kMaxDepth = 512;

// Deleter for libplist roots; plist_free also frees the children appended to the node, so a partly
// built tree is released on any early return.
struct PlistFree {
  void operator()(plist_t p) const {
    if (p) plist_free(p);
  }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Recursive converter from a libplist node. Each case assigns `out` only on success; on the first
// failure it sets `error`, returns false, and callers discard the result.
bool FromNode(plist_t node, PlistValue& out, int depth, std::string& error) {
  if (depth > kMaxDepth) {
    error = "property list nested too deeply";
    return false;
  }
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      out = PlistValue(b != 0);
      return true;
    }
    case PLIST_UINT: {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      // Binary and XML integers are signed 64-bit; libplist hands them over as unsigned.
      out = PlistValue(static_cast<long long>(static_cast<std::int64_t>(v)));
      return true;
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      out = PlistValue(d);
      return true;
    }
    case PLIST_STRING: {
      uint64_t len = 0;
      const char* s = plist_get_string_ptr(node, &len);
      // The explicit length keeps embedded NUL bytes; a null pointer yields an empty text.
      out = PlistValue(std::string(s ? s : "", s ? len : 0));
      return true;
    }
    case PLIST_DATA: {
      uint64_t len = 0;
      const char* p = plist_get_data_ptr(node, &len);
      out = PlistValue(Bytes(reinterpret_cast<const std::uint8_t*>(p),
                             reinterpret_cast<const std::uint8_t*>(p) + (p ? len : 0)));
      return true;
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // libplist splits negative times as (truncated seconds, |fraction|).
      double since2001 = sec < 0 ? sec - usec / 1e6 : sec + usec / 1e6;
      // PlistValue::date takes seconds since 1970, so the 2001-based time is shifted by
      // kEpoch2001.
      out = PlistValue::date(since2001 + kEpoch2001);
      return true;
    }
    case PLIST_UID: {
      uint64_t v = 0;
      plist_get_uid_val(node, &v);
      out = PlistValue::uid(v);
      return true;
    }
    case PLIST_ARRAY: {
      PlistValue::Array items;
      uint32_t n = plist_array_get_size(node);
      items.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        plist_t item = plist_array_get_item(node, i);
        // A missing item for an index below the reported size is treated as damage, not skipped.
        if (!item) {
          error = "broken array in property list";
          return false;
        }
        PlistValue v;
        if (!FromNode(item, v, depth + 1, error)) return false;
        items.push_back(std::move(v));
      }
      out = PlistValue(std::move(items));
      return true;
    }
    case PLIST_DICT: {
      PlistDict dict;
      plist_dict_iter it = nullptr;
      // The iterator yields a null value after the last entry; the key is freed on every pass,
      // including that final one.
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        if (!value) {
          free(key);
          break;
        }
        std::string k = key ? key : "";
        free(key);
        PlistValue v;
        if (!FromNode(value, v, depth + 1, error)) {
          // The iterator is freed on the error path too, since the loop is left early.
          free(it);
          return false;
        }
        // set() means a repeated key replaces the earlier value while keeping its original
        // position.
        dict.set(k, std::move(v));
      }
      free(it);
      out = PlistValue(std::move(dict));
      return true;
    }
    // Any node type without a case above ends the whole parse with an error.
    default:
      error = "unsupported value in property list";
      return false;
  }
}

// Our own reader of binary property lists: every length, offset and reference is checked
// against the data, references that loop are refused, and the number of values a file may
// expand to is bounded, so damaged or hostile files end in an error.
class BinaryReader {
 public:
  // The reader only points at the caller's bytes, so they must stay alive while read() runs.
  BinaryReader(const std::uint8_t* data, std::size_t size) : d_(data), size_(size) {}

  bool read(PlistValue& out, std::string& error) {
    // The minimum is the 8-byte header plus the 32-byte trailer.
    if (size_ < 8 + 32 || std::memcmp(d_, "bplist00", 8) != 0) return fail(error, "too short");
    // Trailer layout: byte 6 is the offset width, byte 7 the reference width, then three
    // big-endian 64-bit fields: object count, top object index and offset-table position.
    const std::uint8_t* t = d_ + size_ - 32;
    offsetSize_ = t[6];
    refSize_ = t[7];
    count_ = BigEndian(t + 8, 8);
    std::uint64_t top = BigEndian(t + 16, 8);
    tableOffset_ = BigEndian(t + 24, 8);
    const std::uint64_t limit = size_ - 32;
    // The offset table must lie between the header and the trailer. The count test uses a division
    // so it cannot overflow; e.g. limit 68, tableOffset 60 and offsetSize 2 allow at most 4
    // objects.
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count_ == 0 ||
        top >= count_ || tableOffset_ < 8 || tableOffset_ > limit ||
        count_ > (limit - tableOffset_) / offsetSize_)
      return fail(error, "bad trailer");
    // One flag per object, set only while that object's children are being read.
    visiting_.assign(static_cast<std::size_t>(count_), false);
    return object(top, out, 0, error);
  }

 private:
  static std::uint64_t BigEndian(const std::uint8_t* p, unsigned n) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
  }
  static bool fail(std::string& error, const std::string& what) {
    error = "damaged binary property list (" + what + ")";
    return false;
  }

  // Start of object `index`, within the object area.
  bool offsetOf(std::uint64_t index, std::uint64_t& offset, std::string& error) const {
    // In bounds because read() checked that count_ entries of offsetSize_ bytes fit before the
    // trailer, and callers pass index < count_.
    offset = BigEndian(d_ + tableOffset_ + index * offsetSize_, offsetSize_);
    // The object must start inside the object area, so reading its marker byte stays within the
    // data.
    if (offset < 8 || offset >= tableOffset_) return fail(error, "bad offset");
    return true;
  }

  // The count that follows a marker with low nibble 0xF is an integer object of its own.
  bool length(std::uint64_t& pos, std::uint8_t low, std::uint64_t& out, std::string& error) const {
    // Short counts 0 to 14 sit in the marker's low nibble. Example: marker 0x5F followed by 0x10
    // 0x20 gives a length of 32.
    if (low != 0xF) {
      out = low;
      return true;
    }
    if (pos >= tableOffset_) return fail(error, "bad length");
    std::uint8_t marker = d_[pos++];
    // Only integer objects of 1, 2, 4 or 8 bytes are accepted as a count.
    if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return fail(error, "bad length");
    unsigned n = 1u << (marker & 0x0F);
    if (n > tableOffset_ - pos) return fail(error, "bad length");
    out = BigEndian(d_ + pos, n);
    pos += n;
    return true;
  }

  // True when `n` items of `width` bytes fit between `pos` and the offset table.
  bool fits(std::uint64_t pos, std::uint64_t n, std::uint64_t width) const {
    // The division avoids the overflow that n * width could hit with a forged count.
    return pos <= tableOffset_ && n <= (tableOffset_ - pos) / width;
  }

  // Checks run in this order: index range, depth, total value budget, then the cycle flag, all
  // before any byte of the object is read.
  bool object(std::uint64_t index, PlistValue& out, int depth, std::string& error) {
    if (index >= count_) return fail(error, "reference out of range");
    if (depth > kMaxDepth) {
      error = "property list nested too deeply";
      return false;
    }
    // Every visit counts, including repeated references to one shared object, so a small file
    // cannot expand into an unbounded tree.
    if (++produced_ > kMaxValues) return fail(error, "too many values");
    // Only a reference back to an ancestor is refused; the same object reached from two siblings
    // is read twice and counted twice.
    if (visiting_[index]) return fail(error, "reference cycle");
    std::uint64_t pos = 0;
    if (!offsetOf(index, pos, error)) return false;
    const std::uint8_t marker = d_[pos++];
    const std::uint8_t low = marker & 0x0F;
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08 || marker == 0x09) {
          out = PlistValue(marker == 0x09);
          return true;
        }
        return fail(error, "unsupported value");
      case 0x1: {
        // Low nibble 0 to 4 selects 1, 2, 4, 8 or 16 bytes.
        if (low > 4) return fail(error, "bad integer");
        unsigned n = 1u << low;
        if (!fits(pos, n, 1)) return fail(error, "bad integer");
        // 16-byte integers keep their low 64 bits; 8-byte ones are signed.
        std::uint64_t v = BigEndian(d_ + pos + (n == 16 ? 8 : 0), n == 16 ? 8 : n);
        out = PlistValue(static_cast<long long>(static_cast<std::int64_t>(v)));
        return true;
      }
      case 0x2:
      case 0x3: {
        // Dates are only accepted as 8-byte doubles (low nibble 3); reals may be 4 or 8 bytes.
        if ((marker >> 4) == 0x3 && low != 3) return fail(error, "bad date");
        if (low != 2 && low != 3) return fail(error, "bad real");
        unsigned n = 1u << low;
        if (!fits(pos, n, 1)) return fail(error, "bad real");
        std::uint64_t bits = BigEndian(d_ + pos, n);
        double v;
        // A 4-byte float is reinterpreted from its bits and widened to double.
        if (n == 4) {
          float f;
          auto b32 = static_cast<std::uint32_t>(bits);
          std::memcpy(&f, &b32, 4);
          v = f;
        } else {
          std::memcpy(&v, &bits, 8);
        }
        out = (marker >> 4) == 0x3 ? PlistValue::date(v + kEpoch2001) : PlistValue(v);
        return true;
      }
      case 0x4: {
        std::uint64_t n = 0;
        // A failure inside length() has its message replaced by "bad data".
        if (!length(pos, low, n, error) || !fits(pos, n, 1)) return fail(error, "bad data");
        out = PlistValue(Bytes(d_ + pos, d_ + pos + n));
        return true;
      }
      case 0x5:
      case 0x7: {  // ASCII; UTF-8 in later format versions
        std::uint64_t n = 0;
        if (!length(pos, low, n, error) || !fits(pos, n, 1)) return fail(error, "bad text");
        out = PlistValue(std::string(reinterpret_cast<const char*>(d_ + pos), n));
        return true;
      }
      case 0x6: {  // UTF-16 big-endian
        std::uint64_t n = 0;
        if (!length(pos, low, n, error) || !fits(pos, n, 2)) return fail(error, "bad text");
        // n counts UTF-16 units, two bytes each, which is why fits() uses a width of 2.
        std::vector<std::uint16_t> units(static_cast<std::size_t>(n));
        for (std::uint64_t i = 0; i < n; ++i)
          units[i] = static_cast<std::uint16_t>(BigEndian(d_ + pos + 2 * i, 2));
        out = PlistValue(Utf16ToUtf8(units));
        return true;
      }
      case 0x8: {
        // Widths run from 1 to 16 bytes; beyond 8 bytes the shifts in BigEndian keep only the last
        // 8.
        unsigned n = low + 1u;
        if (!fits(pos, n, 1)) return fail(error, "bad reference value");
        out = PlistValue::uid(BigEndian(d_ + pos, n));
        return true;
      }
      case 0xA:
      case 0xC: {  // array; a set reads as an array
        std::uint64_t n = 0;
        if (!length(pos, low, n, error) || !fits(pos, n, refSize_)) return fail(error, "bad array");
        PlistValue::Array items;
        // The reservation is capped so a large claimed count does not allocate up front; growth
        // past the cap happens only as items are actually read.
        items.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, 4096)));
        // The flag is cleared after all children are read, so it marks only the current path from
        // the top object.
        visiting_[index] = true;
        for (std::uint64_t i = 0; i < n; ++i) {
          PlistValue item;
          if (!object(BigEndian(d_ + pos + i * refSize_, refSize_), item, depth + 1, error))
            return false;
          items.push_back(std::move(item));
        }
        visiting_[index] = false;
        out = PlistValue(std::move(items));
        return true;
      }
      case 0xD: {
        std::uint64_t n = 0;
        // Keys take the first n references and values the next n, so 2n references must fit; the
        // max/2 test keeps 2 * n from overflowing.
        if (!length(pos, low, n, error) || n > std::numeric_limits<std::uint64_t>::max() / 2 ||
            !fits(pos, 2 * n, refSize_))
          return fail(error, "bad dictionary");
        PlistDict dict;
        visiting_[index] = true;
        for (std::uint64_t i = 0; i < n; ++i) {
          PlistValue key, value;
          if (!object(BigEndian(d_ + pos + i * refSize_, refSize_), key, depth + 1, error))
            return false;
          // A key that reads as anything other than a text ends the read.
          if (!key.isString()) return fail(error, "dictionary key is not a text");
          if (!object(BigEndian(d_ + pos + (n + i) * refSize_, refSize_), value, depth + 1, error))
            return false;
          // A repeated key overwrites the earlier value, as in FromNode.
          dict.set(*key.asString(), std::move(value));
        }
        visiting_[index] = false;
        out = PlistValue(std::move(dict));
        return true;
      }
      default:
        return fail(error, "unknown value type");
    }
  }

  // Upper bound on object visits per read, shared across the whole tree.
  static constexpr std::uint64_t kMaxValues = 100000;
  const std::uint8_t* d_;
  std::size_t size_;
  unsigned offsetSize_ = 0, refSize_ = 0;
  std::uint64_t count_ = 0, tableOffset_ = 0, produced_ = 0;
  std::vector<bool> visiting_;
};

// Returns a newly owned libplist node, or nullptr with `error` set. Containers are held by
// PlistPtr while they are filled, so a failure deep down frees everything already built.
plist_t ToNode(const PlistValue& v, int depth, std::string& error) {
  if (depth > kMaxDepth) {
    error = "property list nested too deeply";
    return nullptr;
  }
  switch (v.type()) {
    case PlistValue::Type::Null:
      error = "a property list cannot hold a null value";
      return nullptr;
    case PlistValue::Type::Bool:
      return plist_new_bool(*v.asBool() ? 1 : 0);
    case PlistValue::Type::Integer:
      // Negative values travel as their two's complement bits; e.g. -1 becomes 0xFFFFFFFFFFFFFFFF,
      // which FromNode's signed cast turns back into -1.
      return plist_new_uint(static_cast<uint64_t>(*v.asInteger()));
    case PlistValue::Type::Real:
      return plist_new_real(*v.asReal());
    case PlistValue::Type::String:
      // Because c_str() is used, the stored text ends at the first embedded NUL.
      return plist_new_string(v.asString()->c_str());
    case PlistValue::Type::Data: {
      const Bytes& b = *v.asData();
      return plist_new_data(reinterpret_cast<const char*>(b.data()), b.size());
    }
    case PlistValue::Type::Date: {
      double since2001 = *v.asDate() - kEpoch2001;
      // Whole seconds must fit in int32, so times that are infinite, NaN or outside that span are
      // refused.
      if (!std::isfinite(since2001) || since2001 < std::numeric_limits<int32_t>::min() ||
          since2001 >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        error = "date outside the range a property list date can hold here";
        return nullptr;
      }
      // floor keeps the fraction non-negative: -1.5 becomes sec -2 and usec 500000. Rounding can
      // reach a full second, e.g. 10.9999996 gives usec 1000000, which the carry turns into sec
      // 11, usec 0.
      double whole = std::floor(since2001);
      auto usec = static_cast<int32_t>(std::lround((since2001 - whole) * 1e6));
      auto sec = static_cast<int32_t>(whole);
      if (usec >= 1000000) {
        usec -= 1000000;
        sec += 1;
      }
      return plist_new_date(sec, usec);
    }
    case PlistValue::Type::Uid:
      return plist_new_uid(*v.asUid());
    case PlistValue::Type::Array: {
      PlistPtr arr(plist_new_array());
      for (const PlistValue& item : *v.asArray()) {
        plist_t n = ToNode(item, depth + 1, error);
        // Returning here lets arr's deleter free the items already appended.
        if (!n) return nullptr;
        plist_array_append_item(arr.get(), n);
      }
      return arr.release();
    }
    case PlistValue::Type::Dict: {
      PlistPtr dict(plist_new_dict());
      for (const auto& [key, value] : v.asDict()->entries()) {
        plist_t n = ToNode(value, depth + 1, error);
        if (!n) return nullptr;
        // Entries are added in the dictionary's insertion order.
        plist_dict_set_item(dict.get(), key.c_str(), n);
      }
      return dict.release();
    }
  }
  // Reached only if the type holds a value outside the listed enumerators.
  error = "unknown value type";
  return nullptr;
}

// Every public entry point takes an optional error pointer; null means the message is dropped.
void SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

}  // namespace

// ---- PlistDict ----

const PlistValue* PlistDict::find(const std::string& key) const {
  // Linear search over the insertion-ordered entries; the first match is returned.
  for (const auto& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

PlistValue* PlistDict::find(const std::string& key) {
  for (auto& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

// Replacing keeps the key at its original position; a new key goes at the end, so keys stay
// unique.
void PlistDict::set(const std::string& key, PlistValue value) {
  if (PlistValue* existing = find(key)) {
    *existing = std::move(value);
  } else {
    entries_.emplace_back(key, std::move(value));
  }
}

// Stops at the first match, which is the only one because set() keeps keys unique.
bool PlistDict::remove(const std::string& key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<std::string> PlistDict::keys() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.first);
  return out;
}

// Order does not matter: equal sizes and every key found in the other dictionary with an equal
// value are enough, given that keys are unique.
bool PlistDict::operator==(const PlistDict& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  for (const auto& [key, value] : entries_) {
    const PlistValue* o = other.find(key);
    if (!o || !(*o == value)) return false;
  }
  return true;
}

// ---- PlistValue ----

PlistValue PlistValue::date(double secondsSince1970) {
  // A date shares real_ with reals, and the type tag keeps the two apart.
  PlistValue v;
  v.type_ = Type::Date;
  v.real_ = secondsSince1970;
  return v;
}

PlistValue PlistValue::uid(std::uint64_t value) {
  PlistValue v;
  v.type_ = Type::Uid;
  v.uid_ = value;
  return v;
}

std::optional<bool> PlistValue::asBool() const {
  if (type_ == Type::Bool) return int_ != 0;
  return std::nullopt;
}
std::optional<std::int64_t> PlistValue::asInteger() const {
  if (type_ == Type::Integer) return int_;
  return std::nullopt;
}
std::optional<double> PlistValue::asReal() const {
  if (type_ == Type::Real) return real_;
  // Integers are widened on request, but asInteger never narrows a real.
  if (type_ == Type::Integer) return static_cast<double>(int_);
  return std::nullopt;
}
const std::string* PlistValue::asString() const { return type_ == Type::String ? &text_ : nullptr; }
const Bytes* PlistValue::asData() const { return type_ == Type::Data ? &data_ : nullptr; }
std::optional<double> PlistValue::asDate() const {
  if (type_ == Type::Date) return real_;
  return std::nullopt;
}
std::optional<std::uint64_t> PlistValue::asUid() const {
  if (type_ == Type::Uid) return uid_;
  return std::nullopt;
}
const PlistValue::Array* PlistValue::asArray() const {
  return type_ == Type::Array ? &array_ : nullptr;
}
PlistValue::Array* PlistValue::asArray() { return type_ == Type::Array ? &array_ : nullptr; }
const PlistDict* PlistValue::asDict() const { return type_ == Type::Dict ? &dict_ : nullptr; }
PlistDict* PlistValue::asDict() { return type_ == Type::Dict ? &dict_ : nullptr; }

// Null both for a non-dictionary and for a missing key.
const PlistValue* PlistValue::get(const std::string& key) const {
  return type_ == Type::Dict ? dict_.find(key) : nullptr;
}

// Null both for a non-array and for an index past the end.
const PlistValue* PlistValue::at(std::size_t index) const {
  return type_ == Type::Array && index < array_.size() ? &array_[index] : nullptr;
}

bool PlistValue::operator==(const PlistValue& o) const {
  if (type_ != o.type_) return false;
  switch (type_) {
    case Type::Null:
      return true;
    case Type::Bool:
    case Type::Integer:
      return int_ == o.int_;
    case Type::Real:
    case Type::Date:
      // NaN counts as equal to NaN, so a value that round-trips still compares equal.
      return real_ == o.real_ || (std::isnan(real_) && std::isnan(o.real_));
    case Type::String:
      return text_ == o.text_;
    case Type::Data:
      return data_ == o.data_;
    case Type::Uid:
      return uid_ == o.uid_;
    case Type::Array:
      return array_ == o.array_;
    case Type::Dict:
      return dict_ == o.dict_;
  }
  return false;
}

// ---- reading and writing ----

std::optional<PlistValue> ParsePropertyList(const Bytes& data, std::string* error) {
  // The bytes are copied into a string and handled by the text overload.
  return ParsePropertyList(std::string(data.begin(), data.end()), error);
}

std::optional<PlistValue> ParsePropertyList(const std::string& data, std::string* error) {
  if (data.empty()) {
    SetError(error, "empty property list");
    return std::nullopt;
  }
  // The uint32 limit matches the 32-bit length passed to plist_from_xml below.
  if (data.size() > std::numeric_limits<uint32_t>::max()) {
    SetError(error, "property list too large");
    return std::nullopt;
  }
  // Binary data is recognized by its magic and handled entirely by BinaryReader, never by
  // libplist.
  if (data.size() >= 8 && std::memcmp(data.data(), "bplist00", 8) == 0) {
    PlistValue out;
    std::string err;
    BinaryReader reader(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    if (!reader.read(out, err)) {
      SetError(error, err);
      return std::nullopt;
    }
    return out;
  }
  plist_t raw = nullptr;
  const auto length = static_cast<uint32_t>(data.size());
  // Anything without "<plist" somewhere in it is refused before libplist sees it.
  if (data.find("<plist") != std::string::npos) {
    plist_from_xml(data.data(), length, &raw);
  } else {
    SetError(error, "not a property list");
    return std::nullopt;
  }
  // Taking ownership at once means the tree is freed on every return path below.
  PlistPtr root(raw);
  if (!root) {
    SetError(error, "unreadable property list");
    return std::nullopt;
  }
  PlistValue out;
  std::string err;
  if (!FromNode(root.get(), out, 0, err)) {
    SetError(error, err);
    return std::nullopt;
  }
  return out;
}

std::optional<Bytes> WriteBinaryPropertyList(const PlistValue& value, std::string* error) {
  std::string err;
  PlistPtr root(ToNode(value, 0, err));
  if (!root) {
    SetError(error, err);
    return std::nullopt;
  }
  char* out = nullptr;
  uint32_t length = 0;
  // A null buffer is taken as failure. Otherwise the output is copied into Bytes and then released
  // with the matching libplist free call.
  plist_to_bin(root.get(), &out, &length);
  if (!out) {
    SetError(error, "cannot write the binary property list");
    return std::nullopt;
  }
  Bytes bytes(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<std::uint8_t*>(out) + length);
  plist_to_bin_free(out);
  return bytes;
}

std::optional<std::string> WriteXMLPropertyList(const PlistValue& value, std::string* error) {
  std::string err;
  PlistPtr root(ToNode(value, 0, err));
  if (!root) {
    SetError(error, err);
    return std::nullopt;
  }
  char* out = nullptr;
  uint32_t length = 0;
  plist_to_xml(root.get(), &out, &length);
  if (!out) {
    SetError(error, "cannot write the XML property list");
    return std::nullopt;
  }
  std::string text(out, length);
  plist_to_xml_free(out);
  return text;
}

}  // namespace platform
