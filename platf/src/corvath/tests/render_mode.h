// Print modes for the renderer tests, written into a page record.
#pragma once

#include <cstring>
#include <initializer_list>

#include "cap_format.h"
#include "page_data.h"
#include "printmode.h"

namespace rendertest {

// Field order matters, since the tests fill this by position: {2, 300, 300, 16} is dye 2 at 300 by
// 300 with depth 16.
struct ModePlane {
  uint32_t dye;
  uint16_t x, y, depth;
};

// Drawing resolution 600, second pair 300; the black-band word 1 with
// source code 0.
inline void WriteMode(PUBLICPAGEDATA& page, std::initializer_list<ModePlane> planes, uint16_t sourceCode,
                      uint32_t treatment = 0) {
  PrintMode m;
  m.Set16(capfmt::kModeGdiRes, 600);
  m.Set16(capfmt::kModeGdiRes + 2, 600);
  m.Set16(capfmt::kModeRes2, 300);
  m.Set16(capfmt::kModeRes2 + 2, 300);
  m.Set16(capfmt::kModeSourceRaster, sourceCode);
  m.Set32(capfmt::kModeBlackTreatment, treatment);
  m.Set16(capfmt::kModeBlackBand, sourceCode == 0 ? 1 : 0);
  m.Set16(capfmt::kModePlaneCount, uint16_t(planes.size()));
  uint32_t i = 0;
  for (const ModePlane& p : planes) {
    // Each entry holds the dye in four bytes, then x, y and depth in two bytes each at offsets 4,
    // 6 and 8.
    const uint32_t at = capfmt::kModePlanes + capfmt::kPlaneEntrySize * i++;
    m.Set32(at, p.dye);
    m.Set16(at + 4, p.x);
    m.Set16(at + 6, p.y);
    m.Set16(at + 8, p.depth);
  }
  // The page record keeps the mode in two pieces, so the two bytes that follow the printMode array
  // have to be copied separately into printModeTail.
  std::memcpy(page.printMode, m.data(), sizeof(page.printMode));
  std::memcpy(&page.printModeTail, m.data() + sizeof(page.printMode), 2);
}

}  // namespace rendertest
