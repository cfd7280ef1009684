/*
 * Takes a band through halftoning and sends the resulting rows to the encapsulator. Band has SetUp
 * compute the slot layout and allocate its buffer, then configures the engine and starts it.
 * GetRaster hands out a cleared raster over that buffer, and SendRaster passes the filled raster
 * to OutputRow, which merges black, runs the raster filter, orders the slots and sends them. The
 * layout, buffer and row counter live in the HalftonedPath held by the renderer, so SetUp must
 * succeed before a raster can be fetched or sent. FlushFilter drives the same OutputRow with a
 * temporary raster to empty the filter.
 */
#include "halftoned_output.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "bit_tables.h"
#include "bitmapobj.h"
#include "cap_format.h"
#include "csbytes.h"
#include "csmemblk.h"
#include "encapsulator.h"
#include "kfilter.h"
#include "page_data.h"
#include "printmode.h"
#include "qz_wrappers.h"
#include "vp_renderer.h"

namespace {

constexpr int kMaxSourceRows = 4;

// Used for black-only pages, where the slot bits come from the K depth code instead of the plane's
// level count.
uint16_t BlackOnlyBits(int depthCode) {
  if (depthCode == 16 || depthCode == 32) return 2;
  if (depthCode == 128) return 3;
  return 1;
}

// Row bytes of a plane at xRes over a source row of `width` pixels at sourceX.
uint16_t PlaneRowBytes(uint32_t width, uint16_t xRes, uint16_t sourceX) {
  // An unknown resolution counts as one output pixel per source pixel.
  if (sourceX == 0 || xRes == 0) return uint16_t((width + 7) / 8);
  // Rounds up to whole bytes before scaling, so each source byte has room for its multiple: 100
  // pixels from 300 to 600 give 13 * 2 = 26 bytes.
  if (xRes >= sourceX) return uint16_t(((width + 7) / 8) * (xRes / sourceX));
  // Scales the pixels first and rounds after: 100 pixels from 300 to 150 give 50 pixels, which
  // take 7 bytes.
  return uint16_t((width * xRes / sourceX + 7) / 8);
}

// Where the black rows of an output row go: `samples` sample rows of `bits`
// bit rows from slot `first`.
struct BlackSlots {
  int first = 0;
  int bits = 1;
  int samples = 1;
  // The plane has twice the source's horizontal resolution, so each source bit fills two plane
  // bits.
  bool xDouble = false;
  // The plane has half the source's rows, so all source rows of the output row fold into the same
  // slots.
  bool halfY = false;
  // Stays false when the resolutions do not fit together, and MergeBlack then leaves the raster
  // alone.
  bool merges = false;
};

void OrRow(RasterRow& slot, const uint8_t* src, uint32_t srcBytes, bool xDouble) {
  if (slot.data == nullptr) return;
  if (xDouble) {
    const auto& twice = BitDoublingTable();
    // Each source byte fills two slot bytes, so the count is bounded by half the slot. A 60-byte
    // source over a 100-byte slot stops after 50 bytes.
    const uint32_t n = std::min<uint32_t>(srcBytes, slot.length / 2u);
    for (uint32_t i = 0; i < n; ++i) {
      // The high byte of the doubled value goes first, which keeps the pixels in left-to-right
      // order.
      slot.data[2 * i] |= uint8_t(twice[src[i]] >> 8);
      slot.data[2 * i + 1] |= uint8_t(twice[src[i]]);
    }
  } else {
    const uint32_t n = std::min<uint32_t>(srcBytes, slot.length);
    for (uint32_t i = 0; i < n; ++i) slot.data[i] |= src[i];
  }
  // The whole slot now counts as data. A slot the engine left blank has dataLength 0, and
  // OutputRow would take a row of such slots as empty and drop the merged ink.
  slot.firstByte = 0;
  slot.dataLength = slot.length;
}

// ORs n source rows (1 = ink) into the black slots.
void MergeBlack(QZRaster* raster, const BlackSlots& b, const uint8_t* const* rows, int n, uint32_t rowBytes) {
  if (!b.merges || n <= 0) return;
  // Black slots past the raster's own count are dropped, so a short raster is not overrun.
  const int end = std::min<int>(raster->slotCount, b.first + b.bits * b.samples);
  if (b.halfY) {
    for (int s = b.first; s < end; ++s)
      for (int j = 0; j < n; ++j) OrRow(raster->rows[s], rows[j], rowBytes, b.xDouble);
    return;
  }
  // Each source row goes into all bit slots of its own sample row, setting every bit of an inked
  // pixel. With first 0, 2 bits and 2 samples, row 0 fills slots 0 and 1 and row 1 fills slots 2
  // and 3.
  for (int j = 0; j < n && j < b.samples; ++j)
    for (int k = 0; k < b.bits; ++k) {
      const int s = b.first + j * b.bits + k;
      if (s < end) OrRow(raster->rows[s], rows[j], rowBytes, b.xDouble);
    }
}

}  // namespace

