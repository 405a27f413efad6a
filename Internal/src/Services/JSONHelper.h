#pragma once
// Reading the service's JSON the way the application's model expects it: null is absent, a number
// read as text becomes its decimal text, a missing or null count is 0. Parsing never throws.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace json_helper {

// The text of `obj[key]`: strings as they stand, numbers as decimal text, booleans as "1"/"0";
// absent for a missing key, null, an object or an array, or when `obj` is not an object.
std::optional<std::string> Text(const nlohmann::json& obj, const char* key);
std::optional<std::string> Text(const nlohmann::json& value);
// The integer value (numbers truncated, numeric texts parsed, true = 1); 0 otherwise.
std::int64_t Int(const nlohmann::json& obj, const char* key);
std::int64_t Int(const nlohmann::json& value);
double Double(const nlohmann::json& obj, const char* key);
double Double(const nlohmann::json& value);
// The boolean value (true, non-zero numbers, "true"/"yes"/"1" texts); false otherwise.
bool Bool(const nlohmann::json& obj, const char* key);
bool Bool(const nlohmann::json& value);
// The member itself when `obj` is an object holding `key` with a non-null value.
const nlohmann::json* Member(const nlohmann::json& obj, const char* key);
// Arrays and objects nested deeper than this make a text unreadable: the model copies, compares
// and prints values recursively, and a reply nested many thousands deep would overflow the stack.
constexpr int kMaxNesting = 128;
// False when the text's arrays and objects (outside strings) nest deeper than kMaxNesting.
bool NestingWithinLimit(const std::uint8_t* data, std::size_t size);
// Parses a reply body; absent when it is not JSON or nests deeper than kMaxNesting.
std::optional<nlohmann::json> Parse(const std::string& body);
std::optional<nlohmann::json> Parse(const std::uint8_t* data, std::size_t size);

}  // namespace json_helper
