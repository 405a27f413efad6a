/*
 * Gives tolerant readers on top of nlohmann::json. Each keyed reader goes through Member, so a
 * missing key, a null value or a non-object gives the type's empty value. Text, Int, Double and
 * Bool each convert across JSON types by their own rules. Parse checks nesting depth on the raw
 * bytes before parsing without exceptions.
 */
#include "Services/JSONHelper.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "Platform/base/format.h"

namespace json_helper {

using nlohmann::json;

const json* Member(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  // A JSON null is treated exactly like a missing key.
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<std::string> Text(const json& v) {
  switch (v.type()) {
    case json::value_t::string:
      return v.get<std::string>();
    case json::value_t::number_integer:
      return std::to_string(v.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return std::to_string(v.get<std::uint64_t>());
    case json::value_t::number_float: {
      double d = v.get<double>();
      // Whole numbers below 1e15 print without a fraction: 3.0 gives "3". Others use 17
      // significant digits, so 0.1 gives "0.10000000000000001".
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
        return std::to_string(static_cast<std::int64_t>(d));
      return platform::FormatDouble(d, 'g', 17);
    }
    case json::value_t::boolean:
      return v.get<bool>() ? "1" : "0";
    default:
      return std::nullopt;
  }
}

std::optional<std::string> Text(const json& obj, const char* key) {
  const json* m = Member(obj, key);
  return m ? Text(*m) : std::nullopt;
}

std::int64_t Int(const json& v) {
  switch (v.type()) {
    case json::value_t::number_integer:
      return v.get<std::int64_t>();
    case json::value_t::number_unsigned:
      return static_cast<std::int64_t>(v.get<std::uint64_t>());
    case json::value_t::number_float: {
      double d = v.get<double>();
      // NaN, infinities and values beyond 9e18 give 0 instead of an out-of-range conversion.
      if (!std::isfinite(d) || std::fabs(d) > 9e18) return 0;
      return static_cast<std::int64_t>(d);
    }
    case json::value_t::boolean:
      return v.get<bool>() ? 1 : 0;
    case json::value_t::string: {
      // Leading digits, as a numeric text's integer value reads them.
      const std::string& s = v.get_ref<const std::string&>();
      std::size_t i = 0;
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      std::size_t j = i;
      if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      return platform::ParseInt(s.substr(i, j - i)).value_or(0);
    }
    default:
      return 0;
  }
}

std::int64_t Int(const json& obj, const char* key) {
  const json* m = Member(obj, key);
  return m ? Int(*m) : 0;
}

double Double(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  // Text that does not parse as a number gives 0.
  if (v.is_string()) return platform::ParseDouble(v.get<std::string>()).value_or(0);
  return 0;
}

double Double(const json& obj, const char* key) {
  const json* m = Member(obj, key);
  return m ? Double(*m) : 0;
}

bool Bool(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The check is case-insensitive and looks at the first digit only: "Yes" and "2x" are true,
    // while "0", "01" and "no" are false.
    return s == "true" || s == "yes" || (!s.empty() && s[0] >= '1' && s[0] <= '9');
  }
  return false;
}

bool Bool(const json& obj, const char* key) {
  const json* m = Member(obj, key);
  return m ? Bool(*m) : false;
}

// Counts only brackets outside strings and does not check that they match; a stray closer only
// lowers the depth.
bool NestingWithinLimit(const std::uint8_t* data, std::size_t size) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t c = data[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 128, the 129th open bracket makes the whole text unreadable.
      if (++depth > kMaxNesting) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::optional<json> Parse(const std::string& body) {
  return Parse(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
}

std::optional<json> Parse(const std::uint8_t* data, std::size_t size) {
  if (!NestingWithinLimit(data, size)) return std::nullopt;
  // With exceptions off, a syntax error gives a discarded value instead of throwing.
  json j = json::parse(data, data + size, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace json_helper
