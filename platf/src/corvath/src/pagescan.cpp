/*
 * Records on coarse bitmaps of a page where objects of several kinds lie, and answers which kinds
 * fall under a rectangle and where the next stretch without colour begins and ends. A page object
 * is created first and found again by its handle; registering sets cell bits, and queries read the
 * same maps, so an answer covers just what was registered before it. Registering and querying
 * share one clamp and one cell-range step, whose result is kept in the object, so two calls on one
 * page must not overlap.
 */
#include "pagescan.h"

#include <algorithm>

#include <nt/memory.h>
#include <plat/handles.h>

#include "page_values.h"

namespace {

constexpr int kGrow = 4;
constexpr int32_t kMaxMapBytes = 32767;  // map sizes are kept in 16 bits
constexpr uint16_t kLandscape = 2;


// Built on first use and shared by the functions below. Lookups return shared pointers, so a
// caller still holding one keeps the page object alive after its handle is removed.
plat::HandleTable<PageScanInfo>& Table() {
  static plat::HandleTable<PageScanInfo> table(0x5C000004u, 4, 0x5CFFFFFCu);
  return table;
}

}  // namespace

PageScanInfo::PageScanInfo(const PUBLICPAGEDATA& page) {
  const uint16_t* f = page.gdiFormat;
  // Negative sizes become 0, because std::clamp in Clamp needs an upper bound no lower than 0.
  width_ = std::max(0, PrintableWidth(f));
  height_ = std::max(0, PrintableHeight(f));
  cellShift_ = 3;
  if (!AllocateMaps()) {
    // Cells of 16 units need about a quarter of the memory of 8-unit cells, so this second try can
    // succeed where the first was too large.
    cellShift_ = 4;
    if (!AllocateMaps()) status_ = PSI_NO_MAPS;
  }
}

PageScanInfo::~PageScanInfo() { FreeMaps(); }

bool PageScanInfo::AllocateMaps() {
  const int32_t cell = 1 << cellShift_;
  // One byte spans eight cells, and the extra room keeps the far edge inside. Width 2400 with
  // 8-unit cells gives 2464 / 64 = 38 bytes; x = 2400 is column 300, in byte 37, the last one.
  rowBytes_ = USHORT((width_ + 8 * cell) / (8 * cell));
  rows_ = USHORT((height_ + cell) / cell);
  const int32_t size = MapSize();
  if (size > kMaxMapBytes) return false;
  for (int i = 0; i < kMaps; ++i) {
    // GHND memory arrives zeroed, so a new page has no cell marked; it is also movable, so it
    // stays locked until FreeMaps.
    handles_[i] = GlobalAlloc(GHND, SIZE_T(size));
    maps_[i] = handles_[i] ? static_cast<uint8_t*>(GlobalLock(handles_[i])) : nullptr;
    if (maps_[i] == nullptr) {
      // A partial set is released at once: the maps are all present or all absent, and a retry
      // starts with empty slots.
      FreeMaps();
      return false;
    }
  }
  return true;
}

void PageScanInfo::FreeMaps() {
  for (int i = 0; i < kMaps; ++i) {
    if (handles_[i]) {
      if (maps_[i]) GlobalUnlock(handles_[i]);
      GlobalFree(handles_[i]);
    }
    handles_[i] = nullptr;
    maps_[i] = nullptr;
  }
}

std::shared_ptr<PageScanInfo> PageScanInfo::FromHandle(ULONG handle) { return Table().Get(handle); }

void PageScanInfo::Clamp(PSObject& o, int grow) const {
  auto limit = [](int32_t v, int32_t max) { return int16_t(std::clamp(v, 0, max)); };
  o.left = limit(o.left - grow, width_);
  o.right = limit(o.right + grow, width_);
  o.top = limit(o.top - grow, height_);
  o.bottom = limit(o.bottom + grow, height_);
}

void PageScanInfo::CellRanges(const PSObject& o) {
  // Taking min and max accepts rectangles with swapped edges. Both end cells are included, so even
  // an empty rectangle covers one cell.
  firstColumn_ = USHORT(std::min(o.left, o.right) >> cellShift_);
  lastColumn_ = USHORT(std::max(o.left, o.right) >> cellShift_);
  firstRow_ = USHORT(std::min(o.top, o.bottom) >> cellShift_);
  lastRow_ = USHORT(std::max(o.top, o.bottom) >> cellShift_);
}

