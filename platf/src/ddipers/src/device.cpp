// The device entry points: the page phase, the sticky error and the
// prescan switch, the simplification of pens and brushes, and the hand-over
// to the prescan or to plane routing.
#include "ddi_device.h"

#include <nt/memory.h>

#include <dc_functions.h>
#include <planerow.h>
#include <qz_wrappers.h>
#include <qzbitmap.h>

#include "ddi_bandengine.h"
#include "ddi_context.h"
#include "ddi_dibcache.h"
#include "ddi_driverwords.h"
#include "ddi_goobjects.h"
#include "ddi_jobstart.h"
#include "ddi_page.h"
#include "ddi_prescan.h"
#include "ddi_results.h"
#include "ddi_routing.h"
#include "ddi_seams.h"
#include "ddi_text.h"

namespace {

// Takes drawing calls for a device context, drops those that need no drawing and passes the rest
// to the prescan functions or to plane routing. Output and StretchDIBitsWin16 both test the
// ignored phase before the sticky error, simplify pen, brush and mode in local copies, yield, and
// then choose by the prescan flag. A negative sticky error makes later drawing calls answer 0.
// Disable takes the job state apart in a fixed order, and DefaultDevice16 puts a virtual interface
// in front of the free functions.
constexpr int kScanLines = 4;
constexpr int kDriverPolyline = 999;
constexpr uint32_t kWhite = 0xFFFFFF;

bool IsPolyline(int style) { return style == kOsPolyline || style == kDriverPolyline; }
// The top byte is masked off, so 0x02FFFFFF counts as white as well.
bool IsWhite(uint32_t c) { return (c & 0xFFFFFF) == kWhite; }
bool IsBlack(uint32_t c) { return (c & 0xFFFFFF) == 0; }

// Before the prescan pass, and for a job without driver data, drawing is
// accepted and ignored.
bool Ignored(DRIVERDATA* dd) { return !dd || dd->pagePhase == 0; }

// A pattern of 3 planes at 8 bits whose first 8 x 8 pixels are each black
// or white.
bool GreyLevelsOnly(const _tagQZBITMAP* p) {
  for (uint32_t y = 0; y < 8 && y < p->height; ++y) {
    for (uint32_t k = 0; k < 3; ++k) {
      const auto* row = static_cast<const uint8_t*>(p->bits) + (size_t(y) * p->planes + k) * p->widthBytes;
      for (uint32_t x = 0; x < 8 && x < p->width; ++x)
        if (row[x] != 0 && row[x] != 255) return false;
    }
  }
  return true;
}

// Tells whether the brush paints in black and white alone. A one-bit pattern or a hatch is judged
// by the text and background colours of the mode, either way round, so without a mode the answer
// is false.
bool BlackAndWhite(const GOPBRUSH* brush, const DRAWMODE* mode) {
  if (!brush) return false;
  const auto* p = static_cast<const _tagQZBITMAP*>(brush->logical.patternHeader);
  bool pattern = brush->logical.style == kBrushPattern && p;
  if ((pattern && p->planes == 1 && p->bitsPerPixel == 1) || brush->logical.style == kBrushHatched) {
    if (!mode) return false;
    return (IsWhite(mode->LTextColor) && IsBlack(mode->LbkColor)) ||
           (IsBlack(mode->LTextColor) && IsWhite(mode->LbkColor));
  }
  return pattern && p->planes == 3 && p->bitsPerPixel == 8 && GreyLevelsOnly(p);
}

// The drawing result as the entry point answers it: a sticky error fails
// it, and a failure without one becomes -16.
int Finish(DeviceContext* dc, int result) {
  if (DdiStickyError(dc) < 0) return 0;
  // Reached only while no sticky error stands, so a more exact code recorded earlier is not
  // replaced.
  if (result == 0) DdiSetStickyError(dc, kDdiFailed);
  return result;
}

// Sends one shape as separate calls: an optional solid white fill, then the brush without a pen,
// then the pen without a brush, so the outline lies on top of the fill. The first call that
// answers 0 ends the sequence.
uint16_t SendSplit(DDIPage* page, DeviceContext* dc, int style, int count, const QZPOINT* points, GOPPEN* pen,
                   GOPBRUSH* brush, DRAWMODE* mode, const QZRECT* clip, const _tagQZPENSTYLE* penStyle,
                   bool whiteUnderlay) {
  if (whiteUnderlay) {
    LOGBRUSH16 logical{kBrushSolid, kWhite, 0, 0, nullptr};
    GOPBRUSH white{};
    // When the white brush cannot be realised, the underlay is left out and the shape is still
    // drawn.
    if (RealizeObject(dc, kObjBrush, &logical, &white, 0)) {
      uint16_t r = DDIOutput(page, dc, style, count, points, nullptr, &white, mode, clip, penStyle, nullptr);
      // Released before the result is tested, so that the failing path gives the brush back too.
      RealizeObject(dc, -kObjBrush, &white, &white, 0);
      if (r == 0) return 0;
    }
  }
  uint16_t r = DDIOutput(page, dc, style, count, points, nullptr, brush, mode, clip, penStyle, nullptr);
  if (!pen || r == 0) return r;
  return DDIOutput(page, dc, style, count, points, pen, nullptr, mode, clip, penStyle, nullptr);
}

}  // namespace

