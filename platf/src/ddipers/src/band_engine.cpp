// The band engine binding and its callbacks.
#include "ddi_bandengine.h"

#include <initializer_list>

#include <csmemblk.h>
#include <cssystem.h>
#include <device_context.h>
#include <nt/file.h>

#include "ddi_device16.h"
#include "ddi_driverwords.h"
#include "ddi_page.h"
#include "ddi_results.h"

// Indexed by BandEntry: LoadAndSetupRBPA stores the address of name e in entryPoints[e], and the
// wrappers fetch it by the same number. A changed order here would call the wrong function.
const char* const kBandEntryNames[kBandEntryCount] = {
    "RBOpenPage", "RBColorInfo", "RBClosePage", "RBStretchDIBits", "RBRealizeObject", "RBOutput",
    "RBNTTextOut", "RLClosePage", "RLRenderRPL", "RLOpenPage", "RLCompact"};

namespace {

DeviceContext* Ctx(void* ctx) { return static_cast<DeviceContext*>(ctx); }

// Null when there is no driver data or the name was not found in the library. The wrappers test
// for this before they call.
template <typename Fn>
Fn Entry(DeviceContext* dc, BandEntry e) {
  DRIVERDATA* d = DriverDataOf(dc);
  return d ? reinterpret_cast<Fn>(d->entryPoints[e]) : nullptr;
}

const RBPACALLBACKS* Table(DeviceContext* dc) {
  DRIVERDATA* d = DriverDataOf(dc);
  return d ? reinterpret_cast<const RBPACALLBACKS*>(d->callbacks) : nullptr;
}

// A memory handle given to the engine is the address of its CSMemBlock, so no lookup table is
// needed.
CSMemBlock* Block(uintptr_t handle) { return reinterpret_cast<CSMemBlock*>(handle); }

ULONG FreeIn(CSMemCollection* pool) { return pool ? pool->GetAmountFree() : 0; }

CSMemBlock* NewIn(CSMemCollection* pool, uint32_t size) {
  if (!pool) return nullptr;
  CSMemBlock* block = nullptr;
  if (pool->NewBlockA(size, 0, &block, __FILE__, __LINE__) < 0) return nullptr;
  return block;
}

}  // namespace

LONG LoadAndSetupRBPA(DeviceContext* dc) {
  DRIVERDATA* d = DriverDataOf(dc);
  if (!d) return kDdiBadArgument;
  void* const table[8] = {reinterpret_cast<void*>(&RBPAGlobalAlloc),   reinterpret_cast<void*>(&RBPAGlobalLock),
                          reinterpret_cast<void*>(&RBPAGlobalFree),    reinterpret_cast<void*>(&RBPAGlobalReAlloc),
                          reinterpret_cast<void*>(&RBPAGlobalUnLock),  reinterpret_cast<void*>(&RBPAWriteSpool),
                          reinterpret_cast<void*>(&RBPAYieldCallback), reinterpret_cast<void*>(&RBPARLCompactAll)};
  // Table() hands this array to the engine as an RBPACALLBACKS, so the order of the eight entries
  // is the layout of that structure.
  for (int i = 0; i < 8; ++i) d->callbacks[i] = table[i];
  ULONG module = 0;
  const LONG loaded = CSLoadLibrary(kBandEngineFile, &module);
  // The loader's own code is kept when it has one; a load that succeeds without a module becomes
  // kDdiLibraryNotLoaded.
  if (loaded < 0 || !module) {
    d->bandEngine = 0;
    return loaded < 0 ? loaded : kDdiLibraryNotLoaded;
  }
  d->bandEngine = module;
  // A name that is not found leaves its slot null and does not fail the load. It shows only when
  // the matching wrapper is called.
  for (int e = 0; e < kBandEntryCount; ++e) {
    FARPROC proc = nullptr;
    CSGetProcAddress(module, kBandEntryNames[e], &proc);
    d->entryPoints[e] = reinterpret_cast<void*>(proc);
  }
  return 0;
}

void UnloadBandEngine(DeviceContext* dc) {
  DRIVERDATA* d = DriverDataOf(dc);
  if (!d) return;
  if (d->bandEngine) CSFreeLibrary(d->bandEngine);
  d->bandEngine = 0;
  // With the slots cleared, a late call gets the wrapper's fallback answer instead of jumping into
  // an unloaded library.
  for (void*& e : d->entryPoints) e = nullptr;
}

int16_t EngRBOpenPage(DeviceContext* dc, void* handle, const PAGESTUFFtag* page, uintptr_t renderer) {
  // NBOpenRBPage calls this twice: with a null handle to learn the size of the page's memory, then
  // with that memory to open the page.
  auto fn = Entry<RBOpenPageFn>(dc, kRBOpenPage);
  return fn ? fn(handle, page, renderer, 0, Table(dc), dc, kRecordingBudget) : kEngineMissing;
}

