// Exact conversions between the engine's field types: see ValueConversion.h.
// Every conversion goes through the engine's own text forms (ValueText.h),
// so a number becomes the text the tools show for it, and a text becomes a
// number only when it is that number's own text.
#include "engine/ValueConversion.h"

#include <cmath>
#include <cstdint>

#include "engine/ValueText.h"

namespace vorn {
namespace {

// The route a value takes depends only on the class of its field type. None stands for ftUnknown
// and any type ClassOf does not list, and Convertible refuses every pair that has it.
enum class ValueClass { None, Integer, Real, Boolean, Text, Date, Time, Timestamp, Binary };

// A type absent from the switch falls through to None.
ValueClass ClassOf(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      return ValueClass::Integer;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return ValueClass::Real;
    case ftBoolean:
      return ValueClass::Boolean;
    case ftString:
    case ftMemo:
    case ftFmtMemo:
      return ValueClass::Text;
    case ftDate:
      return ValueClass::Date;
    case ftTime:
      return ValueClass::Time;
    case ftDateTime:
      return ValueClass::Timestamp;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
      return ValueClass::Binary;
    case ftUnknown:
      break;
  }
  return ValueClass::None;
}

struct Range {
  int64_t Low;
  int64_t High;
};

// Every type not listed, ftInteger included, gets the 32-bit signed range. ftAutoInc starts at 1,
// so 0 and negative numbers never convert into it.
Range IntegerRange(TFieldType type) {
  switch (type) {
    case ftSmallint: return {-32768, 32767};
    case ftWord: return {0, 65535};
    case ftAutoInc: return {1, INT32_MAX};
    default: return {INT32_MIN, INT32_MAX};
  }
}

// The longest text a field's values have; 0 when unbounded.
size_t LongestText(const TFieldDef& field) {
  switch (field.DataType) {
    case ftSmallint: return 6;   // -32768
    case ftWord: return 5;       // 65535
    case ftAutoInc: return 10;   // 2147483647
    case ftInteger: return 11;   // -2147483648
    case ftBoolean: return 5;    // FALSE
    case ftDate: return 10;      // YYYY-MM-DD
    case ftTime: return 12;      // HH:MM:SS.mmm
    case ftDateTime: return 23;  // YYYY-MM-DD HH:MM:SS.mmm
    case ftFloat:
    case ftCurrency: return 24;  // -2.2250738585072014e-308
    case ftString: return static_cast<size_t>(field.Size);
    // BCD and memo texts have no bound here, so AlwaysConverts never counts them as fitting an
    // ftString.
    default: return 0;
  }
}

// Only fixed-size byte fields are bounded by Size, and other binary types report SIZE_MAX. So
// ftBytes always fits a blob, but a blob never always fits ftBytes.
size_t BinaryLimit(const TFieldDef& field) {
  return field.DataType == ftBytes || field.DataType == ftVarBytes ? static_cast<size_t>(field.Size) : SIZE_MAX;
}

// The engine's text of a stored value of a field, or nothing for a binary
// value or a stored kind the field does not hold.
std::optional<std::string> TextOf(const TFieldDef& field, const TStoredValue& value) {
  switch (value.Type) {
    case TStoredValue::Integer:
      // Booleans are stored as integers, and any non-zero value reads as TRUE.
      if (field.DataType == ftBoolean) return value.IntegerValue != 0 ? "TRUE" : "FALSE";
      // BCD prints with Size decimals: the integer 5 in a BCD of Size 2 reads "5.00".
      if (field.DataType == ftBCD) return BcdText(static_cast<double>(value.IntegerValue), field.Size);
      return std::to_string(value.IntegerValue);
    case TStoredValue::Real:
      return field.DataType == ftBCD ? BcdText(value.RealValue, field.Size) : NumberText(value.RealValue);
    case TStoredValue::Text:
      return value.Bytes;
    default:
      return std::nullopt;
  }
}

std::optional<double> NumberOf(const TStoredValue& value) {
  if (value.Type == TStoredValue::Integer) return static_cast<double>(value.IntegerValue);
  if (value.Type == TStoredValue::Real) return value.RealValue;
  return std::nullopt;
}

std::optional<TStoredValue> ToInteger(const TFieldDef& from, const TFieldDef& to, const TStoredValue& value) {
  std::optional<int64_t> number;
  if (value.Type == TStoredValue::Integer) {
    number = value.IntegerValue;
  } else if (value.Type == TStoredValue::Real) {
    double real = value.RealValue;
    if (std::isfinite(real) && std::trunc(real) == real && std::fabs(real) < 9.0e15) number = static_cast<int64_t>(real);
  } else if (value.Type == TStoredValue::Text && ClassOf(from.DataType) == ValueClass::Text) {
    number = ParseInteger(value.Bytes);
    // Only the number's own text: "+5", "05" or " 5" would not come back.
    if (number && std::to_string(*number) != value.Bytes) number.reset();
  }
  // Every source must meet the target's range: 70000 into SMALLINT, or 0 into AUTOINC, is refused.
  Range range = IntegerRange(to.DataType);
  if (!number || *number < range.Low || *number > range.High) return std::nullopt;
  return TStoredValue::OfInteger(*number);
}

// A text must be the target's own text of its number. Into NUMERIC, "0.5" passes while "0.50"
// fails, yet "0.50" passes into a BCD of Size 2.
std::optional<TStoredValue> ToReal(const TFieldDef& from, const TFieldDef& to, const TStoredValue& value) {
  std::optional<double> number;
  if (value.Type == TStoredValue::Text) {
    if (ClassOf(from.DataType) != ValueClass::Text) return std::nullopt;
    number = ParseNumber(value.Bytes);
    if (!number) return std::nullopt;
    std::string own = to.DataType == ftBCD ? BcdText(*number, to.Size) : NumberText(*number);
    if (own != value.Bytes) return std::nullopt;
  } else {
    number = NumberOf(value);
    if (!number) return std::nullopt;
    // An integer beyond 2^53 has no exact double.
    if (value.Type == TStoredValue::Integer && static_cast<int64_t>(*number) != value.IntegerValue) return std::nullopt;
  }
  // BCD keeps its number of decimals: a value with more would be rounded.
  if (to.DataType == ftBCD) {
    // Printing at Size decimals and reading back catches lost digits: 1.234 into a BCD of Size 2
    // prints "1.23", which differs, so it is refused.
    std::optional<double> back = ParseNumber(BcdText(*number, to.Size));
    if (!back || *back != *number) return std::nullopt;
  }
  return TStoredValue::OfReal(*number);
}

// The source's text must be valid UTF-8. For ftString only, it may hold no more characters than
// Size: TRUE into a string of Size 3 is refused, while memo targets take any length.
std::optional<TStoredValue> ToText(const TFieldDef& from, const TFieldDef& to, const TStoredValue& value) {
  std::optional<std::string> text = TextOf(from, value);
  if (!text || !ValidUtf8(*text)) return std::nullopt;
  if (to.DataType == ftString && Utf8Length(*text) > static_cast<size_t>(to.Size)) return std::nullopt;
  return TStoredValue::OfText(std::move(*text));
}

bool CanonicalTimestamp(const std::string& text) {
  if (text.size() < 19 || text[10] != ' ' || !ValidDate(std::string_view(text).substr(0, 10))) return false;
  std::string_view time = std::string_view(text).substr(11);
  std::optional<std::string> normal = NormalTime(time);
  // The time must already be normal, with seconds: a trailing "HH:MM" would be normalised into a
  // different text and so fails.
  return normal && *normal == time && time.size() >= 8;
}

std::optional<TStoredValue> ToDateOrTime(const TFieldDef& from, const TFieldDef& to, const TStoredValue& value) {
  if (value.Type != TStoredValue::Text) return std::nullopt;
  const std::string& text = value.Bytes;
  ValueClass source = ClassOf(from.DataType);
  switch (ClassOf(to.DataType)) {
    case ValueClass::Date:
      // A timestamp becomes a date only when it is exactly 19 characters ending in " 00:00:00".
      // One with milliseconds, even ".000", is refused.
      if (source == ValueClass::Timestamp) {
        // Only midnight: the time of day would be lost.
        if (text.size() != 19 || text.compare(10, 9, " 00:00:00") != 0) return std::nullopt;
        return TStoredValue::OfText(text.substr(0, 10));
      }
      return ValidDate(text) ? std::optional(value) : std::nullopt;
    case ValueClass::Time: {
      std::optional<std::string> normal = NormalTime(text);
      // Only an already normal time passes: "HH:MM" is refused because it would become "HH:MM:00".
      return normal && *normal == text ? std::optional(value) : std::nullopt;
    }
    case ValueClass::Timestamp:
      if (source == ValueClass::Date) {
        return ValidDate(text) ? std::optional(TStoredValue::OfText(text + " 00:00:00")) : std::nullopt;
      }
      return CanonicalTimestamp(text) ? std::optional(value) : std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

// Any class takes its own values. Text takes every class but binary, and numbers take numbers and
// text. Booleans and times take only text, and dates and timestamps also take each other.
bool Convertible(const TFieldDef& from, const TFieldDef& to) {
  ValueClass source = ClassOf(from.DataType);
  ValueClass target = ClassOf(to.DataType);
  if (source == ValueClass::None || target == ValueClass::None) return false;
  if (source == target) return true;
  switch (target) {
    case ValueClass::Text:
      return source != ValueClass::Binary;
    case ValueClass::Integer:
    case ValueClass::Real:
      return source == ValueClass::Integer || source == ValueClass::Real || source == ValueClass::Text;
    case ValueClass::Boolean:
    case ValueClass::Time:
      return source == ValueClass::Text;
    case ValueClass::Date:
      return source == ValueClass::Text || source == ValueClass::Timestamp;
    case ValueClass::Timestamp:
      return source == ValueClass::Text || source == ValueClass::Date;
    default:
      return false;
  }
}

bool AlwaysConverts(const TFieldDef& from, const TFieldDef& to) {
  if (from.DataType == to.DataType && from.Size == to.Size) return true;
  if (!Convertible(from, to)) return false;
  ValueClass source = ClassOf(from.DataType);
  ValueClass target = ClassOf(to.DataType);
  switch (target) {
    case ValueClass::Text:
      if (to.DataType != ftString) return true;
      // The source's longest text must fit an ftString: a date (10 characters) fits a string of
      // Size 10 but not one of Size 9.
      return LongestText(from) != 0 && LongestText(from) <= static_cast<size_t>(to.Size);
    case ValueClass::Integer:
      // Only integers can always become integers, never into AUTOINC, and only when the source's
      // range lies inside the target's. SMALLINT into INTEGER passes, but SMALLINT into WORD does
      // not, since -1 is below 0.
      if (source != ValueClass::Integer || to.DataType == ftAutoInc) return false;
      {
        Range a = IntegerRange(from.DataType);
        Range b = IntegerRange(to.DataType);
        return a.Low >= b.Low && a.High <= b.High;
      }
    // A text may not be a number, and a real may carry more decimals than a BCD keeps.
    case ValueClass::Real:
      // A 32-bit integer is exact with any number of decimals.
      return source == ValueClass::Integer || (source == ValueClass::Real && to.DataType != ftBCD);
    case ValueClass::Binary:
      return BinaryLimit(from) <= BinaryLimit(to);
    case ValueClass::Timestamp:
      // A date always becomes a midnight timestamp, while a text must be looked at first.
      return source == ValueClass::Date || source == ValueClass::Timestamp;
    case ValueClass::Boolean:
    case ValueClass::Date:
    case ValueClass::Time:
      // From text, and from a timestamp into a date, values must be looked at one by one.
      return source == target;
    default:
      return false;
  }
}

std::optional<TStoredValue> ConvertValue(const TFieldDef& from, const TFieldDef& to, const TStoredValue& value) {
  // An empty value stays empty, and an identical definition keeps every value as is, before any
  // class check.
  if (value.Type == TStoredValue::Null) return value;
  if (from.DataType == to.DataType && from.Size == to.Size) return value;
  if (!Convertible(from, to)) return std::nullopt;
  switch (ClassOf(to.DataType)) {
    case ValueClass::Integer:
      return ToInteger(from, to, value);
    case ValueClass::Real:
      return ToReal(from, to, value);
    case ValueClass::Boolean:
      if (ClassOf(from.DataType) == ValueClass::Boolean) return value;
      // Only the exact texts TRUE and FALSE convert, into 1 and 0. "true" or "1" is refused.
      if (value.Type == TStoredValue::Text && (value.Bytes == "TRUE" || value.Bytes == "FALSE")) {
        return TStoredValue::OfInteger(value.Bytes == "TRUE" ? 1 : 0);
      }
      return std::nullopt;
    case ValueClass::Text:
      return ToText(from, to, value);
    case ValueClass::Date:
    case ValueClass::Time:
    case ValueClass::Timestamp:
      return ToDateOrTime(from, to, value);
    case ValueClass::Binary:
      // A blob passes when it fits the target: 20 bytes into ftBytes of Size 16 is refused.
      if (value.Type != TStoredValue::Blob || value.Bytes.size() > BinaryLimit(to)) return std::nullopt;
      return value;
    case ValueClass::None:
      break;
  }
  return std::nullopt;
}

}  // namespace vorn
