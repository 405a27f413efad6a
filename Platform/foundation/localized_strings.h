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

#include "Platform/base/format.h"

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

// Fills the placeholders of a table text: "%@" takes the next argument as text, "%d" the next one
// as a whole number, "%%" is a percent sign. Any other "%" stands as it is, and a missing argument
// prints nothing, so a table text never acts as a printf format whatever it holds.
std::string FormatPlaceholders(const std::string& text, const std::vector<FormatArg>& args);
// The placeholders of a table text in order ("%@", "%d"), to check that languages agree.
std::vector<std::string> PlaceholdersOf(const std::string& text);

// LocalizedString(key) with its placeholders filled.
template <typename... A>
std::string LocalizedFormat(const std::string& key, A&&... args) {
  return FormatPlaceholders(LocalizedString(key),
                            std::vector<FormatArg>{FormatArg(std::forward<A>(args))...});
}

}  // namespace platform