// Calls f(byte offset in a map, mask) for every byte the current ranges touch.
template <typename F>
void PageScanInfo::ForEachMaskByte(F&& f) const {
  const int32_t lastRow = std::min<int32_t>(lastRow_, rows_ - 1);
  const int32_t lastColumn = std::min<int32_t>(lastColumn_, rowBytes_ * 8 - 1);
  for (int32_t row = firstRow_; row <= lastRow; ++row) {
    int32_t column = firstColumn_;
    while (column <= lastColumn) {
      const int32_t bit = column & 7;
      const int32_t count = std::min(8 - bit, lastColumn - column + 1);
      // The top bit is the leftmost cell. Columns 3 to 12 give mask 0x1F in the first byte (bit 3,
      // count 5) and 0xF8 in the second (bit 0, count 5).
      const uint8_t mask = uint8_t((0xFFu >> bit) & ~(0xFFu >> (bit + count)));
      f(row * rowBytes_ + (column >> 3), mask);
      column += count;
    }
  }
}

void PageScanInfo::Register(PSObject* object) {
  if (!HasMaps()) return;
  PSObject o = *object;
  // Growing comes before rounding to cells: with 8-unit cells a left edge of 10 becomes 6 and also
  // marks cell 0. The caller gets this grown, clamped rectangle back.
  Clamp(o, kGrow);
  CellRanges(o);
  bool into[kMaps] = {};
  // An object with flag 0 goes to map 1 instead of map 0 when flag 5 is set too; flag 5 still
  // marks its own map in the loop below.
  if (o.flags[0]) into[o.flags[5] ? 1 : 0] = true;
  if (o.flags[1]) into[1] = true;
  if (o.flags[2]) into[2] = true;
  for (int i = 3; i < kMaps; ++i)
    if (o.flags[i]) into[i] = true;
  ForEachMaskByte([&](int32_t at, uint8_t mask) {
    for (int i = 0; i < kMaps; ++i)
      if (into[i]) maps_[i][at] |= mask;
  });
  if (o.flags[1]) colourOnPage_ = 1;
  if (o.flags[1] || o.flags[2]) monochromePage_ = 0;
  *object = o;
}

// The caller's flags are replaced, not added to, and come back 0 without maps. Precision is one
// cell, so an object that merely shares a cell with the rectangle counts.
void PageScanInfo::GetAreaInfo(PSObject* object) {
  PSObject o = *object;
  Clamp(o, 0);
  for (int32_t& flag : o.flags) flag = 0;
  if (HasMaps()) {
    CellRanges(o);
    ForEachMaskByte([&](int32_t at, uint8_t mask) {
      for (int i = 0; i < kMaps; ++i)
        if (maps_[i][at] & mask) o.flags[i] = 1;
    });
  }
  *object = o;
}

// Tests a strip one cell thick across the whole page, upright in landscape. The result covers maps
// 0 to 2 but colourOrGrey just 1 and 2, so a strip with black alone returns true with colourOrGrey
// false.
bool PageScanInfo::RowMarked(int32_t r, bool landscape, bool* colourOrGrey) {
  const int32_t cell = 1 << cellShift_;
  auto to16 = [](int32_t v) { return int16_t(std::min<int32_t>(v, INT16_MAX)); };
  PSObject q{};
  if (landscape) {
    q.left = to16(r);
    q.right = to16(r + cell - 1);
    q.bottom = to16(height_);
  } else {
    q.top = to16(r);
    q.bottom = to16(r + cell - 1);
    q.right = to16(width_);
  }
  GetAreaInfo(&q);
  *colourOrGrey = q.flags[1] || q.flags[2];
  return q.flags[0] || q.flags[1] || q.flags[2];
}

