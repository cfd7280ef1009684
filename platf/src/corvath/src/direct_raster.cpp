#include "direct_raster.h"

#include <algorithm>
#include <vector>

#include "bitmapobj.h"
#include "csbytes.h"
#include "encapsulator.h"
#include "pagedata.h"
#include "qz_wrappers.h"

namespace {

constexpr int kYieldEvery = 20;
constexpr int kBlankRow = -1;

// Words of a paper format.
constexpr int kWidth = 0, kLeft = 6, kRight = 7;

bool Blank(int last) { return last < 0; }

// PqxYield after every twentieth row.
LONG YieldAfter(const DirectRasterTarget& t, ULONG row) {
  if (row % kYieldEvery != kYieldEvery - 1) return 0;
  const int y = PqxYield(t.dc, 0, 0);
  return y < 0 ? y : 0;
}

// The band's cursor on its first row; its row bytes and line count.
LONG Start(BITMAP_OBJ* band, ULONG* rowBytes, ULONG* lines) {
  if (band == nullptr || band->Header() == nullptr) return BITMAP_NO_HEADER;
  *rowBytes = band->Header()->widthBytes;
  *lines = band->Header()->height;
  const LONG r = band->GotoScan(0);
  return r < 0 ? r : 0;
}

LONG Advance(BITMAP_OBJ* band) {
  const LONG r = band->NextScan();
  return r < 0 ? r : 0;
}

}  // namespace

LONG SelectDirectPath(int k, int c, DirectPath* path) {
  if (c == 0) {
    if (k != 1 && k != 2) return kDirectBadDepth;
    *path = DirectPath::BlackOnly;
    return 0;
  }
  if (c == 2) {
    *path = k == 0 ? DirectPath::SinglePlane : DirectPath::BlackPair;
    return 0;
  }
  if (c == 1) {
    *path = DirectPath::OneBitColour;
    return 0;
  }
  return kDirectBadDepth;
}

LONG SendBlackOnlyBand(const DirectRasterTarget& t, BITMAP_OBJ* band, int depth) {
  if (depth != 1 && depth != 2) return kDirectBadDepth;
  ULONG bytes = 0, lines = 0;
  if (LONG r = Start(band, &bytes, &lines); r < 0) return r;
  for (ULONG row = 0; row < lines; ++row) {
    BYTE* data = band->GetScanlinePtr(0);
    if (data == nullptr) return BITMAP_NO_HEADER;
    const ULONG length = depth == 2 ? CSIsAllZeros(data, bytes) : CSIsAllFFs(data, bytes);
    int last = length ? 0 : kBlankRow;
    if (LONG r = t.encapsulator->BeginRasterRow(1, 1, &last, t.rowFlags); r < 0) return r;
    if (last == 0) {
      if (depth == 1) CSFlipMemory(data, data, bytes);
      if (LONG r = t.encapsulator->SendPlaneRow(data, bytes, length, 0); r < 0) return r;
    }
    if (row + 1 < lines)
      if (LONG r = Advance(band); r < 0) return r;
    if (LONG r = YieldAfter(t, row); r < 0) return r;
  }
  return 0;
}

LONG SendSinglePlaneBand(const DirectRasterTarget& t, BITMAP_OBJ* band) {
  ULONG bytes = 0, lines = 0;
  if (LONG r = Start(band, &bytes, &lines); r < 0) return r;
  for (ULONG row = 0; row < lines; ++row) {
    BYTE* data = band->GetScanlinePtr(0);
    if (data == nullptr) return BITMAP_NO_HEADER;
    const ULONG length = CSIsAllFFs(data, bytes);
    int last = length ? 0 : kBlankRow;
    if (LONG r = t.encapsulator->BeginRasterRow(1, 1, &last, t.rowFlags); r < 0) return r;
    if (!Blank(last))
      if (LONG r = t.encapsulator->SendPlaneRow(data, bytes, length, 0); r < 0) return r;
    if (row + 1 < lines)
      if (LONG r = Advance(band); r < 0) return r;
    if (LONG r = YieldAfter(t, row); r < 0) return r;
  }
  return 0;
}

