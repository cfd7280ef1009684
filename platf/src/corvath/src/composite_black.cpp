/*
 * Handles black that a colour band builds from its colour planes, where a pixel is black when it
 * is 0 in all of them. One function thins such black by turning selected pixels white; the other
 * moves it into a separate black bitmap and leaves white behind. Both change the colour band in
 * place, so a second pass sees the result of the first. The black bitmap is only added to, by OR,
 * so ink already there stays.
 */
#include "composite_black.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bit_tables.h"
#include "bitmapobj.h"
#include "qz_wrappers.h"

namespace {

constexpr int kLevels = 5;
constexpr int kNormalLevel = 2;
// Eight bytes per level, chosen by the line number modulo 8. A set bit makes a black pixel a
// candidate for thinning; a clear bit keeps it.
constexpr uint8_t kThinningPatterns[kLevels * 8] = {
    84, 97, 86, 169, 86, 172, 81, 150,   //
    22, 105, 100, 169, 22, 100, 97, 150,  //
    22, 97, 97, 129, 22, 97, 97, 22,      //
    20, 33, 97, 129, 20, 97, 97, 22,      //
    20, 33, 96, 1, 20, 97, 65, 22,        //
};
constexpr int kYieldEvery = 20;

uint8_t* PlaneRow(const QZBITMAP& h, uint32_t line, uint32_t plane) {
  return static_cast<uint8_t*>(h.bits) + (size_t(line) * h.planes + plane) * h.widthBytes;
}

// Bits of the last byte of a one-bit row that hold pixels.
uint8_t LastByteMask(uint32_t width) { return (width & 7) ? uint8_t(0xFF << (8 - (width & 7))) : 0xFF; }

// Ink pixels of 8 bits wide, most significant first, into the black bitmap
// at the place of one colour byte.
class BlackWriter {
 public:
  // Whole-number scale from colour to black resolution: 300 to 600 dpi gives 2. A zero or higher
  // colour resolution gives 1, without doubling.
  BlackWriter(const QZBITMAP& black, USHORT cx, USHORT cy, USHORT bx, USHORT by)
      : black_(black),
        xAdvance_(cx ? std::max(1, bx / cx) : 1),
        rowFactor_(cy ? std::max(1, by / cy) : 1),
        doubleX_(cx && bx > cx),
        doubleY_(cy && by > cy) {}

  void Write(uint32_t colourRow, uint32_t colourByte, uint8_t ink) {
    if (ink == 0) return;
    const uint32_t row = colourRow * rowFactor_;
    Put(row, colourByte, ink);
    if (doubleY_) Put(row + 1, colourByte, ink);
  }

 private:
  void Put(uint32_t row, uint32_t colourByte, uint8_t ink) {
    // Rows, and below them bytes, that fall outside the black bitmap are dropped, so it may be
    // smaller than the scaled band.
    if (row >= black_.height) return;
    uint8_t* line = PlaneRow(black_, row, 0);
    const uint32_t at = colourByte * xAdvance_;
    if (!doubleX_) {
      if (at < black_.widthBytes) line[at] |= ink;
      return;
    }
    // Eight pixels become sixteen, with the high half on the left: colour byte 5 at a factor of 2
    // fills bytes 10 and 11.
    const uint16_t wide = BitDoublingTable()[ink];
    if (at < black_.widthBytes) line[at] |= uint8_t(wide >> 8);
    if (at + 1 < black_.widthBytes) line[at + 1] |= uint8_t(wide);
  }

  const QZBITMAP& black_;
  const uint32_t xAdvance_, rowFactor_;
  const bool doubleX_, doubleY_;
};

// Whether pixels [x, x + 16) of the byte planes hold a black one (0 in
// every plane, or index 0).
bool AnyBlack(uint8_t* const* planes, bool indexed, uint32_t x) {
#if defined(__SSE2__)
  // Unaligned loads, because nothing here guarantees that a plane row starts on a 16-byte
  // boundary.
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[0] + x));
  if (!indexed) {
    v = _mm_or_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[1] + x)));
    v = _mm_or_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[2] + x)));
  }
  // After the OR a byte is 0 only where all planes were 0, so one matching byte makes the mask
  // nonzero.
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0;
#else
  for (uint32_t i = x; i < x + 16; ++i)
    if ((indexed ? planes[0][i] : planes[0][i] | planes[1][i] | planes[2][i]) == 0) return true;
  return false;
#endif
}

// Marks the left and right neighbours of each set bit: 00010000 gives 00101000. Neighbours in the
// adjoining byte are not seen.
uint8_t HorizontalSpread(uint8_t v) { return uint8_t((v << 1) | (v >> 1)); }

}  // namespace