// Answers 1 when there is nothing to draw and 0 on failure.
int Output(DeviceContext* dc, int style, int count, const QZPOINT* points, void* penObject, void* brushObject,
           const DRAWMODE* modeIn, const QZRECT* clip, const _tagQZPENSTYLE* penStyle) {
  DRIVERDATA* dd = DriverDataOf(dc);
  if (Ignored(dd)) return 1;
  if (DdiStickyError(dc) < 0) return 0;
  // Held bitmap rows were accepted earlier, so they must reach the page before this shape or they
  // would cover it.
  FlushDIBCache(dc);
  auto* pen = static_cast<GOPPEN*>(penObject);
  auto* brush = static_cast<GOPBRUSH*>(brushObject);
  // The mode is changed further down; the copy keeps the caller's own mode as it was.
  DRAWMODE local{};
  DRAWMODE* mode = nullptr;
  if (modeIn) {
    local = *modeIn;
    mode = &local;
  }
  int16_t rop2 = mode ? mode->Rop2 : 13;
  // These four operations go on without pen or brush. The later test for an empty call then ends
  // operation 11 with 1, while 1, 16 and 6 still reach the output.
  if (rop2 == 1 || rop2 == 16 || rop2 == 11 || rop2 == 6) pen = nullptr, brush = nullptr;
  bool copies = rop2 == 1 || rop2 == 13 || rop2 == 4 || rop2 == 16;
  if (brush && brush->logical.style == kBrushPattern && mode) mode->bkMode = 2;
  // Without a visible pen a polyline has nothing left to draw, but other styles can still be
  // filled.
  if (pen && pen->logical.style == kPenNull) {
    if (IsPolyline(style)) return 1;
    pen = nullptr;
  }
  if (brush && brush->logical.style == kBrushHollow) {
    if (style == kScanLines) return 1;
    brush = nullptr;
  }
  // Scan lines are painted with the brush when there is one; the pen serves only when the brush is
  // missing.
  if (style == kScanLines && brush) pen = nullptr;
  if (IsPolyline(style)) brush = nullptr;
  if (!pen && !brush && mode && rop2 != 1 && rop2 != 16 && rop2 != 6) return 1;
  // Both checks accept null, so they come after the objects that do not count have been dropped.
  // They must precede the output, because they discard engine objects realised for another page.
  BrushCheckPage(brush, dc);
  PenCheckPage(pen, dc);
  bool blackAndWhite = BlackAndWhite(brush, mode);
  bool whiteBrush = brush && brush->logical.style == kBrushSolid && IsWhite(brush->logical.color);
  bool whitePen = pen && IsWhite(pen->logical.color);
  int yielded = PqxYield(dc, 0, 0);
  if (yielded < 0) {
    DdiKeepStickyError(dc, yielded);
    return 0;
  }
  DDIPage* page = DdiCurrentPage(dc);
  // The prescan gets pen and brush together; the splits below apply only when drawing goes to
  // plane routing.
  if (dd->prescan) return PSOutput(page, dc, style, count, points, pen, brush, mode, clip, penStyle, nullptr, nullptr);
  // A white pen around a black brush, for instance, goes out as a fill with no pen and then a
  // stroke with no brush.
  bool splitForWhite = pen && brush && (whitePen || whiteBrush);
  bool splitForPattern = blackAndWhite && copies && mode && mode->bkMode == 2;
  uint16_t result;
  if (splitForWhite || splitForPattern)
    result = SendSplit(page, dc, style, count, points, pen, brush, mode, clip, penStyle, splitForPattern);
  else
    result = DDIOutput(page, dc, style, count, points, pen, brush, mode, clip, penStyle, nullptr);
  return Finish(dc, result);
}

