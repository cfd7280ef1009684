// The plug-in's exports: the band engine loads render24 by file name, asks
// for the entry points with RPGetCapabilities and draws the colour band of
// the job's device context through them.
#include <nt/kernel.h>

#include <algorithm>
#include <cstring>

#include "bitmapobj.h"
#include "csmemblk.h"
#include "csmutex.h"
#include "device_context.h"
#include "drawmode.h"
#include "hatch.h"
#include "primitives24.h"
#include "records24.h"
#include "rop_rows.h"

#define RENDER24_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kPlanes = 3;
HINSTANCE g_module = nullptr;  // recorded at attach, as the loader hands it

// Null is refused before the probe, so callers can pass optional pointers straight in.
bool Readable(const void* p, size_t bytes) { return p && !IsBadReadPtr(p, bytes); }
bool Writable(void* p, size_t bytes) { return p && !IsBadWritePtr(p, bytes); }

// The bytes a block transfer reads of a source: every row at its stride but
// the last, which ends with its last pixel. A source may be a view into a
// larger bitmap whose stride runs on past the view's last row.
size_t SourceBytes(const QZBITMAP& source) {
  // Each plane of a line counts as a row. A 1-bit view 20 pixels wide and 3 lines high with a
  // stride of 4 needs 4 * 2 + 3 = 11 bytes, not 12.
  const size_t rows = size_t{source.planes} * source.height;
  if (rows == 0) return 0;
  const size_t last = (size_t{source.width} * source.bitsPerPixel + 7) / 8;
  return size_t{source.widthBytes} * (rows - 1) + last;
}

// The colour band's header and bits: three 8-bit planes a line.
const QZBITMAP* ColourBand(const DeviceContext* dc) {
  // Null means there is nothing to draw on, and the drawing exports test for it before using the
  // band. The plane and depth checks matter because the primitives address three planes of one
  // byte per pixel.
  if (!Readable(dc, sizeof(DeviceContext)) || !dc->colourBand) return nullptr;
  const QZBITMAP* header = static_cast<BITMAP_OBJ*>(dc->colourBand)->Header();
  return header && header->bits && header->planes >= kPlanes && header->bitsPerPixel == 8 ? header : nullptr;
}

CSMemCollection* Pool(const DeviceContext* dc) { return dc->pool3; }

uint8_t* Allocate(const DeviceContext* dc, size_t bytes) {
  CSMemCollection* pool = Pool(dc);
  unsigned char* p = nullptr;
  // A missing pool, a zero size and a failed request all come back as null, which the brush makers
  // report as failure.
  if (!pool || bytes == 0 || pool->NewBlockPtrA(static_cast<ULONG>(bytes), 1, &p, __FILE__, __LINE__) != 0) return nullptr;
  return p;
}

void Release(const DeviceContext* dc, void* p) {
  // Null is accepted, so the clean-up paths can release both brush buffers without knowing which
  // were made.
  if (p && Pool(dc)) Pool(dc)->DeleteBlockPtr(static_cast<unsigned char*>(p));
}

// Plane 0 is the low byte, red: 0x00112233 gives 0x33, 0x22 and 0x11 for planes 0, 1 and 2.
uint8_t Channel(uint32_t colour, int p) { return static_cast<uint8_t>(colour >> (8 * p)); }

void SetPixel(RPREALBRUSH& b, int x, int y, uint32_t colour) {
  // A pattern row is its red, green and blue bytes one after the other. With a width of 8, pixel
  // (3, 2) lies at bytes 51, 59 and 67. patternWidth must be set before the first call.
  uint8_t* row = b.pattern + static_cast<size_t>(y) * b.patternWidth * kPlanes;
  for (int p = 0; p < kPlanes; ++p) row[p * b.patternWidth + x] = Channel(colour, p);
}