// Three bits are given for exactly 8 levels; counts of 5 to 7 or above 8 get one bit.
uint16_t SlotBitsForLevels(uint16_t levels) {
  if (levels < 3) return 1;
  if (levels < 5) return 2;
  if (levels == 8) return 3;
  return 1;
}

// Gives each plane bits times factor consecutive slots. A one-bit black plane at 600 rows with
// three two-bit colour planes at 300 takes slots 0 and 1 for black, then 2 and 3, 4 and 5, 6 and
// 7. The result starts from an empty layout, but a failure on the slot limit leaves it partly
// filled, so it must not be used after an error.
LONG LayOutSlots(const PlaneDescriptor* planes, int count, const uint16_t* bitsPerPixel, const uint16_t* rowBytes,
                 int16_t blackPlane, int16_t firstColourPlane, SlotLayout* out) {
  *out = SlotLayout{};
  if (count < 0 || count > kRenderPlanes) return kHalftoneLayoutTooLarge;
  out->planeCount = count;
  out->blackPlane = blackPlane;
  out->firstColourPlane = firstColourPlane;
  if (count == 0) return 0;
  out->minXRes = planes[0].xRes;
  out->minYRes = planes[0].yRes;
  for (int i = 1; i < count; ++i) {
    out->minXRes = std::min(out->minXRes, planes[i].xRes);
    out->minYRes = std::min(out->minYRes, planes[i].yRes);
  }
  int slot = 0;
  uint32_t offset = 0;
  for (int i = 0; i < count; ++i) {
    // A plane with more rows than the coarsest one gets two sample rows per output row, whatever
    // the exact ratio.
    const uint16_t factor = planes[i].yRes > out->minYRes ? 2 : 1;
    out->firstSlot[i] = int16_t(slot);
    out->planeBits[i] = bitsPerPixel[i];
    out->planeFactor[i] = factor;
    out->planeRowBytes[i] = rowBytes[i];
    const int n = factor * bitsPerPixel[i];
    // Tested before the loop writes, because slotBytes and slotOffset hold only kMaxRowSlots
    // entries.
    if (slot + n > kMaxRowSlots) return kHalftoneLayoutTooLarge;
    for (int k = 0; k < n; ++k, ++slot) {
      out->slotBytes[slot] = rowBytes[i];
      out->slotOffset[slot] = offset;
      // An odd size is padded by one byte: 13-byte slots start at 0, 14, 28. The padding is not
      // part of slotBytes.
      offset += (rowBytes[i] + 1u) & ~1u;  // every slot starts even
    }
  }
  out->slotCount = slot;
  out->totalBytes = offset;
  return 0;
}

// Needs two passes, because a plane's factor depends on the lowest yRes among all planes in use;
// descriptors with zero levels and resolutions are skipped. Six four-level planes with three at
// double rows need 3 * 4 + 3 * 2 = 18 slots and pass, while a fourth doubled plane makes 20 and
// fails.
LONG CheckPageSlots(const PlaneLayout& layout) {
  int count = 0;
  uint16_t minY = 0;
  for (const PlaneDescriptor& p : layout.planes) {
    if (p.levels == 0 && p.xRes == 0 && p.yRes == 0) continue;
    minY = count == 0 ? p.yRes : std::min(minY, p.yRes);
    ++count;
  }
  int slots = 0;
  for (const PlaneDescriptor& p : layout.planes) {
    if (p.levels == 0 && p.xRes == 0 && p.yRes == 0) continue;
    slots += (p.yRes > minY ? 2 : 1) * SlotBitsForLevels(p.levels);
  }
  return slots > kMaxRowSlots ? kHalftoneLayoutTooLarge : 0;
}

