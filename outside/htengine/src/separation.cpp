/*
 * Turns source pixels into four ink amounts, written to one byte row per ink. 8-bit RGB rows are
 * computed pixel by pixel, while palette and 1-bit rows only look up a table that must be filled
 * beforehand. Separate and SeparateRgb8 each hold the same arithmetic, so a change to one has to
 * be made in the other to keep the input formats alike in colour.
 */
#include "separation.h"

#include <algorithm>

namespace htengine {
namespace {

// Weights of red, green and blue sum to 256, so white stays 255 and black 0.
inline int Luminance(int r, int g, int b) { return (77 * r + 150 * g + 29 * b + 128) >> 8; }

}  // namespace

InkValues Separate(const Separation& s, int red, int green, int blue) {
  if (s.grey || s.mode == SeparationMode::kBlackOnly) red = green = blue = Luminance(red, green, blue);
  int c = 255 - red, m = 255 - green, y = 255 - blue, k = 0;
  if (s.mode == SeparationMode::kBlackOnly) {
    k = c;
    c = m = y = 0;
  } else if (s.mode == SeparationMode::kBlackAndColour) {
    // Red 200, green 100, blue 50 give c 55, m 155, y 205; black takes 55 and leaves 0, 100, 150.
    k = std::min(c, std::min(m, y));
    c -= k;
    m -= k;
    y -= k;
  }
  return {{static_cast<uint8_t>(c), static_cast<uint8_t>(m), static_cast<uint8_t>(y), static_cast<uint8_t>(k)}};
}

void SeparateRgb8(const Separation& s, const uint8_t* __restrict red, const uint8_t* __restrict green,
                  const uint8_t* __restrict blue, int width, uint8_t* const out[kInkCount]) {
  uint8_t* __restrict oc = out[kCyan];
  uint8_t* __restrict om = out[kMagenta];
  uint8_t* __restrict oy = out[kYellow];
  uint8_t* __restrict ok = out[kBlack];
  // One loop per mode, so the pixel loops carry no mode tests.
  if (s.mode == SeparationMode::kBlackOnly) {
    for (int x = 0; x < width; ++x) {
      ok[x] = static_cast<uint8_t>(255 - Luminance(red[x], green[x], blue[x]));
      oc[x] = om[x] = oy[x] = 0;
    }
  } else if (s.grey) {
    const bool black = s.mode == SeparationMode::kBlackAndColour;
    for (int x = 0; x < width; ++x) {
      const uint8_t d = static_cast<uint8_t>(255 - Luminance(red[x], green[x], blue[x]));
      // With equal c, m and y their minimum is the whole amount, so black takes all of it and the
      // colours keep nothing.
      const uint8_t colour = black ? 0 : d;
      ok[x] = black ? d : 0;
      oc[x] = om[x] = oy[x] = colour;
    }
  } else if (s.mode == SeparationMode::kBlackAndColour) {
    for (int x = 0; x < width; ++x) {
      const uint8_t c = static_cast<uint8_t>(255 - red[x]), m = static_cast<uint8_t>(255 - green[x]),
                    y = static_cast<uint8_t>(255 - blue[x]);
      const uint8_t k = std::min(c, std::min(m, y));
      oc[x] = static_cast<uint8_t>(c - k);
      om[x] = static_cast<uint8_t>(m - k);
      oy[x] = static_cast<uint8_t>(y - k);
      ok[x] = k;
    }
  } else {
    for (int x = 0; x < width; ++x) {
      oc[x] = static_cast<uint8_t>(255 - red[x]);
      om[x] = static_cast<uint8_t>(255 - green[x]);
      oy[x] = static_cast<uint8_t>(255 - blue[x]);
      // Unused inks are written as 0 too, since the caller's rows may still hold an earlier source
      // row.
      ok[x] = 0;
    }
  }
}

void SeparateIndex8(const InkTable& table, const uint8_t* index, int width, uint8_t* const out[kInkCount]) {
  for (int x = 0; x < width; ++x) {
    // A byte index cannot pass the table's 256 entries, so no range check is needed.
    const InkValues& v = table[index[x]];
    for (int i = 0; i < kInkCount; ++i) out[i][x] = v.ink[i];
  }
}

void SeparateRgb1(const InkTable& table, const uint8_t* cyan, const uint8_t* magenta, const uint8_t* yellow,
                  int width, uint8_t* const out[kInkCount]) {
  for (int x = 0; x < width; ++x) {
    const int shift = 7 - (x & 7), byte = x >> 3;
    // A clear bit means ink, hence the inversion. Pixel 10 is read from byte 1 with shift 5; bits
    // 0, 1, 0 there give code 5.
    const int code = (((~cyan[byte] >> shift) & 1) << 2) | (((~magenta[byte] >> shift) & 1) << 1) |
                     ((~yellow[byte] >> shift) & 1);
    const InkValues& v = table[code];
    for (int i = 0; i < kInkCount; ++i) out[i][x] = v.ink[i];
  }
}

InkTable MakeRgb1Table(const Separation& s) {
  InkTable table{};
  // Code 5 becomes red 0, green 255, blue 0. Entries from 8 up stay zero, as three bits never
  // reach them.
  for (int code = 0; code < 8; ++code)
    table[code] = Separate(s, code & 4 ? 0 : 255, code & 2 ? 0 : 255, code & 1 ? 0 : 255);
  return table;
}

}  // namespace htengine
