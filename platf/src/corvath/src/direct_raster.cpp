/*
 * Sends one band of scanlines to the encapsulator, row by row, without a halftoning step.
 * SelectDirectPath picks the path, and the matching Send function walks the band's cursor. For
 * each row it measures the ink, opens the row with BeginRasterRow and passes the planes with
 * SendPlaneRow. A blank row is still opened, with a last slot of -1, so the row count stays right
 * on paper. Which byte value means blank differs by path: 0xFF in some sources, zero in others.
 * Negative results end the band at once and go back to the caller.
 */
#include "direct_raster.h"

#include <algorithm>
#include <vector>

#include "bitmapobj.h"
#include "csbytes.h"
#include "encapsulator.h"
#include "kfilter.h"
#include "page_data.h"
#include "page_values.h"
#include "qz_wrappers.h"

namespace {

constexpr int kYieldEvery = 20;
constexpr int kBlankRow = -1;

bool Blank(int last) { return last < 0; }

// PqxYield after every twentieth row.
LONG YieldAfter(const DirectRasterTarget& t, ULONG row) {
  // With a period of 20 this is true for rows 19, 39, 59 and so on, so row 0 never yields.
  if (row % kYieldEvery != kYieldEvery - 1) return 0;
  const int y = PqxYield(t.dc, 0, 0);
  return y < 0 ? y : 0;
}

// The band's cursor on its first row; its row bytes and line count.
LONG Start(BITMAP_OBJ* band, ULONG* rowBytes, ULONG* lines) {
  // The outputs are written only once a header is known to exist, so callers start them at 0.
  if (band == nullptr || band->Header() == nullptr) return BITMAP_NO_HEADER;
  *rowBytes = band->Header()->widthBytes;
  *lines = band->Header()->height;
  // Bands arrive with their cursor anywhere, so it is rewound here. Positive results are flattened
  // to 0, which leaves callers a plain test for negative.
  const LONG r = band->GotoScan(0);
  return r < 0 ? r : 0;
}

LONG Advance(BITMAP_OBJ* band) {
  const LONG r = band->NextScan();
  return r < 0 ? r : 0;
}

}  // namespace

// On a refusal *path is left as it was, so the result must be checked before it is used. With c at
// 0 only k of 1 or 2 is accepted; with c at 2 a k of 0 means there is no black and one plane is
// enough.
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

// The two depths have opposite polarity: at depth 2 a blank row is all zeros, at depth 1 it is all
// 0xFF. Depth 1 rows are flipped in place before sending, so the band's contents are changed
// afterwards.
LONG SendBlackOnlyBand(const DirectRasterTarget& t, BITMAP_OBJ* band, int depth) {
  if (depth != 1 && depth != 2) return kDirectBadDepth;
  ULONG bytes = 0, lines = 0;
  if (LONG r = Start(band, &bytes, &lines); r < 0) return r;
  for (ULONG row = 0; row < lines; ++row) {
    BYTE* data = band->GetScanlinePtr(0);
    if (data == nullptr) return BITMAP_NO_HEADER;
    const ULONG length = depth == 2 ? CSIsAllZeros(data, bytes) : CSIsAllFFs(data, bytes);
    int last = length ? 0 : kBlankRow;
    // last goes in by pointer and is read again below, so the encapsulator's answer decides
    // whether the plane follows.
    if (LONG r = t.encapsulator->BeginRasterRow(1, 1, &last, t.rowFlags); r < 0) return r;
    if (last == 0) {
      // The flip must come after length is measured, because the 0xFF test applies to the
      // unflipped row.
      if (depth == 1) CSFlipMemory(data, data, bytes);
      if (LONG r = t.encapsulator->SendPlaneRow(data, bytes, length, 0); r < 0) return r;
    }
    // The cursor moves only while another row remains, so the end of the band is not met as a
    // result.
    if (row + 1 < lines)
      if (LONG r = Advance(band); r < 0) return r;
    if (LONG r = YieldAfter(t, row); r < 0) return r;
  }
  return 0;
}

// Blank is all 0xFF here and the bytes go out unflipped, unlike depth 1 in SendBlackOnlyBand.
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

