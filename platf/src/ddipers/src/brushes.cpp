/*
 * Keeps the brushes a packet stream defines and turns them, on demand, into device objects for
 * drawing. UMRealizeBrush unpacks a brush and appends it to the job's list; ResolveBrushRef later
 * finds it there by position, or builds a solid one in the caller's storage. GetBrush16 and
 * GetPen16 translate the result into a logical brush or pen and have the device realise it in a
 * block from the draw pool. Each object so made goes back through FreeBrush16 or FreePen16.
 */
#include <new>

#include <nt/memory.h>

#include <bitmapobj.h>
#include <cslist.h>
#include <csmemblk.h>

#include "ddi_brush.h"
#include "ddi_context.h"
#include "ddi_device16.h"
#include "ddi_handlers.h"
#include "ddi_incbufptr.h"
#include "ddi_packet_format.h"
#include "ddi_results.h"
#include "ddi_subblocks.h"
#include "ddi_surface.h"

namespace {

// Asks the device twice: with no output buffer it returns the size needed, then it fills a pool
// block of that size. Any failure gives nullptr, with no block left behind.
void* Realize(DeviceContext* dc, int style, const void* logical) {
  if (!JobOf(dc)->device || !DrawPool(dc)) return nullptr;
  uint32_t size = JobOf(dc)->device->RealizeObject(dc, style, logical, nullptr, 0);
  if (size == kRealizeFailed || size == 0) return nullptr;
  unsigned char* object = nullptr;
  if (DrawPool(dc)->NewBlockPtrA(size, 1, &object, __FILE__, __LINE__) != 0) return nullptr;
  // An object that could not be realised is never used nor freed as one.
  if (JobOf(dc)->device->RealizeObject(dc, style, logical, object, 0) == 0) {
    DrawPool(dc)->DeleteBlockPtr(object);
    return nullptr;
  }
  return object;
}

template <typename T>
void Unrealize(DeviceContext* dc, int style, T** object) {
  // The device must release the object before its block goes back to the pool, because it is
  // handed that same memory. Clearing the caller's pointer makes a second call do nothing.
  if (!*object) return;
  if (JobOf(dc)->device) JobOf(dc)->device->RealizeObject(dc, style, *object, *object, 0);
  if (DrawPool(dc)) DrawPool(dc)->DeleteBlockPtr(reinterpret_cast<unsigned char*>(*object));
  *object = nullptr;
}

// One pixel of the pattern's line, or 0 outside the surface.
void FillColourPattern(const OURSURFOBJ* p, BITMAP_OBJ* bitmap) {
  for (USHORT i = 0; i < 8; ++i) {
    if (bitmap->GotoScan(i) != 0) return;
    int32_t line = 7 - i;
    if (line >= p->height) continue;
    const uint8_t* src = p->bits + size_t(line) * p->stride;
    uint8_t* planes[3] = {bitmap->GetScanlinePtr(0), bitmap->GetScanlinePtr(1), bitmap->GetScanlinePtr(2)};
    if (!planes[0] || !planes[1] || !planes[2]) return;
    for (int j = 0; j < 8 && j < p->width; ++j) {
      if (p->format == kBmf8) {
        uint8_t index = src[j];
        if (!p->colorTable || index >= p->colorCount) continue;
        uint32_t c = p->colorTable[index];
        planes[0][j] = uint8_t(c >> 16);
        planes[1][j] = uint8_t(c >> 8);
        planes[2][j] = uint8_t(c);
      } else if (p->format == kBmf24) {
        for (int k = 0; k < 3; ++k) planes[k][j] = src[3 * j + k];
      }
    }
  }
}

}  // namespace

int UMRealizeBrush(DeviceContext* dc) {
  JOBBLOCK* jb = JobOf(dc);
  const uint8_t* h = jb->readCursor;
  LONG r = IncBufPtr(dc, ddi::kRealizeBrushHeader);
  // The length result is tested first, so the header is not read when IncBufPtr fails.
  if (r < 0 || (ddi::Le32(h) & ddi::kIdMask) != ddi::kIdRealizeBrush) {
    DdiReportError(dc, r < 0 ? r : -3);
    return 0;
  }
  uint32_t hatch = ddi::Le32(h + 4);
  OURSURFOBJ* pattern = nullptr;
  OURSURFOBJ* mask = nullptr;
  // Hatch values 0 to 5 need no surface; from 6 up a pattern follows the header. It is unpacked
  // before the mask, so the packet must hold them in that order.
  if (hatch >= 6 && !UnpackSurfObj(dc, &pattern, 1)) return 0;
  if (ddi::Le32(h + 16) == 1 && !UnpackSurfObj(dc, &mask, 1)) {
    FreeSurfObj(pattern);
    return 0;
  }
  auto* brush = static_cast<OURBRUSHOBJ*>(LocalAlloc(LPTR, sizeof(OURBRUSHOBJ)));
  if (!brush || !jb->brushList) {
    if (brush) LocalFree(brush);
    FreeSurfObj(pattern);
    FreeSurfObj(mask);
    DdiReportError(dc, kDdiNoMemory);
    return 0;
  }
  brush->kind = hatch < 6 ? kBrushKindHatched : kBrushKindPattern;
  brush->hatch = hatch;
  brush->foreground = ddi::Le32(h + 8);
  brush->background = ddi::Le32(h + 12);
  brush->pattern = pattern;
  brush->mask = mask;
  // The colour table of a 1-bit pattern overrides the header's two colours.
  if (pattern && pattern->format == kBmf1 && pattern->colorTable) {
    brush->foreground = pattern->colorTable[0];
    if (pattern->colorCount > 1) brush->background = pattern->colorTable[1];
  }
  CSListIterator at(*jb->brushList);
  at.Tail();
  if (jb->brushList->Append(at, brush) != 0) {
    FreeBrushObj(brush);
    DdiReportError(dc, kDdiNoMemory);
    return 0;
  }
  return 1;
}

