// The band engine: records a page's drawing into per-plane render lists,
// spools them through the driver's callbacks and plays them back band by
// band. Every entry point has C linkage and is bound by name; results are
// signed 16-bit values, sizes are answered through null handles.
#pragma once

#include <cstdint>

#include "band_records.h"
#include "drawmode.h"  // DRAWMODE; colours 0x11000000 | index on the palette plane
#include "qzbitmap.h"

#define BANDRAST_API extern "C" __attribute__((visibility("default")))

#pragma pack(push, 2)
// The logical objects RBRealizeObject takes. A pattern brush's bitmap
// header is the `pattern` address (the 32-bit record kept it in `colour`).
struct QZLOGPEN {
  uint32_t style;  // 0 solid .. 5 null, 6 inside frame
  int32_t widthX;
  int32_t widthY;
  uint32_t colour;
};

struct QZLOGBRUSH {
  uint16_t style;  // 0 solid, 1 hollow, 2 hatched, 3 pattern
  uint32_t colour;
  uint16_t hatch;  // 0..5 for a hatched brush
  uint32_t background;
  const _tagQZBITMAP* pattern;  // style 3: 1 plane of 1 bit or 3 planes of 8 bits
};
#pragma pack(pop)

// A memory handle of the driver: the address of its memory block.
typedef uintptr_t RBPAHANDLE;

// The driver's callbacks, in table order. ctx is the DeviceContext of the
// engine call; owner 0 allocates for recording, nonzero for playback.
struct RBPACALLBACKS {
  RBPAHANDLE (*RBPAGlobalAlloc)(void* ctx, void* owner, uint16_t flags, uint32_t size);
  void* (*RBPAGlobalLock)(void* ctx, RBPAHANDLE handle);
  uint32_t (*RBPAGlobalFree)(void* ctx, RBPAHANDLE handle, void* unused);
  RBPAHANDLE (*RBPAGlobalReAlloc)(void* ctx, void* unused, RBPAHANDLE handle, uint32_t size, uint32_t flags);
  int32_t (*RBPAGlobalUnLock)(void* ctx, RBPAHANDLE handle);
  uint16_t (*RBPAWriteSpool)(void* planeCode, void* ctx, char* buffer, uint16_t bytes, uint32_t* offset);
  void (*RBPAYieldCallback)(void* ctx);
  uint32_t (*RBPARLCompactAll)(void* ctx, void* unused, uint32_t bytesWanted);
};

// Renderer ids (GetRendID); any other value is the address of the external
// 24-bit renderer's wide file name, drawn as format 15: playback loads it and
// draws through its entry points into the colour band of the ctx, which is
// then the job's DeviceContext (RLOpenPage answers kBrUnsupported when the
// renderer does not load).
inline constexpr uintptr_t kRendererBlack = 0;
inline constexpr uintptr_t kRendererRgb1 = 4;
inline constexpr uintptr_t kRendererPalette = 10;
inline constexpr uintptr_t kRendererRgb8 = 15;

// Output styles.
inline constexpr int16_t kOsScanLines = 4;
inline constexpr int16_t kOsRectangle = 6;
inline constexpr int16_t kOsPolyline = 18;
inline constexpr int16_t kOsWindPolygon = 20;
inline constexpr int16_t kOsAltPolygon = 22;
inline constexpr int16_t kOsBeginScanLines = 80;
inline constexpr int16_t kOsEndScanLines = 81;
inline constexpr int16_t kOsDriverPolyline = 999;

// RBRealizeObject styles.
inline constexpr int16_t kObjPen = 1;
inline constexpr int16_t kObjBrush = 2;
inline constexpr int16_t kObjReleasePen = -1;
inline constexpr int16_t kObjReleaseBrush = -2;

// Failures.
inline constexpr int16_t kBrBadArgument = -1;
inline constexpr int16_t kBrBadBand = -2;
inline constexpr int16_t kBrNoMemory = -3;
inline constexpr int16_t kBrSpoolWrite = -4;
inline constexpr int16_t kBrSpoolRead = -5;
inline constexpr int16_t kBrCorruptList = -6;
inline constexpr int16_t kBrUnsupported = -7;