namespace {

bool Uncompressed(const DdiBitmapInfo* info) { return info->compression == 0 || info->compression == 3; }

// The rows the call reads lie inside the bits the surface holds.
bool Readable(const void* bits, const DdiBitmapInfo* info) {
  if (!bits || info->width <= 0 || info->height <= 0) return false;
  if (!Uncompressed(info)) return true;
  // Rows are padded to 4 bytes: 10 pixels at 24 bits give (240 + 31) / 32 * 4 = 32. The 64-bit
  // arithmetic keeps large dimensions from wrapping before the comparison with imageSize, which
  // must therefore be filled in for uncompressed images too.
  uint64_t stride = (uint64_t(info->bitCount) * uint32_t(info->width) + 31) / 32 * 4;
  uint64_t bytes = stride * (info->planes ? info->planes : 1) * uint32_t(info->height);
  return bytes <= info->imageSize;
}

bool Outside(const QZRECT& c, int32_t x, int32_t y, int32_t w, int32_t h) {
  // Right and bottom edges are exclusive: for x = 10 and w = 5, a clip that starts at 15 lies
  // outside.
  return c.left >= x + w || x >= c.right || c.top >= y + h || y >= c.bottom;
}

// Cuts a run that starts before the source origin: the source and the
// destination lose the same share. False when nothing is left.
bool ClipLeading(int16_t* s, int16_t* size, int16_t* d, int16_t* dsize) {
  if (*s >= 0) return true;
  int32_t cut = -int32_t(*s);
  // Besides ending an empty run, this keeps the division below from meeting a size of 0. For s =
  // -10, size = 100, d = 50 and dsize = 200, the cut is 10 and dcut 20, leaving s = 0, size = 90,
  // d = 70 and dsize = 180.
  if (cut >= *size) return false;
  int32_t dcut = int32_t(int64_t(cut) * *dsize / *size);
  *d = int16_t(*d + dcut);
  *dsize = int16_t(*dsize - dcut);
  *size = int16_t(*size - cut);
  *s = 0;
  return true;
}

// Cuts a run that passes the source's end.
void ClipTrailing(int16_t s, int32_t limit, int16_t* size, int16_t* dsize) {
  // Needs s below limit, which the caller tests first. With s = 80, size = 40, limit = 100 and
  // dsize = 80, 20 source units are kept and dsize becomes 40. The destination is scaled first
  // because it needs the old size.
  if (int32_t(s) + *size <= limit) return;
  int32_t kept = limit - s;
  *dsize = int16_t(int64_t(kept) * *dsize / *size);
  *size = int16_t(kept);
}

}  // namespace

// Answers the destination height when the call is ignored or the cache takes the rows, and 0 when
// nothing is drawn or an error stands.
uint16_t StretchDIBitsWin16(DeviceContext* dc, int fGet, int16_t dx, int16_t dy, int16_t dw, int16_t dh, int16_t sx,
                            int16_t sy, int16_t sw, int16_t sh, const void* bits, const DdiBitmapInfo* info,
                            const void* translate, uint32_t rop, void* brushObject, const DRAWMODE* modeIn,
                            const QZRECT* clip, int extra) {
  if (clip && Outside(*clip, dx, dy, dw, dh)) return 0;
  if (!info || !Readable(bits, info)) return 0;
  auto* brush = static_cast<GOPBRUSH*>(brushObject);
  uint32_t ropIndex = (rop >> 16) & 0xFF;
  // Equal halves mean that the result does not depend on the brush: 0x00CC0020 has index 0xCC and
  // drops it, 0x00F00021 has 0xF0 and keeps it.
  if ((ropIndex & 0x0F) == (ropIndex >> 4)) brush = nullptr;
  DRIVERDATA* dd = DriverDataOf(dc);
  if (Ignored(dd)) return uint16_t(dh);
  if (DdiStickyError(dc) < 0) return 0;
  DRAWMODE local{};
  DRAWMODE* mode = nullptr;
  if (modeIn) {
    local = *modeIn;
    local.bkMode = 2;
    mode = &local;
  }
  if (dw < 0 || dh < 0) return kNoPlane;
  if (sw < 0 || sh < 0) return 0;
  // The sign tests above must come first, since the clipping assumes sizes that are not negative.
  if (!ClipLeading(&sx, &sw, &dx, &dw) || !ClipLeading(&sy, &sh, &dy, &dh)) return 0;
  if (sy >= info->height || sx >= info->width) return 0;
  ClipTrailing(sy, info->height, &sh, &dh);
  ClipTrailing(sx, info->width, &sw, &dw);
  int yielded = PqxYield(dc, 0, 0);
  if (yielded < 0) {
    DdiKeepStickyError(dc, yielded);
    return 0;
  }
  // Counts the source row from the opposite edge: height 100, sy 10 and sh 30 give 60. It follows
  // the clipping, which can change both values, and a full-height source gives 0, the start row
  // the cache asks for.
  sy = int16_t(info->height - sy - sh);
  DDIPage* page = DdiCurrentPage(dc);
  uint16_t result;
  if (dd->prescan) {
    result = PSStretchDIBits(page, dc, fGet, dx, dy, dw, dh, sx, sy, sw, sh, bits, info, const_cast<void*>(translate),
                             rop, brush, mode, clip, extra, nullptr);
  } else {
    auto* cache = static_cast<DIBCACHE*>(dd->dibCache);
    // A taken band is answered as drawn although it is drawn later. On refusal the cache has
    // already flushed what it held, so the direct call below keeps the drawing order.
    if (cache && cache->StretchDIBits(dc, fGet, dx, dy, dw, dh, sx, sy, sw, sh, bits, info,
                                      const_cast<void*>(translate), rop, brush, mode, clip, extra))
      result = uint16_t(dh);
    else
      result = DDIStretchDIBits(page, dc, fGet, dx, dy, dw, dh, sx, sy, sw, sh, bits, info, translate, rop, brush,
                                mode, clip, extra);
  }
  // Tested even after success, because flushing earlier bands may have failed during this call.
  if (DdiStickyError(dc) < 0) {
    DdiReportError(dc, DdiStickyError(dc));
    return 0;
  }
  // A height clipped down to 0 draws nothing and is no error.
  if (result == 0 && dh != 0) {
    DdiReportError(dc, kDdiFailed);
    DdiSetStickyError(dc, kDdiFailed);
  }
  return result;
}

