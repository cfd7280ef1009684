// Job start and end: the StartDoc and StartPage packets' work, filling the
// device context from the job's DEVMODE, the job end, the pens value, the
// port pool of a pooled printer and the bidirectional switch.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include <ntdevmode.h>

#include "ddi_context.h"
#include "ddi_results.h"

class PerPrinter;
class VPCapabilities;
class Page;
struct DCDriverSettings;
struct PUBLICPAGEDATA;

// NT_FillOutDC flags.
inline constexpr USHORT kFillFirstStartDoc = 0x01;
inline constexpr USHORT kFillReset = 0x10;

// Codes of the job start.
inline constexpr LONG kJobNoFreePort = kDdiNoFreePort;
inline constexpr LONG kJobBidiNotOff = kDdiFailed;
inline constexpr LONG kJobNoMemory = kDdiNoMemory;

// The StartDoc packet's work after its 1320 bytes were taken: 1 yes, 0 no
// (the failure reported with the port name).
int JobStartDoc(DeviceContext* dc, const uint8_t* devmode1312, uint32_t reset);
// The StartPage packet's work: 1 yes, 0 no.
int JobStartPage(DeviceContext* dc);

LONG NT_FillOutDC(DeviceContext* dc, NTDEVMODE devmode, USHORT flags);
// The job end, called by Disable.
LONG CleanupNTJob(DeviceContext* dc);

// The pens value (the capability defaults' first word) while a reference on
// the shared settings store is held. The last argument is not read.
LONG GetPenInfo(VPCapabilities* caps, const NTDEVMODE* devmode, USHORT* pens, USHORT* ignored);

// The port list of a printer is its port setting, ports separated by ",".
// Out buffers hold 256 characters.
int IsPrinterPooled(PerPrinter* printer);
int FindFirstPort(PerPrinter* printer, WCHAR* out);
// Finds current as a whole item of the list (never inside another name).
int FindNextPort(PerPrinter* printer, const WCHAR* current, WCHAR* out);
// The same on a list already in hand.
int IsPortListPooled(const WCHAR* list);
int FirstPortOf(const WCHAR* list, WCHAR* out);
int NextPortOf(const WCHAR* list, const WCHAR* current, WCHAR* out);

// The "Bidi" word of section "Common": off for a pooled printer's job, and
// put back when the job ends or is aborted.
int TurnBiDiOff(USHORT* previous);
int RestoreBidiValue(USHORT previous);

namespace ddi {

// What the job start and end call outside this file: the core, the band
// engine binding, the page object, the image cache and the resolution
// synthesis library. The default set calls the real ones; tests record.
class JobCalls {
 public:
  virtual ~JobCalls() = default;
  virtual LONG LoadCore(ULONG* module);
  virtual LONG FreeCore(ULONG module);
  virtual LONG CapGet(VPCapabilities** out, PerPrinter* printer);
  virtual LONG CapQuery(VPCapabilities* caps, unsigned query, const void* in, void* out);
  virtual LONG CapFree(VPCapabilities* caps);
  // 0 when a virtual printer of the port and model is registered.
  virtual LONG FindVP(WCHAR* port, WCHAR* model);
  virtual LONG CreateDC(int flags, DeviceContext* dc, DCDriverSettings* settings, PUBLICPAGEDATA* page);
  virtual LONG GetVP(DeviceContext* dc);
  virtual LONG DocCreate(DeviceContext* dc);
  virtual LONG DocComplete(DeviceContext* dc);
  virtual LONG DocAbort(DeviceContext* dc);
  virtual LONG DocDestroy(DeviceContext* dc);
  virtual LONG PortNotBusy(WCHAR* port, WCHAR* model);
  virtual LONG ResetDriver(DeviceContext* dc);
  virtual LONG ResetPage(DeviceContext* dc);
  virtual LONG LoadBandEngine(DeviceContext* dc);
  // Creates the job's image cache in the driver data block.
  virtual LONG NewDibCache(DeviceContext* dc);
  // A new page object; null when it cannot be made (*result says why).
  virtual Page* NewPage(DeviceContext* dc, USHORT number, Page* previous, LONG* result);
  virtual PUBLICPAGEDATA* PageDataOf(Page* page);
  // Whether this machine can run resolution synthesis, and its OS code.
  virtual int ResSynPossible(int* osVersion);
  // ResSynInit of the outside library into the job block's handle, the
  // library kept loaded: nonzero when started. Stop: ResSynDeInit, freed.
  virtual int ResSynStart(DeviceContext* dc, int osVersion);
  virtual void ResSynStop(DeviceContext* dc);
};

// The set the next job start gives its job; null restores the default.
void DdiInstallJobCalls(JobCalls* calls);
JobCalls* DdiCurrentJobCalls();
// The set of the job of dc, or the installed one for a job block that has
// none.
JobCalls* JobCallsOf(DeviceContext* dc);

}  // namespace ddi