bool MakeHatch(const DeviceContext* dc, RPREALBRUSH& b, int xs, int ys) {
  // Scales of 2 across and 1 down give 8 rows by 16 columns, which has a hatch. A scale of 3
  // across gives 24 columns, which has none, so every pixel takes the background.
  const int w = 8 * xs, h = 8 * ys;
  // A zero scale is not a failure: the brush keeps zero dimensions, and the primitives then draw
  // it in its solid colour.
  if (w <= 0 || h <= 0) return true;
  b.pattern = Allocate(dc, static_cast<size_t>(w) * h * kPlanes);
  if (!b.pattern) return false;
  b.patternWidth = static_cast<uint16_t>(w);
  b.patternHeight = static_cast<uint16_t>(h);
  // Sizes without a hatch pattern hold the background.
  const bool known = render24::IsHatchSize(h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      SetPixel(b, x, y, known && render24::HatchBit(b.hatch, h, w, x, y) ? b.colour : b.background);
  return true;
}

bool MakePattern(const DeviceContext* dc, RPREALBRUSH& b, const LOGBRUSH16& logical, int xs, int ys) {
  // The pattern bitmap is reached through its global handle (a 32-bit
  // colour field cannot hold an address here).
  HGLOBAL handle = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(static_cast<uint16_t>(logical.lbHatch)));
  // From here on, a bitmap that cannot be used answers true with no pattern made, and the brush
  // falls back to its solid colour. False is kept for a failed allocation.
  auto* bitmap = static_cast<const QZBITMAP*>(GlobalLock(handle));
  if (!bitmap) return true;
  // Unlocks the handle on each return below, early ones included.
  struct Unlock {
    HGLOBAL h;
    ~Unlock() { GlobalUnlock(h); }
  } unlock{handle};
  if (!Readable(bitmap, sizeof(QZBITMAP))) return true;
  const int planes = bitmap->planes, bits = bitmap->bitsPerPixel;
  const bool known = (planes == 1 && bits == 1) || (planes == 3 && bits == 1) || (planes == 3 && bits == 8) ||
                     (planes == 1 && bits == 8);
  if (!known || bitmap->width == 0 || bitmap->height == 0 || xs <= 0 || ys <= 0) return true;
  const size_t rowBytes = bitmap->widthBytes;
  if (!Readable(bitmap->bits, rowBytes * planes * bitmap->height)) return true;
  const int w = bitmap->width * xs, h = bitmap->height * ys;
  // The brush stores its pattern size in 16-bit fields, so a larger scaled size would be cut to a
  // wrong one.
  if (w > 0xFFFF || h > 0xFFFF) return true;
  b.pattern = Allocate(dc, static_cast<size_t>(w) * h * kPlanes);
  if (!b.pattern) return false;
  b.patternWidth = static_cast<uint16_t>(w);
  b.patternHeight = static_cast<uint16_t>(h);
  // The fill decides the result for 3-plane 1-bit and 1-plane 8-bit bitmaps: neither branch below
  // handles them, so their patterns stay white.
  std::memset(b.pattern, 0xFF, static_cast<size_t>(w) * h * kPlanes);
  const auto* src = static_cast<const uint8_t*>(bitmap->bits);
  auto line = [&](int y, int p) { return src + (static_cast<size_t>(y) * planes + p) * rowBytes; };
  if (planes == 3 && bits == 8) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* row = b.pattern + static_cast<size_t>(y) * w * kPlanes;
        // Scaling repeats pixels: with xs at 2, pattern columns 4 and 5 both read source column 2.
        for (int p = 0; p < kPlanes; ++p) row[p * w + x] = line(y / ys, p)[x / xs];
      }
  } else if (planes == 1 && bits == 1) {
    // The source bits are kept behind their own record so that a later block transfer can rebuild
    // the pattern in other colours.
    auto* mono = reinterpret_cast<RPMONOPATTERN*>(Allocate(dc, sizeof(RPMONOPATTERN) + rowBytes * bitmap->height));
    // The pattern already hangs on the brush at this point; answering false makes RPRealizeBrush
    // release it.
    if (!mono) return false;
    mono->colour = b.colour;
    mono->background = b.background;
    mono->width = bitmap->width;
    mono->height = bitmap->height;
    mono->bytesPerRow = static_cast<uint16_t>(rowBytes);
    std::memcpy(mono + 1, src, rowBytes * bitmap->height);
    b.monoPattern = mono;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sx = x / xs;
        // The leftmost pixel is the top bit: column 10 is byte 1 shifted right by 5. A set bit
        // takes the brush colour, a clear one the background.
        SetPixel(b, x, y, line(y / ys, 0)[sx / 8] >> (7 - sx % 8) & 1 ? b.colour : b.background);
      }
  }
  return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = module;
  return TRUE;
}
BREVANT_DLLMAIN(DllMain)

RENDER24_API uint32_t RPRealizeBrush(DeviceContext* dc, const LOGBRUSH16* logical, RPREALBRUSH* out, uint32_t origin,
                                     uint32_t xScale, uint32_t yScale, uint32_t, uint32_t background);
RENDER24_API int16_t RPPixel(DeviceContext* dc, void*, int32_t x, int32_t y, uint32_t colour, uint32_t rop);
RENDER24_API int16_t RPDrawLine(DeviceContext* dc, void*, const RPLINE* line, void*, void*, uint32_t rop,
                                uint32_t colour);