int16_t EngRBClosePage(DeviceContext* dc, void* handle) {
  auto fn = Entry<RBClosePageFn>(dc, kRBClosePage);
  return fn ? fn(handle, dc) : kEngineMissing;
}

int16_t EngRBOutput(DeviceContext* dc, void* handle, int16_t style, int16_t count, const void* points,
                    const void* pen, const void* brush, const void* drawMode, const void* clip,
                    const void* penStyle, const int16_t* polygonCounts) {
  auto fn = Entry<RBOutputFn>(dc, kRBOutput);
  return fn ? fn(handle, dc, style, count, static_cast<const QZPOINT*>(points), pen, brush,
                 static_cast<const DRAWMODE*>(drawMode), static_cast<const QZRECT*>(clip),
                 static_cast<const _tagQZPENSTYLE*>(penStyle), polygonCounts, nullptr)
            : kEngineMissing;
}

int16_t EngRBStretchDIBits(DeviceContext* dc, void* handle, int16_t fGet, int16_t destX, int16_t destY,
                           int16_t destWidth, int16_t destHeight, int16_t srcX, int16_t srcY, int16_t srcWidth,
                           int16_t srcHeight, const void* bits, const void* bitmapInfo, const void* translate,
                           uint32_t rop, const void* brush, const void* drawMode, const void* clip,
                           uint32_t freeBytes, int32_t resSynFlag, uintptr_t resSynHandle) {
  auto fn = Entry<RBStretchDIBitsFn>(dc, kRBStretchDIBits);
  return fn ? fn(handle, dc, fGet, destX, destY, destWidth, destHeight, srcX, srcY, srcWidth, srcHeight, bits,
                 bitmapInfo, translate, rop, brush, static_cast<const DRAWMODE*>(drawMode),
                 static_cast<const QZRECT*>(clip), freeBytes, resSynFlag, resSynHandle)
            : kEngineMissing;
}

int16_t EngRBNTTextOut(DeviceContext* dc, void* handle, uintptr_t resSynHandle, const void* textPacket,
                       const uint32_t* deviceResolution, const char16_t* printerName, const void* clip) {
  // Without the entry point this answers 1, unlike the drawing wrappers above, which answer
  // kEngineMissing.
  auto fn = Entry<RBNTTextOutFn>(dc, kRBNTTextOut);
  return fn ? fn(handle, dc, resSynHandle, textPacket, deviceResolution, printerName, static_cast<const QZRECT*>(clip))
            : 1;
}

int16_t EngRBRealizeObject(DeviceContext* dc, void* handle, int16_t style, const void* object, void* out) {
  auto fn = Entry<RBRealizeObjectFn>(dc, kRBRealizeObject);
  return fn ? fn(handle, dc, style, object, out, 0) : 0;
}

int16_t EngRLOpenPage(DeviceContext* dc, void* handle, const PAGESTUFFtag* page, uintptr_t renderer,
                      void* spoolFile, uint32_t spoolOffset) {
  auto fn = Entry<RLOpenPageFn>(dc, kRLOpenPage);
  if (!fn) return kEngineMissing;
  // The size question carries nothing but zeros.
  if (!handle) return fn(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0);
  return fn(handle, page, renderer, 0, Table(dc), dc, spoolFile, spoolOffset);
}

int16_t EngRLRenderRPL(DeviceContext* dc, void* handle, uint16_t band, _tagQZBITMAP* bitmap, uint16_t lastRow) {
  auto fn = Entry<RLRenderRPLFn>(dc, kRLRenderRPL);
  return fn ? fn(handle, band, bitmap, 0, lastRow) : kEngineMissing;
}

int16_t EngRLClosePage(DeviceContext* dc, void* handle) {
  auto fn = Entry<RLClosePageFn>(dc, kRLClosePage);
  return fn ? fn(handle) : kEngineMissing;
}

int16_t EngRLCompact(DeviceContext* dc, void* handle, uint32_t bytesWanted) {
  auto fn = Entry<RLCompactFn>(dc, kRLCompact);
  return fn ? fn(dc, handle, bytesWanted) : kEngineMissing;
}

uintptr_t RBPAGlobalAlloc(void* ctx, void* owner, uint16_t, uint32_t size) {
  DeviceContext* dc = Ctx(ctx);
  // Playback memory (an owner) comes from the second pool, recording
  // memory from the first.
  CSMemCollection* pool = owner ? dc->pool2 : dc->pool1;
  // Up to three attempts follow: the pool, the pool again after compaction for playback memory,
  // and last a block of its own outside the pools.
  CSMemBlock* block = NewIn(pool, size);
  if (!block && owner) {
    const ULONG free = FreeIn(pool);
    // Asks for the shortfall only: 60000 bytes with 20000 free asks for 40000. When the free total
    // would suffice but the pool still refused, the request is 0, since the subtraction would
    // wrap.
    RBPARLCompactAll(ctx, owner, size > free ? size - free : 0);
    if (DdiStickyError(dc) >= 0) block = NewIn(pool, size);
  }
  if (!block) {
    block = new CSMemBlock(size, 0);
    // A constructor cannot return a failure, so the size reached tells whether the memory was
    // obtained.
    if (block && block->GetSize() < size) {
      delete block;
      block = nullptr;
    }
  }
  if (!block) return 0;
  // The memory is cleared whichever attempt supplied it.
  block->Set(0);
  return reinterpret_cast<uintptr_t>(block);
}

