// The engine's value texts: see ValueText.h.
#include "engine/ValueText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vorn {
namespace {

// Reads count digits from position from into value. It returns false when the text is too short or
// holds a non-digit.
bool Digits(std::string_view text, size_t from, size_t count, int& value) {
  if (from + count > text.size()) return false;
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

size_t Utf8Length(std::string_view text) {
  size_t count = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx), so a two-byte é counts once.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

bool ValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: 110xxxxx two, 1110xxxx three, 11110xxx four. A
    // stray continuation byte or a higher lead gives 0 and fails.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  // from_chars takes no "+", so it is dropped first. A lone "+" leaves an empty text and fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<double> ParseNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads infinity and NaN, which isfinite turns away.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

bool ValidDate(std::string_view text) {
  int year = 0, month = 0, day = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day)) return false;
  static constexpr std::array<int, 12> kDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[static_cast<size_t>(month - 1)]) return false;
  // Day 29 of February needs a leap year: year 2000 passes, 1900 does not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

std::optional<std::string> NormalTime(std::string_view text) {
  int hour = 0, minute = 0, second = 0, millis = 0;
  if (text.size() < 5 || text[2] != ':' || !Digits(text, 0, 2, hour) || !Digits(text, 3, 2, minute)) {
    return std::nullopt;
  }
  std::string result(text.substr(0, 5));
  // "HH:MM" gains ":00", while the two longer forms are returned unchanged.
  if (text.size() == 5) {
    result += ":00";
  } else if (text.size() == 8 || text.size() == 12) {
    if (text[5] != ':' || !Digits(text, 6, 2, second)) return std::nullopt;
    if (text.size() == 12 && (text[8] != '.' || !Digits(text, 9, 3, millis))) return std::nullopt;
    result = std::string(text);
  } else {
    return std::nullopt;
  }
  // Ranges are checked last, so "24:00" and "12:60:00" fail.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return result;
}

std::string NumberText(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_string is used only when to_chars reports an error.
  return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

std::string BcdText(double value, int decimals) {
  char buffer[400];
  // Rounds to the given number of decimal places: 2.5 with 2 decimals prints "2.50".
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

}  // namespace vorn