HalftonedPath::~HalftonedPath() { Release(); }

// Clearing buffer makes a second call harmless, and also makes Holds false and GetRaster fail
// until SetUp allocates again.
void HalftonedPath::Release() {
  if (pool && buffer) pool->DeleteBlockPtr(buffer);
  buffer = nullptr;
}

// Returns 1 when the band is ready, 0 when there is nothing to halftone and a negative code on
// failure. Band starts the engine only on a positive result.
LONG HalftonedPath::SetUp(VPRenderer& r) {
  const PrintMode mode = PageMode(*r.page_);
  const QZBITMAP* colour = r.colourBand_ ? r.colourBand_->Header() : nullptr;
  ConfigurePage(*r.page_, colour, r.printerCode_, &r.layout_, &r.config_);
  const TQZPensInUse pens = mode.getPensInUse();
  const int k = mode.getDyeInfoKBitDepth();
  // The black band takes precedence over the black bitmap as the source of black width and height.
  BITMAP_OBJ* bitmap = r.blackBand_ ? r.blackBand_ : r.blackBitmap_.get();
  const QZBITMAP* black = bitmap ? bitmap->Header() : nullptr;
  const uint16_t drawX = mode.U16(capfmt::kModeGdiRes), drawY = mode.U16(capfmt::kModeGdiRes + 2);
  const uint16_t res2X = mode.U16(capfmt::kModeRes2), res2Y = mode.U16(capfmt::kModeRes2 + 2);
  PlaneDescriptor* p = r.layout_.planes;
  uint16_t bits[kRenderPlanes] = {}, bytes[kRenderPlanes] = {};
  int count = 0;
  rowsPerOutput = 1;
  blackSourceX = drawX;
  blackSourceY = drawY;
  if (pens == TQZPensBlack) {
    if (colour == nullptr && black == nullptr) return 0;
    count = 1;
    bits[0] = BlackOnlyBits(k);
    bytes[0] = uint16_t(((black ? black->width : colour->width) + 7u) / 8u);
    // The colour height wins only for grey made with colour; otherwise the black height is used if
    // there is one, and the colour height as the last resort.
    bandHeight = r.greyWithColour_ && colour ? colour->height : black ? black->height : colour->height;
  } else if (colour == nullptr) {
    return 0;
  } else if (pens == TQZPensThree || (pens == TQZPensFour && k == 0)) {
    // Colour planes only, as the graphics-mode record has them.
    count = 3;
    for (int i = 0; i < count; ++i) {
      bits[i] = SlotBitsForLevels(p[i].levels);
      bytes[i] = PlaneRowBytes(colour->width, p[i].xRes, res2X);
    }
    bandHeight = colour->height;
  } else {
    count = pens == TQZPensSix ? 6 : 4;
    // Black may be drawn finer than colour: 600 black rows over 300 colour rows give 2 black
    // source rows per output row.
    rowsPerOutput = res2Y ? std::max(1, drawY / res2Y) : 1;
    // Without a black source its width is derived from the colour band, so 1000 pixels at 300
    // become 2000 at a drawing resolution of 600.
    const uint32_t blackWidth = black ? black->width : uint32_t(colour->width) * (res2X ? drawX / res2X : 1);
    for (int i = 0; i < count; ++i) {
      bits[i] = SlotBitsForLevels(p[i].levels);
      // Plane 0 is measured against the drawing resolution and the other planes against the colour
      // resolution, each matching the width it is given.
      bytes[i] = i == 0 ? PlaneRowBytes(blackWidth, p[0].xRes, drawX) : PlaneRowBytes(colour->width, p[i].xRes, res2X);
    }
    bandHeight = colour->height;
  }
  // OutputRow keeps its row pointers in arrays of kMaxSourceRows, so a larger ratio has to be
  // refused here.
  if (rowsPerOutput > kMaxSourceRows) return kHalftoneLayoutTooLarge;
  const LONG laid =
      LayOutSlots(p, count, bits, bytes, r.layout_.blackPlane, r.layout_.firstColourPlane, &layout);
  if (laid < 0) return laid;
  // The engine has to be configured with the same plane count as the slots laid out for it.
  r.config_.planeCount = uint16_t(count);

  pool = r.pool_;
  Release();
  if (pool == nullptr) return CSBLK_ALLOC_FAILED;
  const LONG got = pool->NewBlockPtrA(layout.totalBytes, CSMemNewBlkZero, &buffer, __FILE__, __LINE__);
  if (got < 0) {
    buffer = nullptr;
    return got;
  }
  const uint32_t blackBytes = black ? black->widthBytes : 0;
  blackRows.assign(size_t(blackBytes) * rowsPerOutput, 0);
  // Row counting restarts with every band, since currentRow indexes lines within the band.
  currentRow = 0;
  return 1;
}

