// The band engine binding: loading the engine, its entry points as the
// driver calls them, the eight callbacks the engine calls back, and the
// job's general pool in which the driver keeps engine handles.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "ddi_context.h"

struct PAGESTUFFtag;
struct _tagQZBITMAP;
struct QZPOINT;
struct QZRECT;
struct DRAWMODE;
struct _tagQZPENSTYLE;
struct RBPACALLBACKS;

// The engine's file name.
inline constexpr const WCHAR* kBandEngineFile = u"bandrast.dll";
// Recording budget handed to RBOpenPage.
inline constexpr uint32_t kRecordingBudget = 500000;

// Entry points in DRIVERDATA::entryPoints, in this order.
enum BandEntry : int {
  kRBOpenPage = 0,
  kRBColorInfo,
  kRBClosePage,
  kRBStretchDIBits,
  kRBRealizeObject,
  kRBOutput,
  kRBNTTextOut,
  kRLClosePage,
  kRLRenderRPL,
  kRLOpenPage,
  kRLCompact,
  kBandEntryCount
};
static_assert(kBandEntryCount == sizeof(DRIVERDATA::entryPoints) / sizeof(void*));

// The engine's names for the entries, in BandEntry order.
extern const char* const kBandEntryNames[kBandEntryCount];

// What a missing entry point answers (RBNTTextOut excepted: text is then
// accepted and nothing recorded).
inline constexpr int16_t kEngineMissing = -1;

// Entry point types, exactly as the engine defines them: an indirect call
// must use the function's own type. The records are the driver's, of the
// engine's names and layouts; the callback table is only passed on.
using RBOpenPageFn = int16_t (*)(void* handle, const PAGESTUFFtag* page, uintptr_t renderer, uint32_t reserved,
                                 const RBPACALLBACKS* callbacks, void* ctx, uint32_t budget);
using RBColorInfoFn = uint32_t (*)(void* handle, uint32_t colour, uint32_t* physical);
using RBClosePageFn = int16_t (*)(void* handle, void* ctx);
using RBOutputFn = int16_t (*)(void* handle, void* ctx, int16_t style, int16_t count, const QZPOINT* points,
                               const void* pen, const void* brush, const DRAWMODE* drawMode, const QZRECT* clip,
                               const _tagQZPENSTYLE* penStyle, const int16_t* polygonCounts, void* reserved);
using RBStretchDIBitsFn = int16_t (*)(void* handle, void* ctx, int16_t fGet, int16_t destX, int16_t destY,
                                      int16_t destWidth, int16_t destHeight, int16_t srcX, int16_t srcY,
                                      int16_t srcWidth, int16_t srcHeight, const void* bits,
                                      const void* bitmapInfo, const void* translate, uint32_t rop,
                                      const void* brush, const DRAWMODE* drawMode, const QZRECT* clip,
                                      uint32_t freeBytes, int32_t resSynFlag, uintptr_t resSynHandle);
using RBNTTextOutFn = int16_t (*)(void* handle, void* ctx, uintptr_t resSynHandle, const void* textPacket,
                                  const uint32_t* deviceResolution, const char16_t* printerName, const QZRECT* clip);
using RBRealizeObjectFn = int16_t (*)(void* handle, void* ctx, int16_t style, const void* object, void* out,
                                      uint32_t reserved);
using RLOpenPageFn = int16_t (*)(void* handle, const PAGESTUFFtag* page, uintptr_t renderer, uint32_t reserved,
                                 const RBPACALLBACKS* callbacks, void* ctx, void* spoolFile, uint32_t spoolOffset);
using RLRenderRPLFn = int16_t (*)(void* handle, uint16_t band, _tagQZBITMAP* bitmap, uint32_t reserved,
                                  uint16_t lastRow);
using RLClosePageFn = int16_t (*)(void* handle);
using RLCompactFn = int16_t (*)(void* ctx, void* handle, uint32_t bytesWanted);

// Fills the callback table, loads the engine by file name and binds its
// entry points by name (a missing name binds null). 0, or the library
// call's failure (-2800) with the handle cleared.
LONG LoadAndSetupRBPA(DeviceContext* dc);
// Frees the engine library and clears the binding (at Disable).
void UnloadBandEngine(DeviceContext* dc);

// The entry points, called through the binding of the DeviceContext's job.
int16_t EngRBOpenPage(DeviceContext* dc, void* handle, const PAGESTUFFtag* page, uintptr_t renderer);
int16_t EngRBClosePage(DeviceContext* dc, void* handle);
int16_t EngRBOutput(DeviceContext* dc, void* handle, int16_t style, int16_t count, const void* points,
                    const void* pen, const void* brush, const void* drawMode, const void* clip,
                    const void* penStyle, const int16_t* polygonCounts);
int16_t EngRBStretchDIBits(DeviceContext* dc, void* handle, int16_t fGet, int16_t destX, int16_t destY,
                           int16_t destWidth, int16_t destHeight, int16_t srcX, int16_t srcY, int16_t srcWidth,
                           int16_t srcHeight, const void* bits, const void* bitmapInfo, const void* translate,
                           uint32_t rop, const void* brush, const void* drawMode, const void* clip,
                           uint32_t freeBytes, int32_t resSynFlag, uintptr_t resSynHandle);
// 1 (accepted) when the engine has no text entry point.
int16_t EngRBNTTextOut(DeviceContext* dc, void* handle, uintptr_t resSynHandle, const void* textPacket,
                       const uint32_t* deviceResolution, const char16_t* printerName, const void* clip);
int16_t EngRBRealizeObject(DeviceContext* dc, void* handle, int16_t style, const void* object, void* out);
int16_t EngRLOpenPage(DeviceContext* dc, void* handle, const PAGESTUFFtag* page, uintptr_t renderer,
                      void* spoolFile, uint32_t spoolOffset);
int16_t EngRLRenderRPL(DeviceContext* dc, void* handle, uint16_t band, _tagQZBITMAP* bitmap, uint16_t lastRow);
int16_t EngRLClosePage(DeviceContext* dc, void* handle);
int16_t EngRLCompact(DeviceContext* dc, void* handle, uint32_t bytesWanted);

// The callbacks (table order). A memory handle is the address of a comsvc
// memory block.
uintptr_t RBPAGlobalAlloc(void* ctx, void* owner, uint16_t flags, uint32_t size);
void* RBPAGlobalLock(void* ctx, uintptr_t handle);
uint32_t RBPAGlobalFree(void* ctx, uintptr_t handle, void* unused);
uintptr_t RBPAGlobalReAlloc(void* ctx, void* unused, uintptr_t handle, uint32_t size, uint32_t flags);
int32_t RBPAGlobalUnLock(void* ctx, uintptr_t handle);
uint16_t RBPAWriteSpool(void* planeCode, void* ctx, char* buffer, uint16_t bytes, uint32_t* offset);
void RBPAYieldCallback(void* ctx);
uint32_t RBPARLCompactAll(void* ctx, void* unused, uint32_t bytesWanted);

// Zero-filled memory of the job's general pool; null with *result set on failure.
void* DdiGeneralAlloc(DeviceContext* dc, ULONG size, LONG* result);
// Returns memory to the general pool; 0 or the pool's failure. Null is 0.
LONG DdiGeneralFree(DeviceContext* dc, void* memory);
