// The page palette: lower colours (those below their complement) take the
// indices 1..127 upward and each complement the mirrored index 255 - i, so
// the palette stays symmetric. The order list keeps the lower indices
// sorted by colour for the binary search; three recent hits short-cut the
// runs of one colour that drawing produces.
#include <cstddef>
#include <cstring>

#include <page_data.h>

#include "ddi_context.h"
#include "ddi_prescan.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
// The highest lower index; its mirror 128 is the lowest upper one.
constexpr int kTopLimit = 127;

// The page record is packed: its palette words are read and written
// through copies.
struct PaletteView {
  DRIVERDATA* dd;
  uint8_t* colours;
  uint32_t At(uint32_t index) const {
    uint32_t c;
    std::memcpy(&c, colours + 4 * index, 4);
    return c;
  }
  void Set(uint32_t index, uint32_t c) const { std::memcpy(colours + 4 * index, &c, 4); }
};

bool View(DeviceContext* dc, PaletteView* out) {
  if (!dc || !JobOf(dc) || !JobOf(dc)->driverData || !dc->pageData) return false;
  out->dd = JobOf(dc)->driverData;
  out->colours = reinterpret_cast<uint8_t*>(dc->pageData) + offsetof(PUBLICPAGEDATA, palette);
  return true;
}

LONG Tagged(uint32_t index) { return LONG(kPaletteTag | index); }

void MakeRecent(DRIVERDATA* dd, uint32_t index) {
  dd->recentLookups[2] = dd->recentLookups[1];
  dd->recentLookups[1] = dd->recentLookups[0];
  dd->recentLookups[0] = index;
}

// The index among the recent ones whose colour is `c`, or -1. The entry
// after the most recent one counts too (a run of new colours is entered in
// order) and then becomes the most recent.
int RecentHit(const PaletteView& v, uint32_t c) {
  for (uint32_t index : v.dd->recentLookups) {
    if (index < 256 && v.At(index) == c) return int(index);
  }
  uint32_t next = v.dd->recentLookups[0] + 1;
  if (next < 256 && v.At(next) == c) {
    MakeRecent(v.dd, next);
    return int(next);
  }
  return -1;
}

int TopOf(const DRIVERDATA* dd) {
  int top = dd->paletteTop;
  return top < 1 ? 1 : (top > kTopLimit ? kTopLimit : top);
}

}  // namespace

LONG GetPaletteIndex(DeviceContext* dc, uint32_t colour) {
  uint32_t c = colour & kWhite;
  if (c == 0) return 0;
  PaletteView v;
  if (c == kWhite || !View(dc, &v)) return LONG(kWhite);
  bool lower = c < kWhite - c;
  uint32_t b = lower ? c : kWhite - c;
  int index = RecentHit(v, b);
  if (index < 0) {
    DRIVERDATA* dd = v.dd;
    int length = TopOf(dd);
    int lo = 0;
    int hi = length;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      uint32_t at = v.At(dd->paletteOrder[mid] & 0xFF);
      if (at == b) {
        lo = mid;
        break;
      }
      if (at < b) lo = mid + 1; else hi = mid;
    }
    if (lo < length && v.At(dd->paletteOrder[lo] & 0xFF) == b) {
      index = dd->paletteOrder[lo] & 0xFF;
    } else {
      if (dd->paletteTaken >= kPaletteFull || length >= kTopLimit) {
        dd->paletteCollection = 0;
        return -1;
      }
      ++dd->paletteTaken;
      index = length + 1;
      v.Set(uint32_t(index), b);
      v.Set(uint32_t(255 - index), kWhite - b);
      for (int k = length; k > lo; --k) dd->paletteOrder[k] = dd->paletteOrder[k - 1];
      dd->paletteOrder[lo] = uint16_t(index);
      dd->paletteTop = int16_t(index);
    }
    MakeRecent(dd, uint32_t(index));
  }
  return Tagged(lower ? uint32_t(index) : uint32_t(255 - index));
}

LONG GetUsedPaletteIndex(DeviceContext* dc, uint32_t colour) {
  uint32_t c = colour & kWhite;
  if (c == 0) return 0;
  if (c == kWhite) return LONG(kWhite);
  PaletteView v;
  if (!View(dc, &v)) return 0;
  int index = RecentHit(v, c);
  if (index >= 0) return Tagged(uint32_t(index));
  for (uint32_t i = 0; i < 128; ++i) {
    for (uint32_t at : {i, 255 - i}) {
      if (v.At(at) == c) {
        MakeRecent(v.dd, at);
        return Tagged(at);
      }
    }
  }
  return 0;
}

void AnalyzeColor(uint32_t colour, int32_t* mono, int32_t* grey, int32_t* colourOut) {
  uint32_t r = colour & 0xFF;
  uint32_t g = (colour >> 8) & 0xFF;
  uint32_t b = (colour >> 16) & 0xFF;
  int32_t* flag = colourOut;
  if (r == g && g == b) flag = (r == 0 || r == 255) ? mono : grey;
  if (flag) *flag = 1;
}
