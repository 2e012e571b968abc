// What a stored value of one field type becomes in another, when a change
// of a table gives a field a new type (a statement that drops a field and
// adds it again). A value is converted only when the conversion is exact:
// converted back, it would be the same value. The table of every pair of
// types is in ARCHITECTURE.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/FieldDef.h"

namespace vorn {

// A value as the table file stores it.
struct TStoredValue {
  enum Kind { Null, Integer, Real, Text, Blob };
  Kind Type = Null;
  int64_t IntegerValue = 0;
  double RealValue = 0;
  std::string Bytes;  // Text (UTF-8) or Blob

  static TStoredValue OfInteger(int64_t value) { return {Integer, value, 0, {}}; }
  static TStoredValue OfReal(double value) { return {Real, 0, value, {}}; }
  static TStoredValue OfText(std::string text) { return {Text, 0, 0, std::move(text)}; }
  static TStoredValue OfBlob(std::string bytes) { return {Blob, 0, 0, std::move(bytes)}; }
  bool operator==(const TStoredValue&) const = default;
};

// Whether values of the field from can become values of the field to at
// all: some values of such a pair may still not convert (a text that is no
// number, a number too long for the text field).
bool Convertible(const TFieldDef& from, const TFieldDef& to);

// Whether every value of from converts into to, so that the values need
// not be looked at before the change (a date into a text of ten
// characters or more, a SMALLINT into an INTEGER).
bool AlwaysConverts(const TFieldDef& from, const TFieldDef& to);

// The value of field from as a value of field to, or nothing when it does
// not convert exactly. An empty value stays empty. Uniqueness (AUTOINC) is
// the table's business, not the value's.
std::optional<TStoredValue> ConvertValue(const TFieldDef& from, const TFieldDef& to, const TStoredValue& value);

}  // namespace vorn
