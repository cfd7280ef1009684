// The calls of the job start and end into the core, the band-engine
// binding, the page object, the image cache and resolution synthesis.
#include <new>

#include <cssystem.h>
#include <dc_functions.h>
#include <device_context.h>
#include <document.h>
#include <page.h>
#include <vp_registry.h>
#include <vpcaps.h>

#include "ddi_bandcontrol.h"
#include "ddi_context.h"
#include "ddi_bandengine.h"
#include "ddi_dibcache.h"
#include "ddi_jobstart.h"
#include "ddi_page.h"

namespace ddi {
namespace {

JobCalls g_defaultCalls;
// Never null: DdiInstallJobCalls puts the default object back when it is handed null.
JobCalls* g_calls = &g_defaultCalls;

using ResSynInitFn = int (*)(uintptr_t*, int);
using ResSynDeInitFn = int (*)(uintptr_t);

// Null means the name was not found, so callers test the result before calling through it.
template <typename Fn>
Fn Entry(ULONG module, const char* name) {
  FARPROC p = nullptr;
  if (CSGetProcAddress(module, name, &p) < 0) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(p));
}

}  // namespace

LONG JobCalls::LoadCore(ULONG* module) { return CSLoadLibrary(u"vpcore.dll", module); }
LONG JobCalls::FreeCore(ULONG module) { return CSFreeLibrary(module); }
LONG JobCalls::CapGet(VPCapabilities** out, PerPrinter* printer) { return VPCapGetPtr2(out, printer); }
LONG JobCalls::CapQuery(VPCapabilities* caps, unsigned query, const void* in, void* out) {
  return VPGetCapabilities(caps, query, in, out);
}
LONG JobCalls::CapFree(VPCapabilities* caps) { return VPCapFreePtr(caps); }

LONG JobCalls::FindVP(WCHAR* port, WCHAR* model) {
  VirtualPrinter* vp = nullptr;
  return VPFindPointer(port, model, &vp);
}

// The names come from the context itself, so FillOut must have filled printerName, portName and
// outputPortName before this call.
LONG JobCalls::CreateDC(int flags, DeviceContext* dc, DCDriverSettings* settings, PUBLICPAGEDATA* page) {
  return DCCreate(flags, 1, dc, dc->printerName, dc->portName, dc->outputPortName, settings, page, 1, 0);
}

LONG JobCalls::GetVP(DeviceContext* dc) { return DCGetVP(dc); }
LONG JobCalls::DocCreate(DeviceContext* dc) { return ::DocCreate(&dc->document, dc, 0, 0); }
// A job start that failed before the document leaves none to close.
LONG JobCalls::DocComplete(DeviceContext* dc) { return dc->document ? DocDocumentComplete(dc->document, dc) : 0; }
LONG JobCalls::DocAbort(DeviceContext* dc) {
  return dc->document ? DocAbortDocument(dc->document, dc, CANCEL_STATE(1), DRIVER_MODE(1)) : 0;
}
// dc->document keeps its old value here; CleanupNTJob clears it right after.
LONG JobCalls::DocDestroy(DeviceContext* dc) { return dc->document ? ::DocDestroy(dc->document) : 0; }
LONG JobCalls::PortNotBusy(WCHAR* port, WCHAR* model) { return SetVPPortNotBusy(port, model); }

LONG JobCalls::ResetDriver(DeviceContext* dc) { return ResetDriverData(dc); }
LONG JobCalls::ResetPage(DeviceContext* dc) { return ResetPageData(dc); }
LONG JobCalls::LoadBandEngine(DeviceContext* dc) { return LoadAndSetupRBPA(dc); }

// No cache when the allocation fails: the job goes on without one.
LONG JobCalls::NewDibCache(DeviceContext* dc) {
  LONG result = 0;
  auto* cache = new (std::nothrow) DIBCACHE(dc, kDibCacheSize, &result);
  // The constructor reports failure through result while the object still exists, so it has to be
  // deleted here. The dibCache field is then left untouched.
  if (cache && result < 0) {
    delete cache;
    return result;
  }
  JobOf(dc)->driverData->dibCache = cache;
  return 0;
}

// Page and result must both be looked at. A constructor failure gives back a page together with a
// negative result, and the caller owns that page; a failed allocation gives null and -3.
Page* JobCalls::NewPage(DeviceContext* dc, USHORT number, Page* previous, LONG* result) {
  *result = 0;
  auto* page = new (std::nothrow) DDIPage(dc, number, previous, result);
  if (!page && *result >= 0) *result = -3;
  return page;
}

// The cast holds only for pages built as DDIPage, as NewPage does. The pointer leads into the page
// itself and dies with it.
PUBLICPAGEDATA* JobCalls::PageDataOf(Page* page) { return &static_cast<DDIPage*>(page)->data; }

int JobCalls::ResSynPossible(int* osVersion) {
  const TQZSysArch arch = CSSystemArchitecture();
  *osVersion = CSGetOSVersion();
  return arch >= TQZArch486 && arch != TQZArchNotIntel && CSHaveFloatingPoint() &&
         (*osVersion == CSOSWin95 || *osVersion == CSOSWinNT);
}

// Returns 1 only when synthesis is running. resSynModule is stored last, after init succeeded, so
// a failed start has already released the library and leaves ResSynStop nothing to undo.
int JobCalls::ResSynStart(DeviceContext* dc, int osVersion) {
  JOBBLOCK* jb = JobOf(dc);
  ULONG module = 0;
  if (CSLoadLibrary(u"ressynthu.dll", &module) < 0) return 0;
  auto init = Entry<ResSynInitFn>(module, "ResSynInit");
  if (!init || !init(&jb->resSynHandle, osVersion)) {
    jb->resSynHandle = 0;
    CSFreeLibrary(module);
    return 0;
  }
  jb->resSynModule = module;
  return 1;
}

void JobCalls::ResSynStop(DeviceContext* dc) {
  JOBBLOCK* jb = JobOf(dc);
  if (!jb->resSynModule) return;
  // ResSynDeInit lives in the library, so it must run before CSFreeLibrary unloads that code.
  if (jb->resSynHandle)
    if (auto deinit = Entry<ResSynDeInitFn>(jb->resSynModule, "ResSynDeInit")) deinit(jb->resSynHandle);
  CSFreeLibrary(jb->resSynModule);
  // A zero module turns a second stop into a no-op. The handle is left for the caller to clear.
  jb->resSynModule = 0;
}

// The pointer is kept, not copied, so the installed object must outlive its use.
void DdiInstallJobCalls(JobCalls* calls) { g_calls = calls ? calls : &g_defaultCalls; }
JobCalls* DdiCurrentJobCalls() { return g_calls; }

// A job's own table wins over the global one; a null context or a context without a job falls back
// to the global.
JobCalls* JobCallsOf(DeviceContext* dc) {
  JOBBLOCK* jb = dc ? JobOf(dc) : nullptr;
  return jb && jb->jobCalls ? jb->jobCalls : g_calls;
}

}  // namespace ddi