LONG SendBlackPairBand(const DirectRasterTarget& t, BITMAP_OBJ* blackBand, BITMAP_OBJ* colourBand) {
  ULONG blackBytes = 0, blackLines = 0, colourBytes = 0, lines = 0;
  if (LONG r = Start(blackBand, &blackBytes, &blackLines); r < 0) return r;
  if (LONG r = Start(colourBand, &colourBytes, &lines); r < 0) return r;
  // Stands in for black rows past the black band's end.
  std::vector<BYTE> zeros(blackBytes, 0);
  bool blackLeft = true;
  for (ULONG row = 0; row < lines; ++row) {
    BYTE* slots[3] = {blackLeft ? blackBand->GetScanlinePtr(0) : nullptr,
                      blackLeft ? blackBand->GetNextScanlinePtr(0) : nullptr, colourBand->GetScanlinePtr(0)};
    if (slots[2] == nullptr) return BITMAP_NO_HEADER;
    for (int s = 0; s < 2; ++s)
      if (slots[s] == nullptr) slots[s] = zeros.data();
    const ULONG bytes[3] = {blackBytes, blackBytes, colourBytes};
    const ULONG length[3] = {CSIsAllZeros(slots[0], blackBytes), CSIsAllZeros(slots[1], blackBytes),
                             CSIsAllFFs(slots[2], colourBytes)};
    int last = (length[0] || length[1] || length[2]) ? 2 : kBlankRow;
    if (LONG r = t.encapsulator->BeginRasterRow(3, 2, &last, t.rowFlags); r < 0) return r;
    if (!Blank(last))
      for (int s = 0; s < 3; ++s)
        if (LONG r = t.encapsulator->SendPlaneRow(slots[s], bytes[s], length[s], s); r < 0) return r;
    for (int step = 0; step < 2 && blackLeft; ++step)
      if (blackBand->NextScan() == BITMAP_END_OF_BITMAP) blackLeft = false;
    if (row + 1 < lines)
      if (LONG r = Advance(colourBand); r < 0) return r;
    if (LONG r = YieldAfter(t, row); r < 0) return r;
  }
  return 0;
}

LONG SendRawRaster(const DirectRasterTarget& t, const PUBLICPAGEDATA* page, BYTE* black, BYTE* cyan, BYTE* magenta,
                   BYTE* yellow, ULONG blackBits, ULONG rows, ULONG colourBits, ULONG blackRows) {
  if (page == nullptr || black == nullptr) return -4;
  const uint16_t* f = page->gdiFormat;
  const LONG width = std::max<LONG>(0, LONG(f[kWidth]) - f[kLeft] - f[kRight]);
  const ULONG blackStride = blackBits / 8, colourStride = colourBits / 8;
  // A row holds what its stride holds after its header, never more.
  const ULONG blackLength = blackBits < 32 ? 0 : std::min<ULONG>(ULONG(2 * width), blackStride - 4);
  const ULONG colourLength = colourBits < 16 ? 0 : std::min<ULONG>(ULONG(width), colourStride - 2);
  const ULONG count = blackRows ? blackRows : rows / 2;
  const bool noColour = !cyan && !magenta && !yellow;
  std::vector<BYTE> zeros(colourLength, 0);
  BYTE* planes[3] = {cyan, magenta, yellow};
  for (ULONG i = 0; i < count; ++i) {
    BYTE* k0 = black + 4 + size_t(i) * 2 * blackStride;
    BYTE* slots[5] = {k0, noColour ? k0 + blackStride : k0};
    for (int p = 0; p < 3; ++p) slots[2 + p] = planes[p] ? planes[p] + 2 + size_t(i) * colourStride : zeros.data();
    int last = 4;
    if (LONG r = t.encapsulator->BeginRasterRow(5, 2, &last, 2); r < 0) return r;
    for (int s = 0; s < 5; ++s)
      if (LONG r = t.encapsulator->SendPlaneRow(slots[s], s < 2 ? blackLength : colourLength, 1, s); r < 0) return r;
    if (LONG r = YieldAfter(t, i); r < 0) return r;
  }
  return 0;
}