RENDER24_API int16_t RPFillScanRows(DeviceContext* dc, void*, uint32_t count, const RPSCANROW* rows,
                                    const RPREALBRUSH* brush, void*, void*, uint32_t rop);
RENDER24_API int16_t RPBitBlt(DeviceContext* dc, const QZBITMAP* bandHeader, int32_t x, int32_t y, int32_t width,
                              int32_t height, const QZBITMAP* source, uint32_t rop, RPREALBRUSH* brush,
                              const DRAWMODE* drawMode, void*, const uint8_t* colourTable, uint16_t monoExpand);
// Takes no arguments and draws nothing; the table entry exists and answers 1.
RENDER24_API int16_t RPStretchDIBits() { return 1; }
RENDER24_API int MODULE() { return 0; }

// The addresses are stored as plain void pointers, so the compiler cannot check a caller's
// signature against them. A changed parameter list must change on the calling side too.
RENDER24_API void RPGetCapabilities(RPCAPS* caps) {
  if (!Writable(caps, sizeof(RPCAPS))) return;
  caps->zero = 0;
  caps->realizeBrush = reinterpret_cast<void*>(&RPRealizeBrush);
  caps->pixel = reinterpret_cast<void*>(&RPPixel);
  caps->drawLine = reinterpret_cast<void*>(&RPDrawLine);
  caps->fillScanRows = reinterpret_cast<void*>(&RPFillScanRows);
  caps->bitBlt = reinterpret_cast<void*>(&RPBitBlt);
  caps->stretchDIBits = reinterpret_cast<void*>(&RPStretchDIBits);
}

// Works in three ways, chosen by which pointers are null. With neither logical nor out it answers
// the size of a realised brush; with logical alone it releases that brush; with both it fills out
// and answers the size again. Refused arguments and a release answer 0.
uint32_t RPRealizeBrush(DeviceContext* dc, const LOGBRUSH16* logical, RPREALBRUSH* out, uint32_t origin,
                        uint32_t xScale, uint32_t yScale, uint32_t, uint32_t background) {
  if (!logical && !out) return sizeof(RPREALBRUSH);
  if (!out) {
    // Release: the second argument is a realised brush.
    auto* brush = reinterpret_cast<RPREALBRUSH*>(const_cast<LOGBRUSH16*>(logical));
    if (!Readable(dc, sizeof(DeviceContext)) || !Writable(brush, sizeof(RPREALBRUSH))) return 0;
    // Nonzero dimensions mark a brush that was given buffers. The pointers are nulled after
    // release, so releasing the same record twice frees nothing the second time.
    if (brush->patternWidth > 0 || brush->patternHeight > 0) {
      Release(dc, brush->pattern);
      brush->pattern = nullptr;
      Release(dc, brush->monoPattern);
      brush->monoPattern = nullptr;
    }
    return 0;
  }
  if (!logical || !Readable(dc, sizeof(DeviceContext)) || !Writable(out, sizeof(RPREALBRUSH))) return 0;
  LOGBRUSH16 brush{0, 0, 0};  // unreadable: solid black
  if (Readable(logical, sizeof(LOGBRUSH16))) brush = *logical;
  *out = RPREALBRUSH{};
  // The record has just been cleared, so both buffer pointers are null and the failure path below
  // can release them whichever allocation failed.
  out->style = brush.lbStyle;
  out->colour = brush.lbColor;
  out->hatch = static_cast<uint16_t>(brush.lbHatch);
  out->background = background;
  // The origin packs x in the low half and y in the high half, both signed: 0xFFFE0003 is x 3, y
  // -2.
  out->originX = static_cast<int16_t>(origin & 0xFFFF);
  out->originY = static_cast<int16_t>(origin >> 16);
  // Only the low byte of each scale counts.
  const int xs = static_cast<int>(xScale & 0xFF), ys = static_cast<int>(yScale & 0xFF);
  bool ok = true;
  if (brush.lbStyle == kRpHatchStyle) ok = MakeHatch(dc, *out, xs, ys);
  if (brush.lbStyle == kRpPatternStyle) ok = MakePattern(dc, *out, brush, xs, ys);
  // After a failed allocation the brush is still handed out, with no buffers and zero dimensions,
  // so it draws as its solid colour.
  if (!ok) {
    Release(dc, out->pattern);
    Release(dc, out->monoPattern);
    out->pattern = nullptr;
    out->monoPattern = nullptr;
    out->patternWidth = out->patternHeight = 0;
  }
  return sizeof(RPREALBRUSH);
}