void ThinCompositeBlack(BITMAP_OBJ* colourBand, int level) {
  if (colourBand == nullptr || colourBand->Header() == nullptr) return;
  const QZBITMAP& h = *colourBand->Header();
  if (h.bits == nullptr || h.planes < 3 || h.bitsPerPixel != 1) return;
  if (level < 0 || level >= kLevels) level = kNormalLevel;
  const uint32_t bytes = (uint32_t(h.width) + 7) / 8;
  // f and g: white in all three planes in the row above and below.
  auto white = [&](uint32_t line, uint32_t i) {
    return uint8_t(PlaneRow(h, line, 0)[i] & PlaneRow(h, line, 1)[i] & PlaneRow(h, line, 2)[i]);
  };
  for (uint32_t r = 0; r < h.height; ++r) {
    uint8_t* p = PlaneRow(h, r, 0);
    uint8_t* q = PlaneRow(h, r, 1);
    uint8_t* s = PlaneRow(h, r, 2);
    const uint8_t pattern = kThinningPatterns[level * 8 + (r & 7)];
    for (uint32_t i = 0; i < bytes; ++i) {
      // Candidates: pixels that are black in all three planes and selected by the pattern.
      const uint8_t e = uint8_t(~(p[i] | q[i] | s[i]) & pattern);
      if (e == 0) continue;
      // A line outside the band counts as not white. The line above has already been thinned, so
      // pixels whitened there count as white here.
      const uint8_t f = r > 0 ? white(r - 1, i) : 0;
      const uint8_t g = r + 1 < h.height ? white(r + 1, i) : 0;
      const uint8_t here = uint8_t(p[i] & q[i] & s[i] & (f | g));
      // Spares candidates at the edge of white areas: those under or over a white pixel that has a
      // white neighbour in its own line, and those beside a pixel in here. With f = 00110000 both
      // pixels below are spared; a lone 00010000 spares none.
      const uint8_t l = uint8_t(e & ~(HorizontalSpread(f) & f) & ~(HorizontalSpread(g) & g) & ~HorizontalSpread(here));
      p[i] |= l;
      q[i] |= l;
      s[i] |= l;
    }
  }
}

LONG SeparateCompositeBlack(BITMAP_OBJ* colourBand, BITMAP_OBJ* blackBitmap, int sourceCode, USHORT colourXRes,
                            USHORT colourYRes, USHORT blackXRes, USHORT blackYRes, DeviceContext* dc) {
  if (colourBand == nullptr || blackBitmap == nullptr || !colourBand->Header() || !blackBitmap->Header()) return 0;
  const QZBITMAP& c = *colourBand->Header();
  const QZBITMAP& k = *blackBitmap->Header();
  if (c.bits == nullptr || k.bits == nullptr) return 0;
  // The source code must agree with the band's real plane count and depth. On a mismatch the
  // function returns 0 and changes nothing.
  const bool oneBitPlanes = sourceCode == 1 && c.planes >= 3 && c.bitsPerPixel == 1;
  const bool indexed = sourceCode == 2 && c.planes >= 1 && c.bitsPerPixel == 8;
  const bool bytePlanes = sourceCode == 64 && c.planes >= 3 && c.bitsPerPixel == 8;
  if (!oneBitPlanes && !indexed && !bytePlanes) return 0;

  BlackWriter black(k, colourXRes, colourYRes, blackXRes, blackYRes);
  const uint32_t width = c.width;
  for (uint32_t r = 0; r < c.height; ++r) {
    if (oneBitPlanes) {
      uint8_t* p = PlaneRow(c, r, 0);
      uint8_t* q = PlaneRow(c, r, 1);
      uint8_t* s = PlaneRow(c, r, 2);
      const uint32_t bytes = (width + 7) / 8;
      for (uint32_t i = 0; i < bytes; ++i) {
        uint8_t ink = uint8_t(~(p[i] | q[i] | s[i]));
        // Padding bits past the width may be 0 and would read as black. A width of 13 leaves 5
        // pixels in the last byte, giving the mask 0xF8.
        if (i + 1 == bytes) ink &= LastByteMask(width);
        if (ink == 0) continue;
        p[i] |= ink;
        q[i] |= ink;
        s[i] |= ink;
        black.Write(r, i, ink);
      }
    } else {
      uint8_t* planes[3] = {PlaneRow(c, r, 0), indexed ? nullptr : PlaneRow(c, r, 1),
                            indexed ? nullptr : PlaneRow(c, r, 2)};
      for (uint32_t x0 = 0; x0 < width; x0 += 8) {
        // Photos have few black pixels: sixteen at a time are checked first.
        if ((x0 & 15) == 0 && x0 + 16 <= width && !AnyBlack(planes, indexed, x0)) {
          // Together with the loop's own step this skips 16 pixels. The test runs only at
          // multiples of 16 with 16 pixels left, so it reads no further than the width.
          x0 += 8;
          continue;
        }
        uint8_t ink = 0;
        for (uint32_t x = x0; x < std::min(width, x0 + 8); ++x) {
          const bool isBlack =
              indexed ? planes[0][x] == 0 : (planes[0][x] == 0 && planes[1][x] == 0 && planes[2][x] == 0);
          if (!isBlack) continue;
          // The leftmost pixel takes the top bit: the fourth pixel of the group sets 0x10.
          ink |= uint8_t(0x80 >> (x - x0));
          planes[0][x] = 0xFF;
          if (!indexed) planes[1][x] = planes[2][x] = 0xFF;
        }
        black.Write(r, x0 / 8, ink);
      }
    }
    if (r % kYieldEvery == kYieldEvery - 1) {
      // Reached after rows 19, 39 and so on. A negative answer ends the work with the rows so far
      // already separated and the rest untouched.
      const int y = PqxYield(dc, 0, 0);
      if (y < 0) return y;
    }
  }
  return 0;
}