// Creates the path object on first use and keeps it for later bands. A band with nothing to
// halftone returns 0, so callers see it as success.
LONG HalftonedPath::Band(VPRenderer& r) {
  if (!r.halftoned_) r.halftoned_ = std::make_unique<HalftonedPath>();
  HalftonedPath& h = *r.halftoned_;
  if (r.page_ == nullptr || r.engine_ == nullptr) return kEngineNotLoaded;
  const LONG set = h.SetUp(r);
  if (set <= 0) return set;
  LONG res = r.engine_->SetConfiguration(&r.config_, &r);
  if (res < 0) return res;
  return r.engine_->HalfToneBand(h.bandHeight, &r);
}

LONG HalftonedPath::GetRaster(VPRenderer& r, QZRaster** out) {
  if (out == nullptr) return -4;
  HalftonedPath* h = r.halftoned_.get();
  if (h == nullptr || h->buffer == nullptr) return -4;
  // The rows must start at zero because black is ORed into them; leftovers of the previous row
  // would otherwise print again.
  std::memset(h->buffer, 0, h->layout.totalBytes);
  h->raster.planes = r.layout_.planes;
  h->raster.rows = h->slots;
  h->raster.slotCount = uint16_t(h->layout.slotCount);
  h->raster.planeCount = uint16_t(h->layout.planeCount);
  h->raster.minXRes = h->layout.minXRes;
  h->raster.minYRes = h->layout.minYRes;
  // Data lengths start at 0, so slots that nobody fills count as blank in OutputRow.
  for (int s = 0; s < h->layout.slotCount; ++s)
    h->slots[s] = RasterRow{h->buffer + h->layout.slotOffset[s], h->layout.slotBytes[s], 0, 0, 0};
  *out = &h->raster;
  return 0;
}

// Works on the path's own raster and ignores the one passed in, so the slots must be filled
// through the raster from GetRaster.
LONG HalftonedPath::SendRaster(VPRenderer& r, QZRaster*) {
  HalftonedPath* h = r.halftoned_.get();
  if (h == nullptr || h->buffer == nullptr) return -4;
  const SlotLayout& l = h->layout;
  // Without a colour plane the first colour slot is placed past the last slot.
  const int firstColour = l.firstColourPlane >= 0 ? l.firstSlot[l.firstColourPlane] : l.slotCount;
  return h->OutputRow(r, &h->raster, firstColour, -1);
}

