// Realised pens and brushes, their engine realisations and the cache of
// deleted objects.
#include "ddi_goobjects.h"

#include <cstring>
#include <new>

#include <nt/memory.h>

#include <csbytes.h>
#include <page_data.h>
#include <planerow.h>
#include <qzbitmap.h>
#include <vp_list.h>

#include "ddi_context.h"
#include "ddi_bandengine.h"
#include "ddi_dibcache.h"
#include "ddi_driverwords.h"
#include "ddi_page.h"
#include "ddi_prescan.h"
#include "ddi_results.h"
#include "object_mode.h"

namespace {

// Turns logical pens and brushes into realised objects and makes their engine versions on demand.
// RealizeObject is the entry: a positive style creates an object, from GOCACHE if a match is kept
// there, and a negative style hands it to that cache or frees what it holds. CreateRBPen and
// CreateRBBrush fill one slot per plane index and render mode on first use. BrushCheckPage and
// PenCheckPage empty these slots when the page number changes, so they must run before the slots
// are used on a new page.
constexpr uint32_t kNearBlack = 0x010000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kCachedBrushes = 50;
constexpr int kCachedPens = 10;

bool Collecting(DeviceContext* dc) {
  DRIVERDATA* dd = DriverDataOf(dc);
  return dd && dd->paletteCollection;
}

// Without a current page the number is 0, and objects made then are refreshed on any page with
// another number.
int16_t PageNumber(DeviceContext* dc) {
  DDIPage* page = DdiCurrentPage(dc);
  return page ? page->pageNumber : 0;
}

bool IsBlack(uint32_t c) { return (c & 0xFFFFFF) == 0; }
// Black becomes 0x010000, whatever its top byte; other colours pass unchanged.
uint32_t NotBlack(uint32_t c) { return IsBlack(c) ? kNearBlack : c; }

// The pattern header is not compared. SameRealisedBrush compares pixels itself, and the object
// cache refuses pattern brushes.
bool SameLogicalBrush(const LOGBRUSH16& a, const LOGBRUSH16& b) {
  return a.style == b.style && a.color == b.color && a.hatch == b.hatch && a.background == b.background;
}

bool Is(const _tagQZBITMAP* b, int planes, int bits) { return b->planes == planes && b->bitsPerPixel == bits; }

uint8_t* Row(const _tagQZBITMAP* b, uint32_t line, uint32_t plane) {
  return static_cast<uint8_t*>(b->bits) + (size_t(line) * b->planes + plane) * b->widthBytes;
}

uint32_t PixelColour(const _tagQZBITMAP* b, uint32_t line, uint32_t x) {
  return uint32_t(Row(b, line, 0)[x]) | uint32_t(Row(b, line, 1)[x]) << 8 | uint32_t(Row(b, line, 2)[x]) << 16;
}

// Every pixel of a 3-plane 8-bit pattern.
template <typename F>
void ForEachPixel(const _tagQZBITMAP* b, F&& f) {
  for (uint32_t y = 0; y < b->height; ++y)
    for (uint32_t x = 0; x < b->width; ++x) f(y, x);
}

uint32_t BitsSize(const _tagQZBITMAP* b) { return uint32_t(b->widthBytes) * b->planes * b->height; }

bool Accepted(const _tagQZBITMAP* b) {
  if (!(Is(b, 1, 1) || Is(b, 3, 1) || Is(b, 3, 8) || Is(b, 1, 8)) || !b->bits) return false;
  // The row must hold the full width, so 10 pixels at 1 bit need 2 bytes, and the whole bit area
  // must be readable.
  return b->widthBytes >= (uint32_t(b->width) * b->bitsPerPixel + 7) / 8 && CSIsValidReadPtr(b->bits, BitsSize(b));
}

// A header and its bits in one block of the general pool, zero-filled.
_tagQZBITMAP* NewPattern(DeviceContext* dc, uint16_t width, uint16_t height, uint16_t widthBytes, uint8_t planes,
                         uint8_t bits) {
  // Rows are rounded up to an even length, 5 bytes becoming 6. The bits follow the header in the
  // same block, so freeing the header frees both.
  uint32_t rowBytes = (uint32_t(widthBytes) + 1) & ~1u;
  uint32_t size = uint32_t(sizeof(_tagQZBITMAP)) + rowBytes * planes * height;
  auto* block = static_cast<unsigned char*>(DdiGeneralAlloc(dc, size, nullptr));
  if (!block) return nullptr;
  auto* header = reinterpret_cast<_tagQZBITMAP*>(block);
  header->width = width;
  header->height = height;
  header->widthBytes = uint16_t(rowBytes);
  header->planes = planes;
  header->bitsPerPixel = bits;
  header->bits = block + sizeof(_tagQZBITMAP);
  header->planeBytes = uint32_t(height) * rowBytes;
  return header;
}

_tagQZBITMAP* CopyPattern(DeviceContext* dc, const _tagQZBITMAP* source) {
  _tagQZBITMAP* copy =
      NewPattern(dc, source->width, source->height, source->widthBytes, source->planes, source->bitsPerPixel);
  if (!copy) return nullptr;
  // Copied row by row, because the rows of the copy can be longer than those of the source.
  for (uint32_t line = 0; line < source->height; ++line)
    for (uint32_t p = 0; p < source->planes; ++p) std::memcpy(Row(copy, line, p), Row(source, line, p), source->widthBytes);
  return copy;
}

void FreePattern(DeviceContext* dc, const void* header) {
  DdiGeneralFree(dc, const_cast<void*>(header));
}

const _tagQZBITMAP* PatternOf(const GOPBRUSH* b) {
  return b->logical.style == kBrushPattern ? static_cast<const _tagQZBITMAP*>(b->logical.patternHeader) : nullptr;
}

// The pattern of a logical brush: its header address when readable, else
// the hatch word as a global handle (locked; the handle goes out).
const _tagQZBITMAP* GetLogBrushBitmap(const LOGBRUSH16* brush, HGLOBAL* locked) {
  *locked = nullptr;
  const auto* header = static_cast<const _tagQZBITMAP*>(brush->patternHeader);
  if (header && CSIsValidReadPtr(header, sizeof(_tagQZBITMAP)) && Accepted(header)) return header;
  if (!brush->hatch) return nullptr;
  HGLOBAL handle = reinterpret_cast<HGLOBAL>(uintptr_t(brush->hatch));
  const auto* held = static_cast<const _tagQZBITMAP*>(GlobalLock(handle));
  if (!held) return nullptr;
  *locked = handle;
  // The handle has been given out by now even if the pattern is rejected, so the caller must
  // unlock it when the answer is null too.
  return CSIsValidReadPtr(held, sizeof(_tagQZBITMAP)) && Accepted(held) ? held : nullptr;
}

// Enters the brush's colours in the palette again when a brush moves to a new page. One-bit
// patterns carry no colours of their own and add nothing.
void EnterBrushColours(DeviceContext* dc, const GOPBRUSH* b) {
  if (!Collecting(dc)) return;
  if (const _tagQZBITMAP* p = PatternOf(b)) {
    if (Is(p, 3, 8)) ForEachPixel(p, [&](uint32_t y, uint32_t x) { GetPaletteIndex(dc, PixelColour(p, y, x)); });
    return;
  }
  if (b->logical.style == kBrushSolid || b->logical.style == kBrushHatched) {
    GetPaletteIndex(dc, b->logical.color);
    GetPaletteIndex(dc, b->logical.background);
  }
}

// Releases the engine objects in a table. The engine gets the negative style first, while the
// block still exists; then the memory is freed and the slot cleared, so a later use realises it
// anew.
void ReleaseEntries(DeviceContext* dc, void* (&table)[kPlaneIndices][kRenderModes], int16_t style) {
  for (auto& plane : table) {
    for (void*& entry : plane) {
      if (!entry) continue;
      EngRBRealizeObject(dc, nullptr, style, entry, entry);
      DdiGeneralFree(dc, entry);
      entry = nullptr;
    }
  }
}

void HDeletePen(DeviceContext* dc, GOPPEN* pen) { ReleaseEntries(dc, pen->realised, -kObjPen); }

void HDeleteBrushBitmap(DeviceContext* dc, GOPBRUSH* brush) {
  // Only a pattern brush owns the block behind its header.
  if (brush->logical.style != kBrushPattern) return;
  FreePattern(dc, brush->logical.patternHeader);
  brush->logical.patternHeader = nullptr;
}

// keepPattern is set when the brush lives on and only its engine objects are out of date.
void HDeleteRBBrushes(DeviceContext* dc, GOPBRUSH* brush, bool keepPattern) {
  ReleaseEntries(dc, brush->realised, -kObjBrush);
  if (!keepPattern) HDeleteBrushBitmap(dc, brush);
}

void HCreatePen(DeviceContext* dc, GOPPEN* pen, const LOGPEN16& logical) {
  pen->pageNumber = PageNumber(dc);
  pen->logical = logical;
  // An inside-frame pen of width 0 or 1 becomes style 0. A negative width overrides that below and
  // gives a null pen of width 0.
  if (pen->logical.style == kPenInsideFrame && pen->logical.widthX <= 1) pen->logical.style = 0;
  if (pen->logical.widthX < 0) {
    pen->logical.style = kPenNull;
    pen->logical.widthX = 0;
  }
  // The caller's memory may hold anything; slots left uncleared would later be released as if they
  // were engine objects.
  std::memset(pen->realised, 0, sizeof pen->realised);
}

// 0, or -1601 for a pattern the engine cannot take, or a pool failure.
LONG HCopyABrush(DeviceContext* dc, const LOGBRUSH16& logical, const _tagQZBITMAP* pattern, GOPBRUSH* brush) {
  brush->logical = logical;
  if (logical.style != kBrushPattern) return 0;
  // Cleared before the checks, so a failure does not leave the brush pointing at the caller's
  // pattern.
  brush->logical.patternHeader = nullptr;
  if (!pattern || !(Is(pattern, 1, 1) || Is(pattern, 3, 8))) return kDdiUnsupportedPattern;
  _tagQZBITMAP* copy = CopyPattern(dc, pattern);
  if (!copy) return kDdiNoMemory;
  brush->logical.patternHeader = copy;
  return 0;
}

LONG HCreateBrush(DeviceContext* dc, const LOGBRUSH16& logical, const _tagQZBITMAP* pattern, GOPBRUSH* brush) {
  LONG r = HCopyABrush(dc, logical, pattern, brush);
  // Page number and slots are set even after a failed pattern copy, so the object can still be
  // released.
  brush->pageNumber = PageNumber(dc);
  std::memset(brush->realised, 0, sizeof brush->realised);
  return r;
}

GOCACHE* Cache(DeviceContext* dc) {
  DRIVERDATA* dd = DriverDataOf(dc);
  if (!dd) return nullptr;
  // Made on first use. Without driver data or memory the result is null, and callers then work
  // without a cache.
  if (!dd->goCache) dd->goCache = new (std::nothrow) GOCACHE(dc, kCachedBrushes, kCachedPens);
  return static_cast<GOCACHE*>(dd->goCache);
}

uint32_t RealizePen(DeviceContext* dc, const LOGPEN16* logical, GOPPEN* out) {
  GOCACHE* cache = Cache(dc);
  // A cached pen comes back with its classes, page number and engine objects. If it dates from
  // another page, PenCheckPage discards those objects later.
  if (cache && cache->UnCachePen(out, logical)) return kRealizedObjectSize;
  out->classes = GOCLASSES{};
  if (Collecting(dc)) GetPaletteIndex(dc, logical->color);
  ClassifyColour(logical->color, &out->classes);
  HCreatePen(dc, out, *logical);
  return kRealizedObjectSize;
}

uint32_t RealizeBrush(DeviceContext* dc, const LOGBRUSH16* given, GOPBRUSH* out) {
  LOGBRUSH16 logical = *given;
  // The hatch means nothing for these styles; clearing it lets brushes that differ only there
  // match in the cache.
  if (logical.style == kBrushSolid || logical.style == kBrushHollow) logical.hatch = 0;
  // A hatch whose two colours are equal looks solid, so hatch 2 in 0x0000FF on 0x0000FF becomes a
  // solid brush. This is done before the lookup, because the cache holds the simplified form.
  if (logical.style == kBrushHatched &&
      (logical.hatch > 5 || (logical.color & 0xFFFFFF) == (logical.background & 0xFFFFFF))) {
    logical.style = kBrushSolid;
    logical.hatch = 0;
    logical.background = 0;
  }
  GOCACHE* cache = Cache(dc);
  if (cache && cache->UnCacheBrush(out, &logical)) return kBrushRealized;
  out->classes = GOCLASSES{};
  const _tagQZBITMAP* pattern = nullptr;
  _tagQZBITMAP* converted = nullptr;
  HGLOBAL locked = nullptr;
  if (logical.style == kBrushSolid || logical.style == kBrushHatched) {
    if (Collecting(dc)) {
      GetPaletteIndex(dc, logical.color);
      GetPaletteIndex(dc, logical.background);
    }
  } else if (logical.style == kBrushPattern) {
    pattern = GetLogBrushBitmap(&logical, &locked);
    if (!pattern) {
      if (locked) GlobalUnlock(locked);
      return 0;
    }
    // HCopyABrush takes only one-bit patterns and three planes of 8 bits, so the other two
    // accepted formats are converted here.
    if (Is(pattern, 1, 8)) {
      converted = NewPattern(dc, pattern->width, pattern->height, QZBitmapWidthBytes(pattern->width, 1), 1, 1);
      if (converted) Scale8To1DDB(pattern, converted);
      logical.background = kWhite;
    } else if (Is(pattern, 3, 1)) {
      converted = NewPattern(dc, pattern->width, pattern->height, QZBitmapWidthBytes(pattern->width, 8), 3, 8);
      if (converted) Scale3To24DDB(pattern, converted);
    }
    // The pattern still points at the original here, so its format tells whether a conversion was
    // needed and failed.
    if ((Is(pattern, 1, 8) || Is(pattern, 3, 1)) && !converted) {
      if (locked) GlobalUnlock(locked);
      return 0;
    }
    if (converted) pattern = converted;
    if (Is(pattern, 3, 8)) {
      bool collect = Collecting(dc);
      ForEachPixel(pattern, [&](uint32_t y, uint32_t x) {
        uint32_t c = PixelColour(pattern, y, x);
        // The classes add up over the pixels: a pattern with a black and a red one ends as both
        // mono and colour.
        ClassifyColour(c, &out->classes);
        if (collect) GetPaletteIndex(dc, c);
      });
    }
  }
  // The brush gets its own copy of the pattern, so the conversion can be freed and the handle
  // unlocked afterwards, but not before.
  LONG r = HCreateBrush(dc, logical, pattern, out);
  FreePattern(dc, converted);
  if (locked) GlobalUnlock(locked);
  return r == 0 ? kBrushRealized : 0;
}

// The engine's object for a table slot: size query, zero-filled block,
// realisation. Null on failure, with the sticky error set.
void* RealizeInEngine(DeviceContext* dc, void* handle, int16_t style, const void* logical) {
  // The call without an output block asks for the size. A negative answer is kept as the error
  // code, and 0 counts as kDdiFailed.
  int16_t size = EngRBRealizeObject(dc, handle, style, logical, nullptr);
  LONG failure = size < 0 ? size : kDdiFailed;
  void* block = nullptr;
  if (size > 0) {
    block = DdiGeneralAlloc(dc, ULONG(size), &failure);
    if (block) {
      int16_t r = EngRBRealizeObject(dc, handle, style, logical, block);
      if (r < 0) {
        failure = r;
        DdiGeneralFree(dc, block);
        block = nullptr;
      }
    }
  }
  // An earlier sticky error stays; only the first one is recorded.
  if (!block && DdiStickyError(dc) >= 0) DdiSetStickyError(dc, failure);
  return block;
}

// Guards the indices of the realised tables; callers answer null for values outside them.
bool InTable(int planeIndex, int mode) {
  return planeIndex >= 0 && planeIndex < kPlaneIndices && mode >= 0 && mode < kRenderModes;
}

// A pattern copy with each pixel rewritten for the plane.
_tagQZBITMAP* EnginePattern(DeviceContext* dc, const _tagQZBITMAP* p, int planeIndex, int mode) {
  // Works on a copy, since the brush's own pixels are needed again for other planes and modes.
  _tagQZBITMAP* copy = CopyPattern(dc, p);
  if (!copy) return nullptr;
  ForEachPixel(copy, [&](uint32_t y, uint32_t x) {
    if (planeIndex == kPaletteIndex) {
      // All three planes receive the same index, so the engine reads it whichever plane it takes.
      auto index = uint8_t(GetUsedPaletteIndex(dc, NotBlack(PixelColour(copy, y, x))));
      for (uint32_t k = 0; k < 3; ++k) Row(copy, y, k)[x] = index;
    } else if (mode == kModeWhite) {
      for (uint32_t k = 0; k < 3; ++k) Row(copy, y, k)[x] = 255;
    } else if (IsBlack(PixelColour(copy, y, x))) {
      // Setting plane 2 to 1 turns the pixel into 0x010000, the same replacement for black that
      // NotBlack makes.
      Row(copy, y, 2)[x] = 1;
    }
  });
  return copy;
}

}  // namespace

