/*
 * Assembles printer commands byte by byte in a fixed buffer and converts the 50-byte format record
 * to and from a struct. Numbers go into the binary commands high byte first but into the record
 * low byte first, so the helpers of one are no use for the other. The full configuration is driven
 * by a list of component indexes, from which its byte count, its component count and its payload
 * all follow.
 */
#include "pcl/commands.h"

#include <cstring>
#include <initializer_list>

namespace pcl {

void CommandBuffer::Byte(uint8_t b) {
  if (size_ < kCapacity) bytes_[size_++] = b;
  else overflow_ = true;
}

void CommandBuffer::Text(const char* text) {
  for (; *text; ++text) Byte(uint8_t(*text));
}

void CommandBuffer::Number(int32_t value, bool plus) {
  // Widened first, because negating the lowest int32_t value would overflow in 32 bits.
  int64_t v = value;
  if (v < 0) {
    Byte('-');
    v = -v;
  } else if (plus) {
    Byte('+');
  }
  // Digits come out lowest first and are written in reverse; an int32_t needs ten at most, and the
  // do loop makes 0 give one digit.
  char digits[12];
  int n = 0;
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) Byte(uint8_t(digits[--n]));
}

void Parameterised(CommandBuffer& out, const char* prefix, int32_t value, char terminator, bool plus) {
  out.Byte(0x1B);
  out.Text(prefix);
  out.Number(value, plus);
  out.Byte(uint8_t(terminator));
}

namespace {

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

void Component(CommandBuffer& out, const RasterComponentFormat& c, bool doubleX) {
  uint16_t x = doubleX ? uint16_t(c.xResolution * 2) : c.xResolution;
  uint16_t levels = LevelsOf(c.depth);
  for (uint16_t v : {x, c.yResolution, levels}) {
    out.Byte(uint8_t(v >> 8));
    out.Byte(uint8_t(v));
  }
}

}  // namespace

RasterFormat ReadRasterFormat(const void* record) {
  const uint8_t* p = static_cast<const uint8_t*>(record);
  RasterFormat f;
  f.count = Get16(p);
  for (int i = 0; i < 6; ++i) {
    // Components follow the 2-byte count at 8 bytes each, so component 5 starts at byte 42 and
    // ends with the record at byte 50.
    const uint8_t* c = p + 2 + 8 * i;
    f.components[i] = {Get16(c), Get16(c + 2), Get32(c + 4)};
  }
  return f;
}

void WriteRasterFormat(const RasterFormat& format, uint8_t (&out)[kRasterFormatBytes]) {
  Put16(out, format.count);
  for (int i = 0; i < 6; ++i) {
    uint8_t* c = out + 2 + 8 * i;
    Put16(c, format.components[i].xResolution);
    Put16(c + 2, format.components[i].yResolution);
    Put32(c + 4, format.components[i].depth);
  }
}

bool SameRasterFormat(const RasterFormat& a, const RasterFormat& b) {
  // Comparing the written records keeps struct padding out of the result, but components beyond
  // count still take part.
  uint8_t x[kRasterFormatBytes], y[kRasterFormatBytes];
  WriteRasterFormat(a, x);
  WriteRasterFormat(b, y);
  return std::memcmp(x, y, sizeof x) == 0;
}

uint16_t LevelsOf(uint32_t depth) {
  switch (depth) {
    case 1: return 2;
    case 16: return 3;
    case 32: return 4;
    case 128: return 8;
    default: return 2;
  }
}

int32_t ShortConfigurationEntry(const RasterFormat& f) {
  if (f.count == 1 && f.components[0].depth == 1) return 9;
  if (f.count == 3 && f.components[1].depth == 1) return 10;
  if (f.count == 4 && f.components[1].depth == 1) return 11;
  return kRasterFormatUnsupported;
}

int32_t BuildFullConfiguration(const RasterFormat& f, bool format1, bool doubleColourX, CommandBuffer& out) {
  out.Clear();
  // Component order of each form; 0xFF ends the list.
  static constexpr uint8_t kBlackOnly[] = {0, 0xFF};
  static constexpr uint8_t kColourThenBlack[] = {1, 2, 3, 0, 0xFF};
  static constexpr uint8_t kThree[] = {1, 2, 3, 0xFF};
  static constexpr uint8_t kFour[] = {0, 1, 2, 3, 0xFF};
  static constexpr uint8_t kSix[] = {0, 1, 2, 3, 4, 5, 0xFF};
  const uint8_t* order = nullptr;
  if (format1) {
    if (f.count == 1) order = kBlackOnly;
    else if (f.count == 4) order = kColourThenBlack;
  } else if (f.count == 1) {
    if (f.components[0].depth == 2) return 0;
    if (f.components[0].depth == 1 || f.components[0].depth == 32) order = kBlackOnly;
  } else if (f.count == 3) {
    order = kThree;
  } else if (f.count == 4) {
    order = kFour;
  } else if (f.count == 6) {
    order = kSix;
  }
  if (!order) return kRasterFormatUnsupported;
  int n = 0;
  while (order[n] != 0xFF) ++n;
  // Two header bytes and six per component: kFour gives 2 + 6 * 4 = 26, hence ESC*g26W. The
  // longest form, kSix, takes 6 + 38 = 44 bytes and fits the buffer.
  Parameterised(out, "*g", 2 + 6 * n, 'W');
  out.Byte(format1 ? 1 : 2);
  out.Byte(uint8_t(n));
  // order[i] is the index in the record, not the place in the command, so black (index 0) keeps
  // its x resolution even when it comes last.
  for (int i = 0; i < n; ++i) Component(out, f.components[order[i]], doubleColourX && order[i] != 0);
  return 0;
}

}  // namespace pcl