// blackSlots < 0: the black plane of the layout; else that many one-bit
// black slots at the black source resolution (the flush's raster).
LONG HalftonedPath::OutputRow(VPRenderer& r, QZRaster* raster, int firstColourSlot, int blackSlots) {
  r.capture_->CapturePostHalftone(raster);
  // n is the number of black source rows this output row consumes, and currentRow advances by it
  // at the end.
  const int n = blackSlots >= 0 ? std::max(1, blackSlots) : (layout.blackPlane >= 0 ? rowsPerOutput : 1);
  BlackSlots b;
  if (blackSlots >= 0) {
    b = BlackSlots{0, 1, blackSlots, false, false, blackSlots > 0};
  } else if (layout.blackPlane >= 0) {
    const PlaneDescriptor& p = r.layout_.planes[layout.blackPlane];
    b.first = layout.firstSlot[layout.blackPlane];
    b.bits = layout.planeBits[layout.blackPlane];
    b.samples = layout.planeFactor[layout.blackPlane];
    // With a 300 source, a 600 plane doubles each bit across. Down the page the reverse is
    // allowed, a 300 plane folding two rows of a 600 source. Both axes must fit, or black is not
    // merged.
    b.xDouble = p.xRes == 2 * blackSourceX;
    const bool sameX = p.xRes == blackSourceX;
    b.halfY = 2 * p.yRes == blackSourceY;
    b.merges = (sameX || b.xDouble) && (p.yRes == blackSourceY || b.halfY);
  }

  // Black band rows (0 = ink), lagging n rows in carry mode.
  const uint8_t* bandRows[kMaxSourceRows] = {};
  bool bandInk = false;
  BITMAP_OBJ* band = r.blackBand_;
  // The line position is remembered because reading black moves it, while InputIndex8 may be
  // walking the same band; it is put back after the merge.
  const USHORT bandLine = band ? band->Line() : 0;
  uint32_t bandBytes = band && band->Header() ? band->Header()->widthBytes : 0;
  if (band && bandBytes) {
    // In carry mode with n = 2, the first output row of a band gives source -2 and reads the rows
    // carried over; the next gives 0 and reads the band's top lines.
    const int source = currentRow - (r.carryMode_ ? n : 0);
    if (blackRows.size() < size_t(bandBytes) * n) blackRows.assign(size_t(bandBytes) * n, 0);
    bool got = true;
    for (int j = 0; j < n; ++j) {
      const uint8_t* row = nullptr;
      if (source < 0) {
        row = r.carryRows_ ? r.carryRows_ + size_t(j) * r.blackRowBytes_ : nullptr;
        // The carried rows may be narrower than the band, so the compare and the merge are limited
        // to the shorter width.
        bandBytes = std::min<uint32_t>(bandBytes, r.blackRowBytes_);
      } else {
        const LONG at = j == 0 ? band->GotoScan(USHORT(source)) : band->NextScan();
        if (at < 0) return at;
        row = at == BITMAP_END_OF_BITMAP ? nullptr : band->GetScanlinePtr(0);
      }
      if (row == nullptr) {
        got = false;
        break;
      }
      bandRows[j] = row;
      // A nonzero result means some byte was not 0xFF, which is ink here.
      if (CSIsAllFFs(row, bandBytes) != 0) bandInk = true;
    }
    // If one of the n rows is missing, none is merged. The inversion writes to blackRows, so the
    // band itself stays unchanged.
    if (got && bandInk) {
      for (int j = 0; j < n; ++j) {
        uint8_t* dst = blackRows.data() + size_t(j) * bandBytes;
        for (uint32_t i = 0; i < bandBytes; ++i) dst[i] = uint8_t(~bandRows[j][i]);
        bandRows[j] = dst;
      }
    } else {
      bandInk = false;
    }
  }

  // Black bitmap rows (1 = ink), at the current output row.
  BITMAP_OBJ* bitmap = r.blackBitmap_.get();
  const USHORT bitmapLine = bitmap ? bitmap->Line() : 0;
  // The bitmap already has ink as 1 and is merged without inversion. It ignores the carry lag and
  // needs a row that is not negative.
  if (bitmap && bitmap->Header() && currentRow >= 0) {
    const uint8_t* rows[kMaxSourceRows] = {};
    bool ink = false, got = true;
    for (int j = 0; j < n; ++j) {
      const LONG at = j == 0 ? bitmap->GotoScan(USHORT(currentRow)) : bitmap->NextScan();
      if (at < 0) return at;
      rows[j] = at == BITMAP_END_OF_BITMAP ? nullptr : bitmap->GetScanlinePtr(0);
      if (rows[j] == nullptr) {
        got = false;
        break;
      }
      if (CSIsAllZeros(rows[j], bitmap->Header()->widthBytes) != 0) ink = true;
    }
    if (got && ink) MergeBlack(raster, b, rows, n, bitmap->Header()->widthBytes);
  }

  LONG result = 0;
  bool held = false;
  if (r.filter_) {
    // Black merged here passes through the filter; otherwise it is ORed below into the row the
    // filter gives back.
    if (r.mergeBeforeFilter_ && bandInk) MergeBlack(raster, b, bandRows, n, bandBytes);
    r.filterHolds_ = 1;
    // A result of 0 means the filter kept the row, so nothing is sent this time. filterHolds_
    // records that a flush may be due.
    held = KFProcessRaster(r.filter_, raster, raster, &r) == 0;
  }
  if (!held) {
    if (!(r.filter_ && r.mergeBeforeFilter_) && bandInk) MergeBlack(raster, b, bandRows, n, bandBytes);
  }
  if (band) band->GotoScan(bandLine);
  if (bitmap) bitmap->GotoScan(bitmapLine);

  if (!held) {
    r.capture_->CapturePreEncapsulate(raster);
    // Only the row records are copied, so reordering leaves the raster's own slot order intact
    // while the data is shared.
    RasterRow order[kMaxRowSlots];
    const int count = std::min<int>(raster->slotCount, kMaxRowSlots);
    std::copy(raster->rows, raster->rows + count, order);
    // Six one-bit planes go out black, cyan, magenta, yellow, then the light dyes.
    if (raster->planeCount == 6 && count == 6) {
      // Slots 0 1 2 3 4 5 go out as 0 1 3 5 2 4; the three swaps depend on being done in this
      // order.
      std::swap(order[2], order[3]);
      std::swap(order[4], order[5]);
      std::swap(order[3], order[4]);
    }
    // If any slot has data, all slots are sent; if none has, last stays -1 and the row is begun
    // with no plane data. BeginRasterRow gets last by address and may change it, hence both bounds
    // in the loop.
    int last = -1;
    for (int s = 0; s < count; ++s)
      if (order[s].dataLength != 0) last = count - 1;
    result = r.encapsulator_->BeginRasterRow(count, firstColourSlot, &last, r.rowFlags_);
    for (int s = 0; result >= 0 && s <= last && s < count; ++s)
      result = r.encapsulator_->SendPlaneRow(order[s].data, order[s].length, order[s].dataLength, s);
    if (result >= 0) result = PqxYield(r.dc_, 0, 0);
  }
  // Advances for held rows too, because their black source lines have been used up.
  currentRow += n;
  return result;
}