uint32_t ColorInfo(DeviceContext* dc, uint32_t colour, uint32_t* physical) {
  PqxForceLoad();
  DRIVERDATA* dd = DriverDataOf(dc);
  // The colour goes back unchanged; entering it in the palette is a side effect, wanted only when
  // the caller asks for the physical colour.
  if (physical && dd && dd->paletteCollection) GetPaletteIndex(dc, colour);
  if (physical) *physical = colour;
  return colour;
}

int EnumObj(DeviceContext*) {
  PqxForceLoad();
  return 1;
}

int DeviceBitmap(DeviceContext*) { return 1; }
int ScanLR(DeviceContext*) { return 1; }
int SetAttribute(DeviceContext*) { return 1; }

int Disable(DeviceContext* dc) {
  JOBBLOCK* jb = dc ? JobOf(dc) : nullptr;
  if (!jb) return 1;
  if (jb->bidiTurnedOff && jb->seams) jb->seams->RestoreBidiValue(dc, jb->savedBidi);
  CleanupNTJob(dc);
  if (DRIVERDATA* dd = jb->driverData) {
    // Cached pens and brushes are released through the band engine, and deleting the DIB cache
    // draws its held rows on the current page. Both must therefore happen before the page is
    // destroyed and the engine unloaded.
    DdiDeleteGoCache(dc);
    delete static_cast<DIBCACHE*>(dd->dibCache);
    dd->dibCache = nullptr;
    if (auto* page = static_cast<Page*>(dd->currentPage)) {
      page->DestroyPage(dc, 0);
      DdiMakeCurrent(dc, nullptr);
      delete page;
    }
    UnloadBandEngine(dc);
    LocalFree(dd);
    // Cleared so that nothing later follows the job block to freed memory.
    jb->driverData = nullptr;
  }
  DCDestroy(dc, 1);
  return 1;
}

namespace ddi {
namespace {

class DefaultDevice16 final : public Device16 {
 public:
  int Output(DeviceContext* dc, int style, int count, const QZPOINT* points, void* pen, void* brush,
             const DRAWMODE* mode, const QZRECT* clip, const _tagQZPENSTYLE* penStyle) override {
    // The leading :: picks the free function; without it the member would call itself.
    return ::Output(dc, style, count, points, pen, brush, mode, clip, penStyle);
  }
  int StretchDIBitsWin16(DeviceContext* dc, int fGet, int16_t dx, int16_t dy, int16_t dw, int16_t dh, int16_t sx,
                         int16_t sy, int16_t sw, int16_t sh, const void* bits, const DdiBitmapInfo* info,
                         void* translate, uint32_t rop, void* brush, const DRAWMODE* mode, const QZRECT* clip,
                         int extra) override {
    return ::StretchDIBitsWin16(dc, fGet, dx, dy, dw, dh, sx, sy, sw, sh, bits, info, translate, rop, brush, mode,
                                clip, extra);
  }
  uint32_t RealizeObject(DeviceContext* dc, int style, const void* logical, void* out, int flags) override {
    return ::RealizeObject(dc, style, logical, out, flags);
  }
  int NTTextOut(DeviceContext* dc, const uint8_t* packet, OURCLIPOBJ* clip) override {
    return ::NTTextOut(dc, packet, clip);
  }
};

DefaultDevice16 g_defaultDevice;

}  // namespace

// The object is static, so callers must not delete the pointer.
Device16* DefaultDevice() { return &g_defaultDevice; }

}  // namespace ddi
