#pragma once
// ".strings" tables: `"key" = "value";` entries with /* */ and // comments. Texts are UTF-8, or
// UTF-16 with a byte-order mark. Quoted texts take the escapes \" \\ \' \n \t \r \a \b \f \v,
// \Uxxxx / \uxxxx (UTF-16 units; surrogate pairs are joined) and octal \ooo. Unquoted words
// (letters, digits, _ $ + - / : .) are accepted too, and `"key";` stands for `"key" = "key";`.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

struct StringsParseResult {
  std::unordered_map<std::string, std::string> entries;  // later duplicates win
  std::string error;                                     // empty when the whole table was read
  int errorLine = 0;                                     // 1-based line of the error
  bool ok() const { return error.empty(); }
};

// On an error, the entries read before it are kept.
StringsParseResult ParseStringsTable(std::string_view data);

// The text of `key` in the main bundle's "Localizable" table for the first preferred language of
// the device options, falling back to English and then to the key itself.
std::string LocalizedString(const std::string& key);

}  // namespace platform
