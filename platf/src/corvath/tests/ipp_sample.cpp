// Writes capture images of known content for the independent reader
// (ipp_reader_test.py): sample s of plane p in sample row y is
// (p * 31 + y * 7 + s * 3) mod levels(p), packed most significant bit first;
// bit planes supply the most significant bit row first.
#include <cstdio>
#include <string>

#include <plat/root.h>

#include "ippimage.h"

namespace {

// The modulo keeps every value below levels, so it fits in BitsOf(levels) bits.
uint32_t Sample(uint32_t p, uint32_t y, uint32_t s, uint32_t levels) { return (p * 31 + y * 7 + s * 3) % levels; }

// Only sets bits, so the row has to start out zero. Index 3 with 2 bits and value 2 covers bits 6
// and 7 and sets 0x02 in byte 0.
void PutBits(uint8_t* row, uint32_t index, uint32_t bits, uint32_t value) {
  for (uint32_t b = 0; b < bits; ++b) {
    const uint32_t bit = index * bits + b;
    if (value >> (bits - 1 - b) & 1) row[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
  }
}

uint32_t BitsOf(uint32_t levels) {
  uint32_t bits = 1;
  while ((1u << bits) < levels) ++bits;
  return bits;
}

bool FillPixels(IppImage* im) {
  const uint32_t planes = IppPlaneCount(im);
  uint32_t total = 0;
  for (uint32_t p = 0; p < planes; ++p) total += BitsOf(IppPlaneLevels(im, p));
  // Pixels come in these widths only. The 2, 4 and 8 levels used below need 1 + 2 + 3 = 6 bits, so
  // each pixel takes 8.
  const uint32_t bpp = total <= 1 ? 1 : total <= 4 ? 4 : total <= 8 ? 8 : total <= 16 ? 16 : 32;
  for (uint32_t y = 0; y < IppRowGroups(im); ++y) {
    uint8_t* out = IppRow(im, y, 0, 0);
    if (!out) return false;
    for (uint32_t s = 0; s < IppWidth(im); ++s) {
      uint32_t pixel = 0;
      for (uint32_t p = 0; p < planes; ++p) {
        const uint32_t mask = IppPlaneMask(im, p);
        // The lowest set bit of the mask is the shift: under mask 0x0C a value of 2 becomes 0x08.
        pixel |= (Sample(p, y, s, IppPlaneLevels(im, p)) << __builtin_ctz(mask)) & mask;
      }
      PutBits(out, s, bpp, pixel);
    }
  }
  return true;
}

bool FillPlanes(IppImage* im) {
  const bool bitPlanes = IppOrganisationOf(im) == kIppBitPlanes;
  const uint32_t r = IppYRatio(im);
  for (uint32_t g = 0; g < IppRowGroups(im); ++g) {
    for (uint32_t p = 0; p < IppPlaneCount(im); ++p) {
      const uint32_t levels = IppPlaneLevels(im, p), rows = IppPlaneRows(im, p), bits = BitsOf(levels);
      // Rounds up, so a partly covered sample counts: 37 pixels at 300 of 600 dpi give 19 samples.
      const uint32_t samples = (IppWidth(im) * IppPlaneXRes(im, p) + IppMaxX(im) - 1) / IppMaxX(im);
      for (uint32_t sr = 0; sr < rows; ++sr) {
        // Counts in the plane's own sample rows, as the formula for the reader does, and not in
        // full-resolution rows.
        const uint32_t y = g * rows + sr;
        const uint32_t row = g * r + (sr * r) / rows;  // a full-resolution row selecting sample row sr
        for (uint32_t b = 0; b < (bitPlanes ? bits : 1); ++b) {
          uint8_t* out = IppRow(im, row, p, b);
          if (!out) return false;
          for (uint32_t s = 0; s < samples; ++s) {
            if (bitPlanes) {
              // PutBits keeps just the lowest bit of the shifted value, so b = 0 stores the top
              // bit.
              PutBits(out, s, 1, Sample(p, y, s, levels) >> (bits - 1 - b));
            } else {
              PutBits(out, s, bits, Sample(p, y, s, levels));
            }
          }
        }
      }
    }
  }
  return true;
}

bool Fill(IppImage* im) { return IppOrganisationOf(im) == kIppPackedPixels ? FillPixels(im) : FillPlanes(im); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !plat::root::Use(argv[1])) {
    std::fprintf(stderr, "usage: ipp_sample ROOT\n");
    return 2;
  }
  const uint8_t extra[] = {'x', 't', 'r', 'a', '!'};
  const uint32_t palette[] = {0xFF0000, 0x00FF00, 0x0000FF};
  // Mixes both resolutions with level counts of 1, 2 and 8 bits, and 3, which is no power of two.
  IppPlaneDesc mixed[] = {{2, 600, 600, 4, 100}, {4, 300, 300, 5, 100}, {256, 300, 300, 6, 100}, {3, 600, 600, 7, 100}};
  IppPlaneDesc packed[] = {{2, 300, 300, 1, 100}, {4, 300, 300, 2, 100}, {8, 300, 300, 3, 100}};
  struct Job {
    const char* name;
    uint32_t org, count;
    IppPlaneDesc* planes;
    int32_t strip;
  } jobs[] = {
      {"C:\\planes.ipp", kIppPackedPlanes, 4, mixed, 3},
      {"C:\\bits.ipp", kIppBitPlanes, 4, mixed, 0},
      {"C:\\pixels.ipp", kIppPackedPixels, 3, packed, 0},
  };
  for (const Job& j : jobs) {
    // Width 37 leaves partly used bytes at row ends. With two resolutions the 22 rows form 11 row
    // groups.
    IppImage* im = IppCreate(37, 22, j.org, 0, j.count, j.planes, sizeof extra, extra, j.strip, 3, palette);
    if (!im || !Fill(im) || !IppSave(im, j.name)) {
      // The first failure ends the run with status 1; wrong usage gives 2.
      std::fprintf(stderr, "ipp_sample: %s failed\n", j.name);
      IppFree(im);
      return 1;
    }
    IppFree(im);
  }
  return 0;
}