// Sets flags and clears none, so the caller resets them before the first colour. 0x808080 is grey,
// 0x000000 and 0xFFFFFF are mono, and any colour with unequal channels is colour.
void ClassifyColour(uint32_t colour, GOCLASSES* classes) {
  uint8_t r = uint8_t(colour), g = uint8_t(colour >> 8), b = uint8_t(colour >> 16);
  if (r != g || g != b)
    classes->isColour = 1;
  else if (r != 0 && r != 255)
    classes->isGrey = 1;
  else
    classes->isMono = 1;
}

// Values from 128 upwards set a bit, the leftmost pixel in the top bit: pixel 10 goes to byte 1
// with mask 0x20. Bits are only added, so the destination must start zeroed, as NewPattern leaves
// it.
void Scale8To1DDB(const _tagQZBITMAP* source, _tagQZBITMAP* destination) {
  for (uint32_t y = 0; y < source->height && y < destination->height; ++y) {
    const uint8_t* in = Row(source, y, 0);
    uint8_t* out = Row(destination, y, 0);
    for (uint32_t x = 0; x < source->width && x < destination->width; ++x)
      if (in[x] >= 128) out[x / 8] |= uint8_t(0x80 >> (x % 8));
  }
}

// Turns each bit into 255 or 0. Both values are written, so the destination need not be cleared
// first.
void Scale3To24DDB(const _tagQZBITMAP* source, _tagQZBITMAP* destination) {
  for (uint32_t y = 0; y < source->height && y < destination->height; ++y)
    for (uint32_t k = 0; k < 3; ++k) {
      const uint8_t* in = Row(source, y, k);
      uint8_t* out = Row(destination, y, k);
      for (uint32_t x = 0; x < source->width && x < destination->width; ++x)
        out[x] = (in[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
    }
}

uint32_t RealizeObject(DeviceContext* dc, int style, const void* logical, void* out, int) {
  PqxForceLoad();
  DRIVERDATA* dd = DriverDataOf(dc);
  if (dd && !dd->internalRealise) FlushDIBCache(dc);
  GOCACHE* cache = Cache(dc);
  if (style == -kObjPen || style == -kObjBrush) {
    auto* object = static_cast<void*>(out ? out : const_cast<void*>(logical));
    if (!object) return 0;
    if (style == -kObjPen) {
      auto* pen = static_cast<GOPPEN*>(object);
      // When the cache takes the pen, the engine objects go with it, and the caller must not use
      // or release the pen again. The same holds for brushes.
      if (!cache || !cache->CachePen(pen)) HDeletePen(dc, pen);
    } else {
      auto* brush = static_cast<GOPBRUSH*>(object);
      if (!cache || !cache->CacheBrush(brush)) HDeleteRBBrushes(dc, brush, false);
    }
    return kRealizedObjectSize;
  }
  if (style != kObjPen && style != kObjBrush) return 0;
  // A call without an output object asks only for the size, so it is answered before the logical
  // object is checked.
  if (!out) return kRealizedObjectSize;
  if (!logical) return 0;
  if (style == kObjPen) return RealizePen(dc, static_cast<const LOGPEN16*>(logical), static_cast<GOPPEN*>(out));
  return RealizeBrush(dc, static_cast<const LOGBRUSH16*>(logical), static_cast<GOPBRUSH*>(out));
}

void* CreateRBPen(void* handle, DeviceContext* dc, int planeIndex, int mode, GOPPEN* pen) {
  if (!pen || !InTable(planeIndex, mode)) return nullptr;
  // A reference into the pen, so the object made below is kept for the next call with the same
  // plane index and mode.
  void*& slot = pen->realised[planeIndex][mode];
  if (slot) return slot;
  ObjectModeScope scope(dc->pageData, mode);
  LOGPEN16 logical = pen->logical;
  // In the palette plane the colour field carries the palette index instead of a colour. In the
  // other planes it is white for the white mode and never pure black otherwise.
  if (planeIndex == kPaletteIndex)
    logical.color = uint32_t(GetUsedPaletteIndex(dc, NotBlack(logical.color)));
  else
    logical.color = mode == kModeWhite ? kWhite : NotBlack(logical.color);
  slot = RealizeInEngine(dc, handle, kObjPen, &logical);
  return slot;
}

// Gives the engine brush for one plane index and mode, made on first use and owned by the brush.
// Colours are replaced as for pens, in a local logical brush, so the original keeps its own.
void* CreateRBBrush(void* handle, DeviceContext* dc, int planeIndex, int mode, GOPBRUSH* brush) {
  if (!brush || !InTable(planeIndex, mode)) return nullptr;
  void*& slot = brush->realised[planeIndex][mode];
  if (slot) return slot;
  ObjectModeScope scope(dc->pageData, mode);
  LOGBRUSH16 logical = brush->logical;
  const _tagQZBITMAP* pattern = PatternOf(brush);
  _tagQZBITMAP* copy = nullptr;
  bool colourPattern = pattern && Is(pattern, 3, 8);
  if (colourPattern) {
    copy = EnginePattern(dc, pattern, planeIndex, mode);
    if (!copy) {
      if (DdiStickyError(dc) >= 0) DdiSetStickyError(dc, kDdiNoMemory);
      return nullptr;
    }
    logical.patternHeader = copy;
  } else if (planeIndex == kPaletteIndex) {
    logical.color = uint32_t(GetUsedPaletteIndex(dc, NotBlack(logical.color)));
    logical.background = uint32_t(GetUsedPaletteIndex(dc, NotBlack(logical.background)));
  } else if (logical.style == kBrushPattern) {
    // A one-bit pattern becomes solid white in the white mode; in other modes it goes to the
    // engine unchanged.
    if (mode == kModeWhite) logical = LOGBRUSH16{kBrushSolid, kWhite, 0, 0, nullptr};
  } else if (mode == kModeWhite) {
    logical.color = kWhite;
    if (logical.style == kBrushHatched) logical.background = kWhite;
  } else {
    logical.color = NotBlack(logical.color);
    if (logical.style == kBrushHatched) logical.background = NotBlack(logical.background);
  }
  slot = RealizeInEngine(dc, handle, kObjBrush, &logical);
  // The logical brush points at this copy, so it must last until the engine has realised it.
  FreePattern(dc, copy);
  return slot;
}

bool CopyRealisedBrush(DeviceContext* dc, const GOPBRUSH* from, GOPBRUSH* to) {
  *to = *from;
  // The engine objects belong to the original; copied slots would be released twice.
  std::memset(to->realised, 0, sizeof to->realised);
  const _tagQZBITMAP* pattern = PatternOf(from);
  if (!pattern) return true;
  to->logical.patternHeader = CopyPattern(dc, pattern);
  if (to->logical.patternHeader) return true;
  *to = GOPBRUSH{};
  return false;
}

void FreeRealisedBrushCopy(DeviceContext* dc, GOPBRUSH* copy) {
  HDeleteRBBrushes(dc, copy, false);
  *copy = GOPBRUSH{};
}

bool SameRealisedBrush(const GOPBRUSH* a, const GOPBRUSH* b) {
  if (!SameLogicalBrush(a->logical, b->logical)) return false;
  const _tagQZBITMAP* p = PatternOf(a);
  const _tagQZBITMAP* q = PatternOf(b);
  // Two brushes without a pattern are equal here, and a pattern never equals a missing one.
  if (!p || !q) return p == q;
  if (p->width != q->width || p->height != q->height || !Is(q, p->planes, p->bitsPerPixel)) return false;
  // Only the bytes that carry pixels are compared, so padding and differing row lengths do not
  // matter.
  size_t rowBytes = (size_t(p->width) * p->bitsPerPixel + 7) / 8;
  for (uint32_t line = 0; line < p->height; ++line)
    for (uint32_t plane = 0; plane < p->planes; ++plane)
      if (std::memcmp(Row(p, line, plane), Row(q, line, plane), rowBytes) != 0) return false;
  return true;
}

void BrushCheckPage(GOPBRUSH* brush, DeviceContext* dc) {
  int16_t page = PageNumber(dc);
  if (!brush || brush->pageNumber == page) return;
  // The pattern stays because the brush is still in use; its colours are then entered for the new
  // page.
  HDeleteRBBrushes(dc, brush, true);
  brush->pageNumber = page;
  EnterBrushColours(dc, brush);
}

void PenCheckPage(GOPPEN* pen, DeviceContext* dc) {
  int16_t page = PageNumber(dc);
  if (!pen || pen->pageNumber == page) return;
  HDeletePen(dc, pen);
  pen->pageNumber = page;
  if (Collecting(dc)) GetPaletteIndex(dc, pen->logical.color);
}

GOCACHE::GOCACHE(DeviceContext* dc, int maxBrushes, int maxPens)
    : dc_(dc), brushes_(new List()), pens_(new List()), maxBrushes_(maxBrushes), maxPens_(maxPens) {}

// The entries own engine objects, so the cache must be deleted while the engine can still release
// them.
GOCACHE::~GOCACHE() {
  while (auto* brush = static_cast<GOPBRUSH*>(brushes_->GetHead())) {
    HDeleteRBBrushes(dc_, brush, false);
    DdiGeneralFree(dc_, brush);
  }
  while (auto* pen = static_cast<GOPPEN*>(pens_->GetHead())) {
    HDeletePen(dc_, pen);
    DdiGeneralFree(dc_, pen);
  }
  delete brushes_;
  delete pens_;
}

namespace {

template <typename T>
T* CopyIntoPool(DeviceContext* dc, const T* object) {
  void* block = DdiGeneralAlloc(dc, ULONG(sizeof(T)), nullptr);
  // A plain byte copy, engine pointers included, so only one of the two objects may release them.
  if (block) std::memcpy(block, object, sizeof(T));
  return static_cast<T*>(block);
}

bool SamePen(const LOGPEN16& a, const LOGPEN16& b) {
  return a.style == b.style && a.widthX == b.widthX && a.widthY == b.widthY && a.color == b.color;
}

// Takes the first entry that matches out of the list into out.
template <typename T, typename L, typename Same>
int TakeMatch(DeviceContext* dc, List* list, T* out, const L& logical, Same same) {
  for (USHORT i = 0; i < list->Count(); ++i) {
    auto* entry = static_cast<T*>(list->Peek(i));
    if (!entry || !same(entry->logical, logical)) continue;
    list->Get(i);
    std::memcpy(out, entry, sizeof(T));
    // Only the entry's memory is freed; its engine objects now belong to out.
    DdiGeneralFree(dc, entry);
    return 1;
  }
  return 0;
}

// Appends a copy of the object, evicting the oldest entry of a full list.
template <typename T, typename Release>
int Keep(DeviceContext* dc, List* list, int most, const T* object, Release release) {
  // New entries go to the tail, so the head is the oldest. It is evicted before the copy is made
  // and stays lost if the copy then fails.
  if (list->Count() >= most) {
    if (auto* oldest = static_cast<T*>(list->GetHead())) {
      release(oldest);
      DdiGeneralFree(dc, oldest);
    }
  }
  T* copy = CopyIntoPool(dc, object);
  // With 0 the caller still owns the object and has to delete it, as RealizeObject does.
  if (!copy) return 0;
  if (list->AddTail(copy) != 0) {
    DdiGeneralFree(dc, copy);
    return 0;
  }
  return 1;
}

}  // namespace

int GOCACHE::CacheBrush(const GOPBRUSH* brush) {
  // Pattern brushes are refused, because the lookup compares logical fields and not pixels.
  if (!brush || brush->logical.style == kBrushPattern) return 0;
  return Keep(dc_, brushes_, maxBrushes_, brush, [this](GOPBRUSH* b) { HDeleteRBBrushes(dc_, b, false); });
}

int GOCACHE::CachePen(const GOPPEN* pen) {
  if (!pen) return 0;
  return Keep(dc_, pens_, maxPens_, pen, [this](GOPPEN* p) { HDeletePen(dc_, p); });
}

int GOCACHE::UnCacheBrush(GOPBRUSH* out, const LOGBRUSH16* logical) {
  if (!out || !logical || logical->style == kBrushPattern) return 0;
  return TakeMatch(dc_, brushes_, out, *logical, SameLogicalBrush);
}

int GOCACHE::UnCachePen(GOPPEN* out, const LOGPEN16* logical) {
  if (!out || !logical) return 0;
  return TakeMatch(dc_, pens_, out, *logical, SamePen);
}

int GOCACHE::BrushCount() const { return brushes_->Count(); }
int GOCACHE::PenCount() const { return pens_->Count(); }

void DdiDeleteGoCache(DeviceContext* dc) {
  DRIVERDATA* dd = DriverDataOf(dc);
  if (!dd) return;
  delete static_cast<GOCACHE*>(dd->goCache);
  // Cleared so that a later Cache call makes a new one instead of using the deleted object.
  dd->goCache = nullptr;
}
