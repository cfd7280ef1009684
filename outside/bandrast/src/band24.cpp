#include "band24.h"

#include <cstring>

#include "primitives24.h"
#include "records24.h"

namespace bandrast {

size_t Band24ScratchBytes(size_t n) { return sizeof(RPREALBRUSH) + 3 * n; }

void Fill24(const QZBITMAP& band, int row, int col, int n, const uint8_t* const planes[3], uint8_t rop,
            uint8_t* scratch) {
  // A one-row pattern brush whose pixels follow the record, anchored at the
  // run, so the primitive reads the run's own values.
  RPREALBRUSH brush{};
  brush.style = kRpPatternStyle;
  brush.originX = int16_t(col);
  brush.originY = int16_t(row);
  brush.patternWidth = uint16_t(n);
  brush.patternHeight = 1;
  std::memcpy(scratch, &brush, sizeof brush);
  for (int p = 0; p < 3; ++p) std::memcpy(scratch + sizeof brush + size_t(p) * n, planes[p], size_t(n));
  RPSCANROW scan{};
  scan.row = uint16_t(row);
  scan.first = int16_t(col);
  scan.end = int16_t(col + n);
  render24::ScanRowsOp(band, &scan, 1, reinterpret_cast<const RPREALBRUSH*>(scratch), rop);
}

}  // namespace bandrast
