/*
 * Checks the bytes built for PCL commands and raster configurations, the plane layout derived from
 * a raster format, and reads from the escape table. Format builds the input and Str turns the
 * command buffer into a string that can be compared whole. Configuration, short form and layout
 * all start from the same RasterFormat, but each accepts its own set of counts and depths. The
 * escape table tests work on a zeroed local table in which single entries are set.
 */
#include <gtest/gtest.h>

#include <string>

#include "pcl/commands.h"
#include "pcl/escape_table.h"
#include "pcl/raster_layout.h"
#include "stream_fixture.h"

namespace {

using pcl::RasterFormat;

// The length is passed along, so zero bytes inside a command stay in the string and are compared
// too.
std::string Str(const pcl::CommandBuffer& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// The count is independent of the list: slots without a component keep their defaults. The loop
// has no bound check, so the list must fit the components array.
RasterFormat Format(uint16_t count, std::initializer_list<pcl::RasterComponentFormat> components) {
  RasterFormat f;
  f.count = count;
  int i = 0;
  for (const auto& c : components) f.components[i++] = c;
  return f;
}

TEST(Commands, ParameterisedNumbers) {
  struct Case {
    const char* prefix;
    int32_t value;
    char terminator;
    bool plus;
    std::string bytes;
  } cases[] = {
      {"*p", 300, 'X', false, "\x1b*p300X"}, {"*b", 0, 'Y', false, "\x1b*b0Y"},
      {"*p", -12, 'X', true, "\x1b*p-12X"},  {"*p", 12, 'X', true, "\x1b*p+12X"},
      {"&u", 600, 'D', false, "\x1b&u600D"}, {"*b", INT32_MIN, 'Y', false, "\x1b*b-2147483648Y"},
  };
  for (const Case& c : cases) {
    pcl::CommandBuffer b;
    // The plus flag changes positive values only: 12 becomes +12, while -12 stays -12. INT32_MIN
    // is among the cases because its magnitude, 2147483648, does not fit in an int32_t, so plain
    // negation would overflow.
    pcl::Parameterised(b, c.prefix, c.value, c.terminator, c.plus);
    EXPECT_EQ(Str(b), c.bytes);
  }
}

// Hand-checked: 300 = 01 2C, 600 = 02 58; levels 2, 3, 4, 8.
TEST(Commands, FullConfigurationForms) {
  // A component holds two resolutions, in the order they are sent, and a depth that is sent as a
  // number of levels: 1 gives 2, 16 gives 3, 32 gives 4 and 128 gives 8. So k600 goes out as 02
  // 58, 01 2C, 00 02.
  const pcl::RasterComponentFormat k300{300, 300, 1}, c300{300, 300, 32}, k600{600, 300, 1};
  struct Case {
    // Slot 0 is black. A count of 3 skips that slot and sends the three colour slots behind it, so
    // the list for such a format starts with an empty component.
    RasterFormat format;
    // With doubling, the first resolution of a colour is sent twice as large: 300 goes out as 02
    // 58, which is 600.
    bool format1, doubling;
    // These strings are built with explicit lengths, because their zero bytes would end an
    // ordinary C string early.
    std::string bytes;
  } cases[] = {
      {Format(1, {k300}), false, false, std::string("\x1b*g8W\x02\x01\x01\x2c\x01\x2c\x00\x02", 13)},
      {Format(1, {{300, 300, 32}}), false, false, std::string("\x1b*g8W\x02\x01\x01\x2c\x01\x2c\x00\x04", 13)},
      {Format(1, {k600}), true, false, std::string("\x1b*g8W\x01\x01\x02\x58\x01\x2c\x00\x02", 13)},
      {Format(3, {{}, c300, c300, {300, 300, 128}}), false, false,
       std::string("\x1b*g20W\x02\x03", 8) + std::string("\x01\x2c\x01\x2c\x00\x04", 6) +
           std::string("\x01\x2c\x01\x2c\x00\x04", 6) + std::string("\x01\x2c\x01\x2c\x00\x08", 6)},
      // Format 1 sends black last; doubling leaves black alone.
      {Format(4, {k600, c300, c300, c300}), true, true,
       std::string("\x1b*g26W\x01\x04", 8) + std::string("\x02\x58\x01\x2c\x00\x04", 6) +
           std::string("\x02\x58\x01\x2c\x00\x04", 6) + std::string("\x02\x58\x01\x2c\x00\x04", 6) +
           std::string("\x02\x58\x01\x2c\x00\x02", 6)},
      {Format(4, {k300, {300, 300, 16}, {300, 300, 16}, {300, 300, 16}}), false, false,
       std::string("\x1b*g26W\x02\x04", 8) + std::string("\x01\x2c\x01\x2c\x00\x02", 6) +
           std::string("\x01\x2c\x01\x2c\x00\x03", 6) + std::string("\x01\x2c\x01\x2c\x00\x03", 6) +
           std::string("\x01\x2c\x01\x2c\x00\x03", 6)},
  };
  for (const Case& c : cases) {
    pcl::CommandBuffer b;
    ASSERT_EQ(pcl::BuildFullConfiguration(c.format, c.format1, c.doubling, b), 0);
    EXPECT_EQ(Str(b), c.bytes);
  }
}

// The count is 2 + 6 k for k components: 8, 20, 26, 38.
TEST(Commands, ConfigurationByteCounts) {
  const pcl::RasterComponentFormat c{300, 300, 1};
  // Six components are given for each count, so the size can only follow the count and not the
  // length of the list.
  for (uint16_t count : {1, 3, 4, 6}) {
    pcl::CommandBuffer b;
    ASSERT_EQ(pcl::BuildFullConfiguration(Format(count, {c, c, c, c, c, c}), false, false, b), 0);
    size_t k = count;
    std::string head = "\x1b*g" + std::to_string(2 + 6 * k) + "W";
    EXPECT_EQ(Str(b).substr(0, head.size()), head);
    // The bytes after the W must be exactly as many as the head announces, or the printer takes
    // commands for data or data for commands.
    EXPECT_EQ(b.size(), head.size() + 2 + 6 * k);
  }
}

TEST(Commands, UnsupportedConfigurations) {
  const pcl::RasterComponentFormat c{300, 300, 1};
  pcl::CommandBuffer b;
  // Count 2 has no form; format 1 knows counts 1 and 4 only.
  EXPECT_EQ(pcl::BuildFullConfiguration(Format(2, {c, c}), false, false, b), pcl::kRasterFormatUnsupported);
  EXPECT_EQ(pcl::BuildFullConfiguration(Format(6, {c, c, c, c, c, c}), true, false, b), pcl::kRasterFormatUnsupported);
  EXPECT_EQ(pcl::BuildFullConfiguration(Format(1, {{300, 300, 16}}), false, false, b), pcl::kRasterFormatUnsupported);
  // Black depth 2 in format 2: nothing to send, and no failure.
  EXPECT_EQ(pcl::BuildFullConfiguration(Format(1, {{300, 300, 2}}), false, false, b), 0);
  // The three refused calls above used the same buffer, so this also shows that nothing of theirs
  // is left in it.
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(pcl::ShortConfigurationEntry(Format(1, {c})), 9);
  EXPECT_EQ(pcl::ShortConfigurationEntry(Format(3, {c, c, c, c})), 10);
  EXPECT_EQ(pcl::ShortConfigurationEntry(Format(4, {c, c, c, c})), 11);
  EXPECT_EQ(pcl::ShortConfigurationEntry(Format(2, {c, c})), pcl::kRasterFormatUnsupported);
  EXPECT_EQ(pcl::ShortConfigurationEntry(Format(4, {c, {300, 300, 32}})), pcl::kRasterFormatUnsupported);
}

TEST(Commands, LayoutPlanesAndRowBytes) {
  struct Case {
    RasterFormat format;
    // A row of 300 bytes is 2400 one-bit pixels, and colour depth 2 takes a byte per pixel, hence
    // 2400. Depth 32 needs two planes per colour and depth 128 three, so three colours give 6 and
    // 9 planes.
    uint16_t black, colour, first, blackBytes, colourBytes;
  } cases[] = {
      {Format(1, {{300, 300, 1}}), 1, 0, 1, 300, 0},
      {Format(1, {{600, 600, 1}}), 2, 0, 2, 600, 0},
      {Format(2, {{300, 300, 1}, {300, 300, 2}}), 1, 1, 1, 300, 2400},
      {Format(3, {{}, {300, 300, 1}, {300, 300, 1}, {300, 300, 1}}), 0, 3, 1, 0, 300},
      {Format(4, {{600, 600, 1}, {300, 300, 32}}), 2, 6, 2, 600, 300},
      {Format(4, {{300, 300, 1}, {300, 300, 128}}), 1, 9, 1, 300, 300},
      {Format(6, {{300, 300, 32}, {300, 300, 16}}), 2, 10, 2, 300, 300},
  };
  for (const Case& c : cases) {
    pcl::RasterLayout l;
    ASSERT_EQ(pcl::LayoutOf(c.format, &l), 0);
    EXPECT_EQ(l.blackPlanes, c.black);
    EXPECT_EQ(l.colourPlanes, c.colour);
    // Colour planes are numbered after the black ones but never below 1: with count 3 there are no
    // black planes, and the first colour plane is still 1.
    EXPECT_EQ(l.firstColourPlane, c.first);
    EXPECT_EQ(l.blackRowBytes, c.blackBytes);
    EXPECT_EQ(l.colourRowBytes, c.colourBytes);
  }
  pcl::RasterLayout l;
  // LayoutOf accepts count 2, which BuildFullConfiguration refuses, so the two do not share one
  // list of valid formats.
  EXPECT_EQ(pcl::LayoutOf(Format(4, {{300, 300, 1}, {300, 300, 5}}), &l), pcl::kRasterFormatUnsupported);
  EXPECT_EQ(pcl::LayoutOf(Format(7, {}), &l), pcl::kRasterFormatUnsupported);
}

TEST(EscapeTable, EntriesAreBoundedTo38Bytes) {
  // Entry i starts at 4 + 40 * i, with a two-byte count followed by up to 38 bytes. The bytes of
  // entry 5 therefore begin at 4 + 200 + 2 = 206.
  uint8_t table[pcl::kEscapeTableBytes] = {};
  // The literal is split because E is a hex digit and would otherwise be read as part of the
  // escape.
  pcltest::SetEntry(table, 3, "\x1b" "E");
  // A damaged count past the entry's 38 bytes.
  table[4 + 40 * 5] = 200;
  EXPECT_EQ(pcl::GetEscape(table, 3).length, 2);
  EXPECT_EQ(pcl::GetEscape(table, 5).length, 38);
  EXPECT_EQ(pcl::GetEscape(table, 5).bytes, table + 4 + 40 * 5 + 2);
  // An entry that was never set has a zero count and comes back empty. A null table gives the same
  // result.
  EXPECT_EQ(pcl::GetEscape(table, 79).length, 0);
  EXPECT_EQ(pcl::GetEscape(nullptr, 3).length, 0);
}

TEST(EscapeTable, JobEntryTakesTheValueInItsLastTwoBytes) {
  uint8_t table[pcl::kEscapeTableBytes] = {};
  uint8_t out[pcl::kEscapeEntryBytes];
  pcltest::SetEntry(table, 76, std::string("\x1b&t0J\x00\x00", 7));
  // The returned 7 counts the whole entry: five command bytes, then the two placeholder bytes that
  // the value replaces, high byte first.
  ASSERT_EQ(pcl::CompleteJobEntry(table, 0x1234, out), 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 7), std::string("\x1b&t0J\x12\x34", 7));
  // One byte leaves no room for the value.
  pcltest::SetEntry(table, 76, "J");
  EXPECT_EQ(pcl::CompleteJobEntry(table, 1, out), 0);
  pcltest::SetEntry(table, 76, "");
  EXPECT_EQ(pcl::CompleteJobEntry(table, 1, out), 0);
}

}  // namespace