bool HalftonedPath::Holds(const VPRenderer& r) { return r.halftoned_ && r.halftoned_->buffer; }

// Empties the filter by sending each row it still yields through OutputRow. The renderer's filter,
// black sources and modes are swapped out for the loop and put back afterwards, so the loop leaves
// by break and not by return.
LONG HalftonedPath::FlushFilter(VPRenderer& r, bool pageEnd) {
  if (r.filter_ == nullptr || r.pool_ == nullptr || r.encapsulator_ == nullptr || !Holds(r)) return 0;
  HalftonedPath& h = *r.halftoned_;
  const int n = h.layout.blackPlane >= 0 ? h.rowsPerOutput : 0;
  const int slots = h.layout.slotCount;

  RasterRow rows[kMaxRowSlots] = {};
  uint32_t total = 0;
  // The first n slots are black rows and the rest one-bit colour rows, each group with its own
  // length.
  for (int s = 0; s < slots; ++s) total += s < n ? r.blackRowBytes_ : r.colourOneBitRowBytes_;
  uint8_t* memory = nullptr;
  LONG result = r.pool_->NewBlockPtrA(std::max<uint32_t>(total, 1), CSMemNewBlkZero, &memory, __FILE__, __LINE__);
  if (result < 0) return result;
  uint32_t offset = 0;
  for (int s = 0; s < slots; ++s) {
    const uint16_t len = uint16_t(s < n ? r.blackRowBytes_ : r.colourOneBitRowBytes_);
    rows[s] = RasterRow{memory + offset, len, 0, len, 0};
    offset += len;
  }
  QZRaster temp{r.layout_.planes, rows, uint16_t(slots), uint16_t(h.layout.planeCount), h.layout.minXRes,
                h.layout.minYRes};

  // With filter_ null, OutputRow sends the flushed rows directly instead of feeding them back into
  // the filter.
  void* filter = std::exchange(r.filter_, nullptr);
  std::unique_ptr<BITMAP_OBJ> bitmap;
  BITMAP_OBJ* band = r.blackBand_;
  const int32_t carry = r.carryMode_, merge = r.mergeBeforeFilter_;
  const int savedRow = h.currentRow, savedPerOutput = h.rowsPerOutput;
  h.rowsPerOutput = std::max(1, n);
  if (pageEnd) {
    BITMAP_OBJ* base = r.blackBand_ ? r.blackBand_ : r.blackBitmap_.get();
    // Points at the last black rows of the band: height 100 with 2 rows per output starts at 98.
    // Carry mode is turned off below so that these lines are read without the lag.
    h.currentRow = base && base->Header() ? int(base->Header()->height) - h.rowsPerOutput : 0;
    r.carryMode_ = r.mergeBeforeFilter_ = 0;
  } else {
    bitmap = std::move(r.blackBitmap_);
    // Black that already went through the filter must not be merged again, so the band is hidden.
    // Otherwise currentRow 0 makes carry mode pick up the carried rows.
    if (r.mergeBeforeFilter_)
      r.blackBand_ = nullptr;
    else
      h.currentRow = 0;
  }
  // The flushed raster has no layout of its own: black slots, then colour.
  const SlotLayout saved = h.layout;
  h.layout = SlotLayout{};
  h.layout.blackPlane = n > 0 ? 0 : -1;
  h.layout.slotCount = slots;
  while (result >= 0) {
    // Lengths are reset before each flush, since the previous round may have changed them.
    for (int s = 0; s < slots; ++s) rows[s].dataLength = rows[s].length, rows[s].firstByte = 0;
    const LONG f = KFFlush(filter, &temp, &r);
    if (f < 0) {
      result = f;
      break;
    }
    // A result of 1 means a row came out and there may be more; other non-negative results end the
    // flush.
    if (f != 1) break;
    const LONG out = h.OutputRow(r, &temp, n, n);
    if (out < 0) {
      result = out;
      break;
    }
  }
  h.layout = saved;
  h.rowsPerOutput = savedPerOutput;
  r.pool_->DeleteBlockPtr(memory);
  if (pageEnd) {
    r.filter_ = static_cast<uint8_t*>(filter);
    r.DropFilter();
    r.carryMode_ = carry;
    r.mergeBeforeFilter_ = merge;
  } else {
    // After a blank band the filter stays in use and the row position returns to where it was,
    // with nothing marked as held any longer.
    r.filter_ = static_cast<uint8_t*>(filter);
    r.blackBitmap_ = std::move(bitmap);
    r.blackBand_ = band;
    h.currentRow = savedRow;
    r.filterHolds_ = 0;
  }
  return result < 0 ? result : 0;
}