// Two black rows go with each colour row: colour row 0 takes black rows 0 and 1, colour row 1
// takes 2 and 3. The colour band sets the number of rows sent. Slots 0 and 1 are black, slot 2 is
// colour.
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
    // A missing black row becomes zeros, which is blank for black, so an odd last black row still
    // makes a full pair.
    for (int s = 0; s < 2; ++s)
      if (slots[s] == nullptr) slots[s] = zeros.data();
    const ULONG bytes[3] = {blackBytes, blackBytes, colourBytes};
    const ULONG length[3] = {CSIsAllZeros(slots[0], blackBytes), CSIsAllZeros(slots[1], blackBytes),
                             CSIsAllFFs(slots[2], colourBytes)};
    // Ink in one slot is enough to send all three, since the row is opened with last slot 2.
    int last = (length[0] || length[1] || length[2]) ? 2 : kBlankRow;
    if (LONG r = t.encapsulator->BeginRasterRow(3, 2, &last, t.rowFlags); r < 0) return r;
    if (!Blank(last))
      for (int s = 0; s < 3; ++s)
        if (LONG r = t.encapsulator->SendPlaneRow(slots[s], bytes[s], length[s], s); r < 0) return r;
    // Once the black band ends its cursor is no longer used, and later rows take the zeros for
    // both black slots.
    for (int step = 0; step < 2 && blackLeft; ++step)
      if (blackBand->NextScan() == BITMAP_END_OF_BITMAP) blackLeft = false;
    if (row + 1 < lines)
      if (LONG r = Advance(colourBand); r < 0) return r;
    if (LONG r = YieldAfter(t, row); r < 0) return r;
  }
  return 0;
}

namespace {

LONG SendColourOnly(const DirectRasterTarget& t, BITMAP_OBJ* band, ULONG bytes, ULONG lines) {
  // Bytes that hold pixels, rounded up: 100 pixels at 1 bit give 107 / 8 = 13. The blank test
  // stops there so that row padding is not taken for ink, while the flip and the send cover the
  // whole row.
  const ULONG pixelBytes = (ULONG(band->Header()->bitsPerPixel) * band->Header()->width + 7) / 8;
  for (ULONG row = 0; row < lines; ++row) {
    BYTE* planes[3];
    ULONG length[3];
    bool ink = false;
    for (int p = 0; p < 3; ++p) {
      planes[p] = band->GetScanlinePtr(USHORT(p));
      if (planes[p] == nullptr) return BITMAP_NO_HEADER;
      length[p] = CSIsAllFFs(planes[p], pixelBytes);
      ink = ink || length[p];
    }
    int last = ink ? 2 : kBlankRow;
    if (LONG r = t.encapsulator->BeginRasterRow(3, 0, &last, t.rowFlags); r < 0) return r;
    for (int s = 0; s <= last && s < 3; ++s) {
      // Ink was measured on the unflipped row, where 0xFF is blank; flipping earlier would turn
      // blank planes into full ones.
      CSFlipMemory(planes[s], planes[s], bytes);
      if (LONG r = t.encapsulator->SendPlaneRow(planes[s], bytes, length[s], s); r < 0) return r;
    }
    if (row + 1 < lines)
      if (LONG r = Advance(band); r < 0) return r;
    if (int y = PqxYield(t.dc, 0, 0); y < 0) return y;
  }
  return 0;
}

BYTE* RowOf(BITMAP_OBJ* b, int which) {
  if (b == nullptr) return nullptr;
  return which == 0 ? b->GetScanlinePtr(0) : b->GetNextScanlinePtr(0);
}

}  // namespace

