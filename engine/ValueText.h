// The text forms of the engine's values: what the tools show and accept,
// what a value of one type becomes in another, and the checks that decide
// whether a text is a value of a type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

size_t Utf8Length(std::string_view text);
bool ValidUtf8(std::string_view text);

// Decimal integers and numbers with "." as decimal point, an optional "+"
// in front; nothing else (no blanks, no infinity, no NaN).
std::optional<int64_t> ParseInteger(std::string_view text);
std::optional<double> ParseNumber(std::string_view text);

// "YYYY-MM-DD", a real day of the calendar.
bool ValidDate(std::string_view text);
// "HH:MM", "HH:MM:SS" or "HH:MM:SS.mmm", normalised to seconds at least.
std::optional<std::string> NormalTime(std::string_view text);

// The engine's number forms: NUMERIC and MONEY in the shortest text that
// reads back the same; BCD with its number of decimals.
std::string NumberText(double value);
std::string BcdText(double value, int decimals);

}  // namespace vorn