LONG PageScanInfo::GetNextKArea(const PUBLICPAGEDATA* page, USHORT startRow, USHORT* first, USHORT* last) {
  if (page == nullptr || first == nullptr || last == nullptr) return PSI_NULL_ARGUMENT;
  *first = *last = PSI_NO_AREA;
  if (!HasMaps()) return 0;
  const bool landscape = page->orientation == kLandscape;
  const int32_t c = 1 << cellShift_;
  const int32_t L = landscape ? width_ : height_;
  if (startRow > L) return 0;

  // The cell size is a power of two, so this rounds down to a cell edge: start 21 with 8-unit
  // cells scans from 16.
  int32_t r = startRow & ~(c - 1);
  bool colour = false;
  for (;;) {
    // A marked stretch that began above the start (or follows colour) is
    // no area of its own: pass it.
    if (r != 0)
      while (r <= L && RowMarked(r, landscape, &colour)) r += c;
    if (r >= L) return 0;
    while (r < L && !RowMarked(r, landscape, &colour)) r += c;
    // A stretch that opens with colour is no candidate. Stepping on makes r nonzero, so the skip
    // loop above passes the rest of it.
    if (r < L && colour) {
      r += c;
      continue;
    }
    if (r >= L) return 0;
    *first = USHORT(r);
    bool metColour = false;
    while (r < L) {
      const bool marked = RowMarked(r, landscape, &colour);
      if (!marked) *last = USHORT(r);
      if (colour) {
        metColour = true;
        break;
      }
      r += c;
    }
    if (!metColour) {
      *last = USHORT(std::min<int32_t>(r, 0xFFFE));
      return 0;
    }
    // An area ends at the last blank strip before colour: with 8-unit cells, black at 80 and 88,
    // blanks at 96 and 104 and colour at 112 give first 80, last 104. With no blank between, the
    // candidate is dropped and the search goes on.
    if (*last != PSI_NO_AREA) return 0;
    *first = PSI_NO_AREA;
    if (r >= L) return 0;
    r += c;
  }
}

// A page whose maps could not be made still gets a handle, together with its failure status, and
// that handle still has to be destroyed.
LONG PSICreate(DeviceContext* dc, PUBLICPAGEDATA* page, ULONG* handle) {
  if (dc == nullptr || page == nullptr || handle == nullptr) return PSI_NULL_ARGUMENT;
  auto object = std::make_shared<PageScanInfo>(*page);
  const LONG status = object->Status();
  *handle = Table().Add(std::move(object));
  return *handle == 0 ? PSI_NO_MAPS : status;
}

LONG PSIDestroy(DeviceContext* dc, ULONG handle) {
  if (dc == nullptr || handle == 0) return PSI_NULL_ARGUMENT;
  return Table().Remove(handle) ? 0 : PSI_NULL_ARGUMENT;
}

LONG PSIRegisterObject(ULONG handle, PSObject* object, DeviceContext*, PUBLICPAGEDATA* page) {
  auto psi = Table().Get(handle);
  if (!psi || object == nullptr || page == nullptr) return PSI_NULL_ARGUMENT;
  psi->Register(object);
  return 0;
}

LONG PSIGetAreaInfo(ULONG handle, PSObject* object, DeviceContext*, PUBLICPAGEDATA* page) {
  auto psi = Table().Get(handle);
  if (!psi || object == nullptr || page == nullptr) return PSI_NULL_ARGUMENT;
  psi->GetAreaInfo(object);
  return 0;
}

LONG PSIGetNextKArea(ULONG handle, PUBLICPAGEDATA* page, USHORT startRow, USHORT* first, USHORT* last) {
  auto psi = Table().Get(handle);
  if (!psi) return PSI_NULL_ARGUMENT;
  return psi->GetNextKArea(page, startRow, first, last);
}

// An unknown handle gives 0, the same answer as a page without colour.
int32_t PSIIsColorOnPage(ULONG handle) {
  auto psi = Table().Get(handle);
  return psi ? psi->IsColorOnPage() : 0;
}

int32_t PSIIsMonochromePage(ULONG handle) {
  auto psi = Table().Get(handle);
  return psi ? psi->IsMonochromePage() : 0;
}

namespace {

// Cell shift, the two page flags, the six maps.
ULONG SpoolSize(const PageScanInfo& psi) { return ULONG(2 + 4 + 4 + PageScanInfo::kMaps * psi.MapSize()); }

}  // namespace

LONG PSISpoolPSInfo(ULONG handle, void*, int32_t flag, ULONG* size) {
  auto psi = Table().Get(handle);
  if (!psi || flag == 0 || size == nullptr) return PSI_NULL_ARGUMENT;
  *size = SpoolSize(*psi);
  return 0;
}

LONG PSIUnspoolPSInfo(ULONG handle, int32_t flag, PUBLICPAGEDATA*, int32_t, ULONG* size) {
  auto psi = Table().Get(handle);
  if (!psi || flag == 0 || size == nullptr) return PSI_NULL_ARGUMENT;
  *size = SpoolSize(*psi);
  return 0;
}
