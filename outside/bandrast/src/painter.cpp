/*
 * Combines runs of ink values with the pixels of a band under a two-operand code. A caller turns
 * its Rop2 value into a code, checks the bitmap against the format once, then paints run by run;
 * PaintRun picks the byte or bit path by format.
 */
#include "painter.h"

#include <cstring>

#include "band24.h"
#include "bits1.h"
#include "rop_rows.h"

namespace bandrast {

namespace {

uint8_t* PlaneRow(const QZBITMAP& band, int row, int plane) {
  // The planes of a row follow each other: with 3 planes, row 2 of plane 1 starts at 7 *
  // widthBytes.
  return static_cast<uint8_t*>(band.bits) + (size_t(row) * band.planes + plane) * band.widthBytes;
}

}  // namespace

uint8_t Rop2Code(int16_t rop2) {
  static const uint8_t kCodes[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                     0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  // Value 13 gives 0xF0, the plain copy; a value outside 1..16 falls back to 0xAA, which leaves
  // the band as it is.
  return (rop2 >= 1 && rop2 <= 16) ? kCodes[rop2 - 1] : 0xAA;
}

bool BandMatches(const QZBITMAP& band, Format format) {
  return band.bits && band.planes == PlanesOf(format) && band.bitsPerPixel == BitsOf(format) &&
         band.widthBytes >= QZBitmapWidthBytes(band.width, band.bitsPerPixel) && band.width > 0;
}

void PaintRun(Format format, const QZBITMAP& band, int row, int col, int n, const uint8_t* const planes[3],
              uint8_t rop, uint8_t* scratch) {
  switch (format) {
    case Format::Rgb8: Fill24(band, row, col, n, planes, rop, scratch); return;
    case Format::Palette8:
      if (rop == 0xF0) std::memcpy(PlaneRow(band, row, 0) + col, planes[0], size_t(n));
      else render24::Rop2RowPattern(rop, PlaneRow(band, row, 0) + col, planes[0], size_t(n));
      return;
    case Format::Black1:
    case Format::Rgb1:
      if (rop == 0xF0) {  // the copy
        for (int p = 0; p < PlanesOf(format); ++p) PackToBits1(PlaneRow(band, row, p), col, n, planes[p]);
        return;
      }
      // 1-bit planes work as 0 and 255 through the same per-channel codes.
      for (int p = 0; p < PlanesOf(format); ++p) {
        uint8_t* bits = PlaneRow(band, row, p);
        for (int i = 0; i < n; ++i) {
          const int x = col + i;
          // The leftmost pixel is the top bit: x = 10 is mask 0x20 of byte 1.
          const uint8_t mask = uint8_t(0x80 >> (x & 7));
          uint8_t out;
          render24::ApplyRop2(rop, (bits[x >> 3] & mask) ? 255 : 0, planes[p][i], &out);
          bits[x >> 3] = out >= 128 ? uint8_t(bits[x >> 3] | mask) : uint8_t(bits[x >> 3] & ~mask);
        }
      }
      return;
  }
}

}  // namespace bandrast
