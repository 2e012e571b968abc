// The conversion table: every pair of field types, with values that convert
// and values that do not. Whatever converts must come back the same.
#include "engine/ValueConversion.h"

#include <gtest/gtest.h>

#include <array>

namespace vorn {
namespace {

using V = TStoredValue;

struct Sample {
  const char* Code;
  TFieldDef Field;
  std::vector<TStoredValue> Values;
};

const std::string kLongText(300, 'r');

const std::vector<TStoredValue> kTexts = {V::OfText("42"),       V::OfText("71.50"),    V::OfText("TRUE"),
                                          V::OfText("2020-01-02"), V::OfText("12:30:00"),
                                          V::OfText("2020-01-02 12:30:00"), V::OfText("Rossi")};
const std::vector<TStoredValue> kReals = {V::OfReal(71.5), V::OfReal(42.0), V::OfReal(0.125),
                                          V::OfReal(1.2345678901234567e-300)};
const std::vector<TStoredValue> kBlobs = {V::OfBlob(std::string(10, '\x01')), V::OfBlob("\x02")};

std::vector<TStoredValue> Plus(std::vector<TStoredValue> values, TStoredValue more) {
  values.push_back(std::move(more));
  return values;
}

// In the order of the table's columns.
const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = {
      {"S", {"F", ftString, 20}, kTexts},
      {"Sm", {"F", ftSmallint, 0}, {V::OfInteger(42), V::OfInteger(-7)}},
      {"In", {"F", ftInteger, 0}, {V::OfInteger(42), V::OfInteger(100000), V::OfInteger(-5)}},
      {"Wo", {"F", ftWord, 0}, {V::OfInteger(42), V::OfInteger(65535), V::OfInteger(0)}},
      {"Bo", {"F", ftBoolean, 0}, {V::OfInteger(1), V::OfInteger(0)}},
      {"Fl", {"F", ftFloat, 0}, kReals},
      {"Cu", {"F", ftCurrency, 0}, kReals},
      {"Bc", {"F", ftBCD, 2}, {V::OfReal(71.5), V::OfReal(42.0), V::OfReal(1e20)}},
      {"Da", {"F", ftDate, 0}, {V::OfText("2020-01-02")}},
      {"Ti", {"F", ftTime, 0}, {V::OfText("12:30:00"), V::OfText("12:30:00.250")}},
      {"Ts", {"F", ftDateTime, 0}, {V::OfText("2020-01-02 00:00:00"), V::OfText("2020-01-02 12:30:00.250")}},
      {"By", {"F", ftBytes, 4}, {V::OfBlob("\x01\x02")}},
      {"Vb", {"F", ftVarBytes, 4}, {V::OfBlob("\x01\x02\x03")}},
      {"Au", {"F", ftAutoInc, 0}, {V::OfInteger(1), V::OfInteger(42), V::OfInteger(100000)}},
      {"Bl", {"F", ftBlob, 0}, kBlobs},
      {"Me", {"F", ftMemo, 10}, Plus(kTexts, V::OfText(kLongText))},
      {"Gr", {"F", ftGraphic, 10}, kBlobs},
      {"Fm", {"F", ftFmtMemo, 10}, Plus(kTexts, V::OfText(kLongText))},
      {"Tb", {"F", ftTypedBinary, 10}, kBlobs},
  };
  return samples;
}

// A: every value converts; S: some do (the samples hold both kinds); -: none.
// Rows convert from, columns into: CHAR(20), SMALLINT, INTEGER, WORD,
// BOOLEAN, NUMERIC, MONEY, BCD(2), DATE, TIME, TIMESTAMP, BYTES(4),
// VARBYTES(4), AUTOINC, BLOB binary, memo, graphic, formatted memo, typed.
constexpr std::array<const char*, 19> kTable = {
    "ASSSSSSSSSS--S-A-A-",  // CHAR
    "AAAS-AAA-----S-A-A-",  // SMALLINT
    "ASAS-AAA-----S-A-A-",  // INTEGER
    "ASAA-AAA-----S-A-A-",  // WORD
    "A---A----------A-A-",  // BOOLEAN
    "SSSS-AAS-----S-A-A-",  // NUMERIC
    "SSSS-AAS-----S-A-A-",  // MONEY
    "SSSS-AAA-----S-A-A-",  // BCD
    "A-------A-A----A-A-",  // DATE
    "A--------A-----A-A-",  // TIME
    "S-------S-A----A-A-",  // TIMESTAMP
    "-----------AA-A-A-A",  // BYTES
    "-----------AA-A-A-A",  // VARBYTES
    "ASAS-AAA-----A-A-A-",  // AUTOINC
    "-----------SS-A-A-A",  // BLOB
    "SSSSSSSSSSS--S-A-A-",  // memo
    "-----------SS-A-A-A",  // graphic
    "SSSSSSSSSSS--S-A-A-",  // formatted memo
    "-----------SS-A-A-A",  // typed binary
};

class ConversionTableTest : public ::testing::TestWithParam<size_t> {};

TEST_P(ConversionTableTest, ValuesConvertExactlyOrNotAtAll) {
  const Sample& from = Samples()[GetParam()];
  const std::string row = kTable[GetParam()];
  ASSERT_EQ(row.size(), Samples().size()) << from.Code;
  for (size_t column = 0; column < Samples().size(); ++column) {
    const Sample& to = Samples()[column];
    SCOPED_TRACE(std::string(from.Code) + " into " + to.Code);
    const char expected = row[column];
    EXPECT_EQ(Convertible(from.Field, to.Field), expected != '-');
    EXPECT_EQ(AlwaysConverts(from.Field, to.Field), expected == 'A');
    EXPECT_EQ(ConvertValue(from.Field, to.Field, TStoredValue{}), TStoredValue{}) << "an empty value stays empty";
    size_t converted = 0;
    for (const TStoredValue& value : from.Values) {
      std::optional<TStoredValue> result = ConvertValue(from.Field, to.Field, value);
      if (!result) continue;
      ++converted;
      // Exact: converted back, it is the same value.
      EXPECT_EQ(ConvertValue(to.Field, from.Field, *result), value) << "value " << value.Bytes << value.RealValue;
    }
    switch (expected) {
      case 'A': EXPECT_EQ(converted, from.Values.size()); break;
      case 'S': EXPECT_TRUE(converted > 0 && converted < from.Values.size()) << converted; break;
      default: EXPECT_EQ(converted, 0u); break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPair, ConversionTableTest, ::testing::Range<size_t>(0, 19),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(Samples()[info.param].Code);
                         });

// The texts a value becomes, as the tools show them.
TEST(ValueConversionTest, NumbersDatesAndBooleansBecomeTheEnginesOwnTexts) {
  const TFieldDef text{"T", ftString, 30};
  EXPECT_EQ(ConvertValue({"F", ftFloat, 0}, text, V::OfReal(71.5)), V::OfText("71.5"));
  EXPECT_EQ(ConvertValue({"F", ftBCD, 2}, text, V::OfReal(71.5)), V::OfText("71.50"));
  EXPECT_EQ(ConvertValue({"F", ftInteger, 0}, text, V::OfInteger(-12)), V::OfText("-12"));
  EXPECT_EQ(ConvertValue({"F", ftBoolean, 0}, text, V::OfInteger(0)), V::OfText("FALSE"));
  EXPECT_EQ(ConvertValue({"F", ftDate, 0}, {"T", ftDateTime, 0}, V::OfText("2020-01-02")),
            V::OfText("2020-01-02 00:00:00"));
  // The longest text of a NUMERIC fits 24 characters: such a field's values
  // need no look before the change.
  const TFieldDef number{"F", ftFloat, 0};
  EXPECT_EQ(ConvertValue(number, {"T", ftString, 24}, V::OfReal(-2.2250738585072014e-308)),
            V::OfText("-2.2250738585072014e-308"));
  EXPECT_TRUE(AlwaysConverts(number, {"T", ftString, 24}));
  EXPECT_FALSE(AlwaysConverts(number, {"T", ftString, 23}));
  EXPECT_FALSE(AlwaysConverts({"F", ftBCD, 2}, {"T", ftString, 255}));
  // Only a number's own text becomes that number.
  for (const char* other : {"+5", "05", " 5", "5.0", "5e0"}) {
    EXPECT_EQ(ConvertValue(text, {"F", ftInteger, 0}, V::OfText(other)), std::nullopt) << other;
  }
  EXPECT_EQ(ConvertValue(text, {"F", ftFloat, 0}, V::OfText("72.50")), std::nullopt);
  EXPECT_EQ(ConvertValue(text, {"F", ftTime, 0}, V::OfText("12:30")), std::nullopt);
  EXPECT_EQ(ConvertValue(text, {"F", ftBoolean, 0}, V::OfText("T")), std::nullopt);
  // Text into a shorter text counts characters, not bytes.
  EXPECT_EQ(ConvertValue(text, {"F", ftString, 4}, V::OfText("Città")), std::nullopt);
  EXPECT_EQ(ConvertValue(text, {"F", ftString, 5}, V::OfText("Città")), V::OfText("Città"));
}

}  // namespace
}  // namespace vorn