int16_t RPPixel(DeviceContext* dc, void*, int32_t x, int32_t y, uint32_t colour, uint32_t rop) {
  const QZBITMAP* band = ColourBand(dc);
  // An unsupported operation answers 1 even when there is no band; a missing band alone answers 0.
  if (!render24::IsRop2(static_cast<uint8_t>(rop))) return 1;
  if (!band) return 0;
  return static_cast<int16_t>(render24::PixelOp(*band, x, y, colour, static_cast<uint8_t>(rop)));
}

int16_t RPDrawLine(DeviceContext* dc, void*, const RPLINE* line, void*, void*, uint32_t rop, uint32_t colour) {
  const QZBITMAP* band = ColourBand(dc);
  // LineOp itself turns away operations outside the two-operand set, so the answer here is 0 in
  // every case.
  if (band && Readable(line, sizeof(RPLINE))) render24::LineOp(*band, *line, static_cast<uint8_t>(rop), colour);
  return 0;
}

int16_t RPFillScanRows(DeviceContext* dc, void*, uint32_t count, const RPSCANROW* rows, const RPREALBRUSH* brush,
                       void*, void*, uint32_t rop) {
  const QZBITMAP* band = ColourBand(dc);
  if (!band || !Readable(rows, size_t{count} * sizeof(RPSCANROW))) return 0;
  if (brush) {
    // For this call the pattern's pixels lie directly behind the record rather than at
    // brush->pattern. An 8 by 8 pattern adds 192 bytes to what must be readable.
    const size_t pattern = size_t{brush->patternWidth} * brush->patternHeight * kPlanes;
    if (!Readable(brush, sizeof(RPREALBRUSH) + pattern)) return 0;
  }
  render24::ScanRowsOp(*band, rows, count, brush, static_cast<uint8_t>(rop));
  return 0;
}

int16_t RPBitBlt(DeviceContext* dc, const QZBITMAP* bandHeader, int32_t x, int32_t y, int32_t width, int32_t height,
                 const QZBITMAP* source, uint32_t rop, RPREALBRUSH* brush, const DRAWMODE* drawMode, void*,
                 const uint8_t* colourTable, uint16_t monoExpand) {
  const QZBITMAP* band = ColourBand(dc);
  if (!band) return 0;
  // The caller's header gives the geometry; the band's own bounds still hold.
  QZBITMAP view = *band;
  if (Readable(bandHeader, sizeof(QZBITMAP))) {
    // The header can only shrink the drawing area: a 2400-wide band with a 1200-wide header is cut
    // to 1200. Bits, stride and plane count stay the band's own.
    view.width = std::min(view.width, bandHeader->width);
    view.height = std::min(view.height, bandHeader->height);
  }
  // Black on white holds when no draw mode can be read.
  uint32_t text = 0, back = 0xFFFFFF;
  if (Readable(drawMode, sizeof(DRAWMODE))) {
    text = drawMode->TextColor;
    back = drawMode->bkColor;
    // Any of the top seven bits in either value switches both colours to the second pair, so text
    // and background never come from different pairs.
    if ((text | back) & 0xFE000000) {
      text = drawMode->LTextColor;
      back = drawMode->LbkColor;
    }
  }
  render24::BlitSource src;
  if (source) {
    if (!Readable(source, sizeof(QZBITMAP))) return 0;
    src.bitmap = source;
    const int depth = source->planes * source->bitsPerPixel;
    // Entries follow the total depth, and 24-bit sources get none. When the table cannot be read
    // in full it is left out: 8-bit pixels then serve as grey levels, 1-bit ones take the text and
    // background colours, and BitBltOp refuses 4-bit ones.
    const uint32_t entries = depth == 1 ? 2 : depth == 4 ? 16 : depth == 8 ? 256 : 0;
    if (entries && Readable(colourTable, size_t{entries} * 3)) {
      src.colourTable = colourTable;
      src.colourEntries = entries;
    } else if (depth == 1 && Readable(colourTable, 6)) {
      src.colourTable = colourTable;
      src.colourEntries = 2;
    }
    src.monoExpand = monoExpand;
    if (!Readable(source->bits, SourceBytes(*source))) return 0;
  }
  // The argument checks come before the mutex is taken, so none of their early returns can leave
  // it held.
  CSMutex mutex(u"RopMC24");
  if (mutex.Aquire() != 0) return 1;
  render24::BitBltOp(view, x, y, width, height, src, static_cast<uint8_t>(rop), brush, text, back);
  // The answer reports the mutex, not what BitBltOp returned.
  return mutex.Release() == 0 ? 0 : 1;
}