void* RBPAGlobalLock(void*, uintptr_t handle) { return handle ? Block(handle)->Lock() : nullptr; }

uint32_t RBPAGlobalFree(void*, uintptr_t handle, void*) {
  // Deleting a null pointer does nothing, so handle 0 needs no test here.
  delete Block(handle);
  return 0;
}

uintptr_t RBPAGlobalReAlloc(void*, void*, uintptr_t handle, uint32_t size, uint32_t) {
  if (handle) Block(handle)->ReAllocate(size, 0);
  return handle;
}

int32_t RBPAGlobalUnLock(void*, uintptr_t handle) { return handle ? Block(handle)->Unlock() : 0; }

uint16_t RBPAWriteSpool(void* planeCode, void* ctx, char* buffer, uint16_t bytes, uint32_t* offset) {
  DeviceContext* dc = Ctx(ctx);
  // After one failure the later writes are refused without touching the file, and the engine sees
  // 0 for each.
  if (DdiStickyError(dc) < 0) return 0;
  // A job without output accepts the data and drops it; the caller's offset is left unwritten.
  if (DdiJobHasNoOutput(dc)) return 1;
  DDIPage* page = DdiCurrentPage(dc);
  if (!page || !page->spoolFile) {
    DdiSetStickyError(dc, kDdiSpoolWriteFailed);
    return 0;
  }
  // The page's byte count is the file's end: no size query per write.
  LONG high = 0;
  SetFilePointer(page->spoolFile, LONG(page->spoolBytes), &high, FILE_BEGIN);
  DWORD written = 0;
  const BOOL ok = WriteFile(page->spoolFile, buffer, bytes, &written, nullptr);
  // A short write counts as a failure too. The file is dropped and the error made sticky, so the
  // job cannot go on with an incomplete page.
  if (!ok || written != bytes) {
    page->DropSpoolFile();
    DdiSetStickyError(dc, kDdiSpoolWriteFailed);
    return 0;
  }
  // The offset is where this piece begins, taken before the count grows. A first write of 4000
  // bytes gets 0; a following one of 100 gets 4000 and leaves the count at 4100.
  const uint32_t at = page->spoolBytes;
  if (offset) *offset = at;
  const uintptr_t plane = reinterpret_cast<uintptr_t>(planeCode);
  // Each write for a plane overwrites the value, so the page remembers the start of that plane's
  // last piece.
  if (plane == kPlaneBlack) page->blackSpoolOffset = at;
  if (plane == kPlaneColour) page->colourSpoolOffset = at;
  // Advances only after a complete write, which keeps the count equal to the position of the next
  // piece.
  page->spoolBytes += bytes;
  return 1;
}

void RBPAYieldCallback(void*) {}

uint32_t RBPARLCompactAll(void* ctx, void*, uint32_t bytesWanted) {
  DeviceContext* dc = Ctx(ctx);
  DDIPage* page = DdiCurrentPage(dc);
  if (!page) return 0;
  uint32_t gained = 0;
  // The colour plane is compacted first. Both planes are asked for the full amount, and a sticky
  // error raised by the first one skips the second.
  for (void* playback : {page->colourRL, page->blackRL}) {
    if (!playback || DdiStickyError(dc) < 0) continue;
    const ULONG before = FreeIn(dc->pool2);
    EngRLCompact(dc, playback, bytesWanted);
    const ULONG after = FreeIn(dc->pool2);
    // The gain is measured from the pool, not taken from the engine's answer. Free space going
    // from 1000 to 5000 counts as 4000; a fall counts as nothing, because the unsigned difference
    // would wrap.
    if (after > before) gained += after - before;
  }
  return gained;
}

void* DdiGeneralAlloc(DeviceContext* dc, ULONG size, LONG* result) {
  unsigned char* p = nullptr;
  // The memory arrives zeroed. A missing context or pool gives -3, the same code as a pool that
  // reports success without a pointer.
  LONG r = dc && dc->pool3 ? dc->pool3->NewBlockPtrA(size, CSMemNewBlkZero, &p, __FILE__, __LINE__) : -3;
  if (r >= 0 && !p) r = -3;
  if (result) *result = r < 0 ? r : 0;
  return r < 0 ? nullptr : p;
}

LONG DdiGeneralFree(DeviceContext* dc, void* memory) {
  // Freeing null succeeds even without a context or pool, so callers need no test of their own.
  if (!memory) return 0;
  if (!dc || !dc->pool3) return kDdiBadArgument;
  return dc->pool3->DeleteBlockPtr(static_cast<unsigned char*>(memory));
}