// Recording. RBOpenPage's fourth argument may give the device resolution
// pens are sized in (x in the low word, y in the high word); 0 takes it from
// the page data of the DeviceContext passed as ctx (its gdiRes), and the
// plane's when that is missing or zero.
BANDRAST_API int16_t RBOpenPage(void* handle, const PAGESTUFFtag* page, uintptr_t renderer, uint32_t reserved,
                                const RBPACALLBACKS* callbacks, void* ctx, uint32_t budget);
BANDRAST_API uint32_t RBColorInfo(void* handle, uint32_t colour, uint32_t* physical);
BANDRAST_API int16_t RBClosePage(void* handle, void* ctx);
BANDRAST_API int16_t RBOutput(void* handle, void* ctx, int16_t style, int16_t count, const QZPOINT* points,
                              const void* pen, const void* brush, const DRAWMODE* drawMode, const QZRECT* clip,
                              const _tagQZPENSTYLE* penStyle, const int16_t* polygonCounts, void* reserved);
// 1 when recorded or nothing shows, 0 on failure (fGet, a header or bits the
// engine cannot read, run-length rows that are truncated or corrupt). On the
// palette plane a 24-bit source takes the nearest entry of `translate` when
// given, the page palette as 256 four-byte entries (blue, green, red,
// unused), else black or white.
BANDRAST_API int16_t RBStretchDIBits(void* handle, void* ctx, int16_t fGet, int16_t destX, int16_t destY,
                                     int16_t destWidth, int16_t destHeight, int16_t srcX, int16_t srcY,
                                     int16_t srcWidth, int16_t srcHeight, const void* bits, const void* bitmapInfo,
                                     const void* translate, uint32_t rop, const void* brush,
                                     const DRAWMODE* drawMode, const QZRECT* clip, uint32_t freeBytes,
                                     int32_t resSynFlag, uintptr_t resSynHandle);
// A text packet's fixed part (its band-engine bytes as kmhalf_text.h lays
// them out) at the device resolution (x low word, y high word), the clip
// too; scaled to the plane. 1 recorded (or nothing of it on the page), 0
// for a packet that does not read back or a face that cannot be opened.
BANDRAST_API int16_t RBNTTextOut(void* handle, void* ctx, uintptr_t resSynHandle, const void* textPacket,
                                 const uint32_t* deviceResolution, const char16_t* printerName, const QZRECT* clip);
// style 1 pen, 2 brush: out null answers the size, else realises into out
// and answers the size; -1 and -2 release the realised object (object and
// out both name it), the handle may be null.
BANDRAST_API int16_t RBRealizeObject(void* handle, void* ctx, int16_t style, const void* object, void* out,
                                     uint32_t reserved);

// Playback.
BANDRAST_API int16_t RLOpenPage(void* handle, const PAGESTUFFtag* page, uintptr_t renderer, uint32_t reserved,
                                const RBPACALLBACKS* callbacks, void* ctx, void* spoolFile, uint32_t spoolOffset);
// Renders band `band` (1-based) into the bitmap, rows 0..lastRow: 1 when the
// band stayed blank, 0 when something was drawn, negative on failure.
BANDRAST_API int16_t RLRenderRPL(void* handle, uint16_t band, _tagQZBITMAP* bitmap, uint32_t reserved,
                                 uint16_t lastRow);
BANDRAST_API int16_t RLClosePage(void* handle);
// Gives cached list memory of a playback back to the driver; answers 0.
BANDRAST_API int16_t RLCompact(void* ctx, void* handle, uint32_t bytesWanted);

// The bytes of recorded segments the process keeps in memory for their
// playbacks instead of the spool file (32 MiB unless set; 0 spools them
// all); answers the budget it replaces. A page's held segments go when the
// spool file its playbacks read is closed.
BANDRAST_API uint64_t RBSetHeldBudget(uint64_t bytes);