// Builds rows of n black slots followed by three colour slots, all with 1 for ink by the time they
// are sent. Black comes from the bitmap, with the black band's ink ORed in. With neither a black
// band nor a black depth the job goes to SendColourOnly.
LONG SendOneBitColourBand(const DirectRasterTarget& t, const OneBitColourBand& in) {
  ULONG colourBytes = 0, lines = 0;
  if (LONG r = Start(in.colourBand, &colourBytes, &lines); r < 0) return r;
  if (in.colourBand->Header()->planes < 3) return BITMAP_NO_HEADER;
  if (in.blackBand == nullptr && in.blackDepth == 0) return SendColourOnly(t, in.colourBand, colourBytes, lines);

  // With two black rows the slots are 0 and 1 for black and 2 to 4 for colour; with one, colour
  // starts at slot 1.
  const int n = in.blackRows >= 2 ? 2 : 1;
  ULONG blackBytes = colourBytes;
  if (in.blackBand && in.blackBand->Header())
    blackBytes = in.blackBand->Header()->widthBytes;
  else if (in.blackBitmap && in.blackBitmap->Header())
    blackBytes = in.blackBitmap->Header()->widthBytes;
  if (in.blackBand && in.blackBand->GotoScan(0) < 0) return BITMAP_NO_HEADER;
  if (in.blackBitmap && in.blackBitmap->GotoScan(0) < 0) return BITMAP_NO_HEADER;
  const bool carry = in.carryRows != nullptr;
  // Black slots for rows the black bitmap does not have.
  std::vector<BYTE> scratch(size_t(blackBytes) * 2, 0);
  const int slotCount = n + 3;
  RasterRow rows[5];
  QZRaster raster{nullptr, rows, uint16_t(slotCount), 4, 0, 0};

  for (ULONG row = 0; row < lines; ++row) {
    BYTE* slots[5];
    ULONG bytes[5];
    const BYTE* bandRows[2] = {};
    for (int j = 0; j < n; ++j) {
      slots[j] = RowOf(in.blackBitmap, j);
      if (slots[j] == nullptr) {
        slots[j] = scratch.data() + size_t(j) * blackBytes;
        // Cleared for every row, because merging and filtering write into the slots and old ink
        // would otherwise carry over.
        std::fill_n(slots[j], blackBytes, 0);
      }
      bytes[j] = blackBytes;
      // Carried rows stand before the band's own: row 0 takes carryRows, and row 1 starts at the
      // band's first row.
      bandRows[j] = (carry && row == 0) ? in.carryRows + size_t(j) * blackBytes : RowOf(in.blackBand, j);
    }
    for (int p = 0; p < 3; ++p) {
      slots[n + p] = in.colourBand->GetScanlinePtr(USHORT(p));
      if (slots[n + p] == nullptr) return BITMAP_NO_HEADER;
      bytes[n + p] = colourBytes;
      CSFlipMemory(slots[n + p], slots[n + p], colourBytes);
    }
    // The black band has 0 for ink.
    auto mergeBand = [&] {
      // A band byte of 0xF0 inverts to 0x0F and sets the low four bits. OR keeps the ink already
      // in the slot.
      for (int j = 0; j < n; ++j)
        if (bandRows[j])
          for (ULONG i = 0; i < blackBytes; ++i) slots[j][i] |= BYTE(~bandRows[j][i]);
    };

    bool send = true;
    if (in.filter == nullptr) {
      mergeBand();
    } else {
      if (in.mergeBeforeFilter) mergeBand();
      // The raster is both input and output of the filter, so rows and slot count are set afresh
      // each time.
      for (int s = 0; s < slotCount; ++s) rows[s] = RasterRow{slots[s], uint16_t(bytes[s]), 0, uint16_t(bytes[s]), 0};
      raster.slotCount = uint16_t(slotCount);
      if (in.filterHolds) *in.filterHolds = 1;
      const LONG r = KFProcessRaster(in.filter, &raster, &raster, in.renderer);
      if (r < 0) return r;
      // Only a result of 1 releases a row. On 0 nothing is sent, yet the sources still move on.
      send = r == 1;
      if (send && carry) mergeBand();
    }
    if (send) {
      ULONG length[5];
      bool ink = false;
      for (int s = 0; s < slotCount; ++s) {
        length[s] = CSIsAllZeros(slots[s], bytes[s]);
        ink = ink || length[s];
      }
      int last = ink ? slotCount - 1 : kBlankRow;
      if (LONG r = t.encapsulator->BeginRasterRow(slotCount, n, &last, t.rowFlags); r < 0) return r;
      for (int s = 0; s <= last && s < slotCount; ++s)
        if (LONG r = t.encapsulator->SendPlaneRow(slots[s], bytes[s], length[s], s); r < 0) return r;
    }

    for (int j = 0; j < n; ++j) {
      if (in.blackBitmap) in.blackBitmap->NextScan();
      // The band stays put after a carried row 0, since none of its own rows were used.
      if (in.blackBand && !(carry && row == 0)) in.blackBand->NextScan();
    }
    if (int y = PqxYield(t.dc, 0, 0); y < 0) return y;
    if (row + 1 < lines)
      if (LONG r = Advance(in.colourBand); r < 0) return r;
  }
  return 0;
}

// Sends rows straight from memory, always as five slots: two black, then cyan, magenta and yellow.
// Each source row begins with a header, 4 bytes for black and 2 for colour, which is skipped.
LONG SendRawRaster(const DirectRasterTarget& t, const PUBLICPAGEDATA* page, BYTE* black, BYTE* cyan, BYTE* magenta,
                   BYTE* yellow, ULONG blackBits, ULONG rows, ULONG colourBits, ULONG blackRows) {
  if (page == nullptr || black == nullptr) return -4;
  const uint16_t* f = page->gdiFormat;
  const LONG width = std::max<LONG>(0, PrintableWidth(f));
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
    // Without colour the second slot is the next black row; with colour both slots take the same
    // row. At stride 400 and i = 1 the offsets are 804 and 1204.
    BYTE* slots[5] = {k0, noColour ? k0 + blackStride : k0};
    for (int p = 0; p < 3; ++p) slots[2 + p] = planes[p] ? planes[p] + 2 + size_t(i) * colourStride : zeros.data();
    int last = 4;
    if (LONG r = t.encapsulator->BeginRasterRow(5, 2, &last, 2); r < 0) return r;
    // The ink length is a constant 1, so no slot is reported as blank, the zero-filled ones
    // included.
    for (int s = 0; s < 5; ++s)
      if (LONG r = t.encapsulator->SendPlaneRow(slots[s], s < 2 ? blackLength : colourLength, 1, s); r < 0) return r;
    if (LONG r = YieldAfter(t, i); r < 0) return r;
  }
  return 0;
}