LONG HalftonedPath::InputChunky(VPRenderer& r, RasterRow rows[3]) {
  if (rows == nullptr) return -4;
  BITMAP_OBJ* band = r.colourBand_;
  if (band == nullptr || band->Header() == nullptr) return BITMAP_NO_HEADER;
  const uint16_t width = band->Header()->width;
  rows[0] = RasterRow{nullptr, width, 0, width, 1};
  rows[1] = rows[0];
  rows[2] = rows[0];
  // The pointers are taken before NextScan moves on, so they refer to the current line. They point
  // into the band and are not copies.
  for (USHORT p = 0; p < 3; ++p) rows[p].data = band->GetScanlinePtr(p);
  band->NextScan();
  return 0;
}

LONG HalftonedPath::InputIndex8(VPRenderer& r, RasterRow* row) {
  if (row == nullptr) return -4;
  // Without a colour band the black band supplies the index row.
  BITMAP_OBJ* band = r.colourBand_ ? r.colourBand_ : r.blackBand_;
  if (band == nullptr || band->Header() == nullptr) return BITMAP_NO_HEADER;
  const uint16_t width = band->Header()->width;
  *row = RasterRow{band->GetScanlinePtr(0), width, 0, width, 1};
  band->NextScan();
  return 0;
}

ULONG HalftonedPath::IndexColor(const VPRenderer& r, ULONG index) {
  if (r.page_ == nullptr) return 0;
  // Indexes above 255 use the last entry, and the colour moves up one byte: 0x123456 becomes
  // 0x12345600.
  return r.page_->palette[std::min<ULONG>(index, 255)] << 8;
}

LONG VPRenderer::HalftonedBand() { return HalftonedPath::Band(*this); }
