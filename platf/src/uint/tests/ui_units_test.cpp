// Custom paper sizes between 300-dpi pixels and the dialog's text, and the
// custom range and default paper the Setup page starts from.
#include <string>

#include <gtest/gtest.h>

#include <plat/root.h>

#include "caps_fixture.h"
#include "ui_units.h"

namespace {

// Pins conversion both ways between 300-dpi pixel counts and dialog text, then the default paper
// index and the custom range. Case tables drive ConvertPixelsToIM and ConvertIMToPixels, with rows
// for cut-off fractions and rejected text. The paper test writes the machine's Country value
// before each lookup, and the range test compares GetPaperRanges with a direct query of the same
// capabilities object.
constexpr int16_t kInches = 1, kMillimetres = 0;

// Also checks that the converter returns the caller's own buffer; the result is copied into a
// string because that buffer dies with this call.
std::u16string Text(uint32_t pixels, int16_t units) {
  WCHAR out[kUnitTextSize] = {};
  EXPECT_EQ(ConvertPixelsToIM(pixels, out, units), out);
  return out;
}

// Inches are cut to three decimals, not rounded: 2480 / 300 = 8.2666 reads 8.266, while an exact
// 2400 reads plain 8. Millimetres read as the whole part plus one, so 2550 pixels (215.9 mm) give
// 216 and 0 gives 1. The unit 7 row shows that an unknown unit is read as millimetres.
TEST(UnitText, PixelsAsInchesOrMillimetres) {
  struct Case {
    uint32_t pixels;
    int16_t units;
    const char16_t* text;
  } cases[] = {
      {2400, kInches, u"8"},         {2480, kInches, u"8.266"},    {2550, kInches, u"8.500"},
      {3, kInches, u"0.010"},        {0, kInches, u"0"},           {65535, kInches, u"218.450"},
      {2480, kMillimetres, u"210"},  {3000, kMillimetres, u"255"}, {2550, kMillimetres, u"216"},
      {0, kMillimetres, u"1"},       {2400, 7, u"204"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.pixels, c.units), c.text) << c.pixels << " " << c.units;
}

// Inch fractions count but the pixel result is cut: 8.2666 * 300 = 2479.98 gives 2479. Millimetre
// fractions are dropped first, so 210.9 converts as 210.
TEST(UnitText, TextAsPixels) {
  struct Case {
    const char16_t* text;
    int16_t units;
    uint32_t pixels;
  } cases[] = {
      {u"8.27", kInches, 2481},        {u"8.2", kInches, 2460},       {u"8", kInches, 2400},
      {u"8.", kInches, 2400},          {u"8.2666", kInches, 2479},    {u"8.5 in", kInches, 2550},
      {u"008.5", kInches, 2550},       {u"210", kMillimetres, 2480},  {u"210.9", kMillimetres, 2480},
      {u"279.4", kMillimetres, 3295},  {u"216 mm", kMillimetres, 2551},
      // No number, a negative one, or more than a 16-bit pixel count: 0.
      {u"", kInches, 0},               {u"abc", kMillimetres, 0},     {u" 8", kInches, 0},
      {u"-8.5", kInches, 0},           {u"-210", kMillimetres, 0},    {u"219", kInches, 0},
      {u"218.45", kInches, 65535},     {u"5548", kMillimetres, 65527}, {u"5550", kMillimetres, 0},
      {u"99999999999999999999", kMillimetres, 0}, {u"4294967", kInches, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertIMToPixels(c.text, c.units), c.pixels) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  EXPECT_EQ(ConvertIMToPixels(nullptr, kInches), 0u);
}

// The dialog converts its text once when it checks it and once more when it
// closes: both must give the same size, and the text stays as typed.
TEST(UnitText, ConvertingLeavesTheTextAsTyped) {
  for (const char16_t* typed : {u"8.5 in", u"11", u"215.9"}) {
    WCHAR text[16] = {};
    std::char_traits<char16_t>::copy(text, typed, std::char_traits<char16_t>::length(typed));
    const uint32_t first = ConvertIMToPixels(text, kInches);
    EXPECT_EQ(std::u16string(text), typed);
    EXPECT_EQ(ConvertIMToPixels(text, kInches), first);
  }
  EXPECT_EQ(ConvertIMToPixels(u"8.5", kInches), 2550u);
  EXPECT_EQ(ConvertIMToPixels(u"11", kInches), 3300u);
}

// 50 and 59 select index 0 but 500 selects 3, so the number is not matched by its leading digits.
TEST(DefaultPaper, LetterCountriesAgainstA4) {
  struct Case {
    const char* country;
    int32_t index;
  } cases[] = {{"1", 0}, {"2", 0}, {"50", 0}, {"59", 0}, {"49", 3}, {"60", 3}, {"44", 3}, {"500", 3}};
  for (const Case& c : cases) {
    ASSERT_TRUE(plat::machine::Set("Country", c.country));
    EXPECT_EQ(GetDefaultPaperSize(), c.index) << c.country;
  }
}

TEST(PaperRanges, TheModelsCustomRangeAtThreeHundredDpi) {
  long err = 0;
  auto caps = captest::Open(captest::ModelFile(), &err);
  ASSERT_EQ(err, 0);
  PAPERRANGE expected{};
  ASSERT_EQ(caps->GetCustomPaperRange(&expected, 300, 300), 0);
  PAPERRANGE range{};
  EXPECT_EQ(GetPaperRanges(&range, caps.get()), 0);
  EXPECT_EQ(range.minWidth, expected.minWidth);
  EXPECT_EQ(range.maxWidth, expected.maxWidth);
  EXPECT_EQ(range.minHeight, expected.minHeight);
  EXPECT_EQ(range.maxHeight, expected.maxHeight);
  // Equality alone would also hold if both ranges came back zeroed.
  EXPECT_GT(range.maxWidth, range.minWidth);
}

}  // namespace
