#pragma once
// Small text helpers of the service: numbers, URL queries and times, none depending on the locale.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service {

// A finite decimal number, or nullopt.
std::optional<double> ParseNumber(const std::string& text);
std::optional<std::int64_t> ParseInteger(const std::string& text);

// Decodes %XX escapes ("+" stays "+"); a broken escape is kept as it stands.
std::string PercentDecode(std::string_view text);

// The pieces of a raw query text as they stand in the URL: cut at every "&", the key before the
// first "=", the value after it (a piece without "=" is a key with an empty value). Empty pieces
// are skipped.
std::vector<std::pair<std::string, std::string>> RawQueryPieces(std::string_view query);
// The same as a dictionary with decoded values; a later key replaces an earlier one.
std::map<std::string, std::string> QueryParams(std::string_view query);

// Wall-clock seconds since 1970.
double NowSeconds();
// "yyyy-MM-dd HH:mm:ss.S" in UTC (tenths of a second).
std::string UtcTimeText(double seconds);

// Text made safe inside HTML elements and double-quoted attributes; `apostrophes` also escapes
// single quotes (for single-quoted attributes).
std::string HtmlEscape(const std::string& s, bool apostrophes = false);

}  // namespace service