// For a solid brush the result points into holder, which must outlive its use. An unknown kind
// succeeds with a null brush; only a bad list position fails, such as 3 in a list of three.
bool ResolveBrushRef(DeviceContext* dc, uint32_t kind, uint32_t value, OURBRUSHOBJ* holder, OURBRUSHOBJ** out) {
  *out = nullptr;
  if (kind == ddi::kBrushSolid) {
    *holder = OURBRUSHOBJ{};
    holder->solidColor = value;
    holder->kind = kBrushKindSolid;
    *out = holder;
    return true;
  }
  if (kind != ddi::kBrushRealized) return true;
  CSList* list = JobOf(dc)->brushList;
  if (!list || value >= uint32_t(list->Count())) return false;
  CSListIterator at(*list);
  *out = static_cast<OURBRUSHOBJ*>(list->Peek(at[LONG(value)]));
  return *out != nullptr;
}

void GetBrush16(DeviceContext* dc, OURBRUSHOBJ* brush, GOPBRUSH** out) {
  *out = nullptr;
  if (!brush) return;
  LOGBRUSH16 logical{};
  BITMAP_OBJ* pattern = nullptr;
  if (brush->kind == kBrushKindHatched) {
    logical.style = 2;
    logical.color = brush->foreground;
    logical.hatch = uint16_t(brush->hatch);
    logical.background = brush->background;
  } else if (brush->kind == kBrushKindPattern) {
    pattern = GetNTBrushBitmap(dc, brush);
    if (!pattern) return;
    logical.style = 3;
    logical.patternHeader = pattern->Header();
  } else {
    logical.color = brush->solidColor;
  }
  *out = static_cast<GOPBRUSH*>(Realize(dc, kObjBrush, &logical));
  // The logical brush points at this bitmap's header, so it can go only after Realize has
  // returned.
  delete pattern;
}

void FreeBrush16(DeviceContext* dc, OURBRUSHOBJ*, GOPBRUSH** object) { Unrealize(dc, -kObjBrush, object); }

void GetPen16(DeviceContext* dc, OURBRUSHOBJ* brush, GOPPEN** out) {
  *out = nullptr;
  if (!brush) return;
  LOGPEN16 logical{0, 0, 0, brush->solidColor};
  *out = static_cast<GOPPEN*>(Realize(dc, kObjPen, &logical));
}

void FreePen16(DeviceContext* dc, OURBRUSHOBJ*, GOPPEN** object) { Unrealize(dc, -kObjPen, object); }

// Returns a new 8 by 8 bitmap that the caller must delete, or nullptr.
BITMAP_OBJ* GetNTBrushBitmap(DeviceContext* dc, OURBRUSHOBJ* brush) {
  if (!brush || brush->kind != kBrushKindPattern || !brush->pattern || !brush->pattern->bits) return nullptr;
  OURSURFOBJ* copy = FixSurf(brush->pattern, DrawPool(dc));
  const OURSURFOBJ* p = copy ? copy : brush->pattern;
  LONG err = 0;
  bool oneBit = p->format == kBmf1;
  auto* bitmap = new (std::nothrow) BITMAP_OBJ(DrawPool(dc), 8, 8, oneBit ? 1 : 3, oneBit ? 1 : 8, 0, &err, 0, 1);
  if (bitmap && err != 0) {
    delete bitmap;
    bitmap = nullptr;
  }
  if (bitmap && oneBit) {
    for (USHORT i = 0; i < 8; ++i) {
      if (bitmap->GotoScan(i) != 0) break;
      int32_t line = 7 - i;
      uint8_t* row = bitmap->GetScanlinePtr(0);
      if (row && line < p->height && p->stride > 0) row[0] = p->bits[size_t(line) * p->stride];
    }
  } else if (bitmap) {
    FillColourPattern(p, bitmap);
  }
  // Freed last, since p may point at the copy while rows are read.
  FreeFixSurfCopy(copy, DrawPool(dc));
  return bitmap;
}
