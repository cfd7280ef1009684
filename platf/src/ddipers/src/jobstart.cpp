// Job start (StartDoc, StartPage, filling the device context from the
// DEVMODE) and job end.
#include <cstring>

#include <nt/memory.h>

#include <crossinstancestore.h>
#include <cslist.h>
#include <dc_functions.h>
#include <device_context.h>
#include <page.h>
#include <page_data.h>
#include <perprinter.h>
#include <settings_access.h>
#include <vpcaps.h>

#include "ddi_driverwords.h"
#include "ddi_jobstart.h"
#include "ddi_results.h"

namespace {

// These two limits leave out the terminator, so buffers need one more element; kListChars is a
// whole array size, hence the "- 1" where it is passed to CopyText.
constexpr unsigned kModelChars = 31;
constexpr unsigned kPortChars = 127;
constexpr unsigned kListChars = 256;
constexpr uint16_t kPaperLetter = 1, kPaperA4 = 9;
constexpr uint16_t kBannerLetter = 270, kBannerA4 = 271;

// Null input gives an empty string. The terminator can land at out[maxChars].
void CopyText(WCHAR* out, const WCHAR* in, unsigned maxChars) {
  unsigned n = 0;
  for (; in && n < maxChars && in[n]; ++n) out[n] = in[n];
  out[n] = 0;
}

struct CommonStore {
  // Must stay declared before store, which receives its address: members are initialised in order,
  // and a later initialiser would wipe out the status the constructor had written.
  CISErr err = CISErrOK;
  CrossInstanceStore store{&err, u"Common", 0, CISTypeStatmon, u""};
  bool ok() const { return err == CISErrOK; }
};

// The identity from the job's printer handle; the handle word is sign
// extended as the platform keeps 32-bit handles.
struct Identity {
  // The member, not the parameter, goes to printer: it is signed, so 0xFFFFFFF0 becomes -16 and
  // widens with its sign. Here too err has to precede printer.
  explicit Identity(uint32_t handle) : handle(LONG(handle)), printer(&err, this->handle) {}
  LONG handle;
  PerPrinterErr err = PerPrinterOK;
  PerPrinter printer;
};

// Simplex and unknown codes print simplex; the binding edge follows the
// orientation.
uint16_t DuplexCode(int16_t duplex, int16_t orientation) {
  // Landscape swaps the two codes: duplex 2 stays 2 in portrait but becomes 3 in landscape.
  const bool landscape = orientation == 2;
  if (duplex == 2) return landscape ? 3 : 2;
  if (duplex == 3) return landscape ? 2 : 3;
  return 1;
}

// Keeps the three page pointers in step, in driverData and in the context. Needs driverData to
// exist; a null page clears all three.
void MakeCurrent(DeviceContext* dc, Page* page) {
  JobOf(dc)->driverData->currentPage = page;
  dc->currentPage = page;
  dc->pageData = page ? ddi::JobCallsOf(dc)->PageDataOf(page) : nullptr;
}

// The page pointers still hold the deleted address afterwards, so MakeCurrent has to follow at
// once. A replacement page that takes the old one as its predecessor must be built before this
// call.
void DestroyCurrent(DeviceContext* dc) {
  Page* page = static_cast<Page*>(JobOf(dc)->driverData->currentPage);
  if (!page) return;
  page->DestroyPage(dc, 0);
  delete page;
}

void StopResSyn(DeviceContext* dc) {
  JOBBLOCK* jb = JobOf(dc);
  if (!jb->resSynStarted) return;
  ddi::JobCallsOf(dc)->ResSynStop(dc);
  jb->resSynHandle = 0;
  jb->resSynStarted = 0;
}

// Only for the best quality (0) on a machine that can afford it.
void StartResSyn(DeviceContext* dc, CommonStore& s) {
  ddi::JobCalls* calls = ddi::JobCallsOf(dc);
  // A reset StartDoc runs this again: the running synthesis ends first.
  StopResSyn(dc);
  USHORT sharpening = 1;
  if (s.ok()) sharpening = s.store.RetrieveOrStoreWord(u"ImageSharpening", sharpening);
  int os = 0;
  // ResSynPossible is asked last and also fills os for the start below. A refusal or a failed
  // start is not an error; the job simply runs without synthesis.
  if (!sharpening || !dc->pageData || dc->pageData->quality != 0 || !calls->ResSynPossible(&os)) return;
  if (calls->ResSynStart(dc, os)) JobOf(dc)->resSynStarted = 1;
}

// The rest of a first StartDoc: image cache, document, brush list.
LONG StartFreshJob(DeviceContext* dc) {
  JOBBLOCK* jb = JobOf(dc);
  ddi::JobCalls* calls = ddi::JobCallsOf(dc);
  LONG result = 0;
  if (jb->driverData && !jb->driverData->dibCache && (result = calls->NewDibCache(dc)) < 0) return result;
  // CleanupNTJob tests jobFlags as well before closing, so the two conditions have to change
  // together.
  if (!dc->jobFlags && (result = calls->DocCreate(dc)) < 0) return result;
  if (!jb->brushList) {
    jb->brushList = new (std::nothrow) CSList();
    if (!jb->brushList) return kJobNoMemory;
  }
  return 0;
}

// Pooled printer: the switch off and the first port without a virtual
// printer of the model.
LONG ChoosePooledPort(DeviceContext* dc, PerPrinter* printer, WCHAR* model, USHORT flags) {
  JOBBLOCK* jb = JobOf(dc);
  jb->bidiTurnedOff = 1;
  USHORT previous = 0;
  if (!TurnBiDiOff(&previous)) return kJobBidiNotOff;
  jb->savedBidi = previous;
  WCHAR port[kListChars] = {};
  if (!FindFirstPort(printer, port)) return 0;
  // FindVP returning 0 means the port already has a virtual printer of this model. With ports A
  // and B and A taken, B is chosen; if B is taken too, next comes back empty and the job fails.
  // Without the first-StartDoc flag the first port is used unchecked.
  while ((flags & kFillFirstStartDoc) && ddi::JobCallsOf(dc)->FindVP(port, model) == 0) {
    WCHAR next[kListChars] = {};
    FindNextPort(printer, port, next);
    if (!next[0]) return kJobNoFreePort;
    CopyText(port, next, kListChars - 1);
  }
  CopyText(dc->portName, port, kPortChars);
  return 0;
}

// The model's pens from its defaults (capability query 8).
LONG PenInfo(ddi::JobCalls* calls, VPCapabilities* caps, USHORT* pens) {
  CrossInstanceStore* shared = nullptr;
  LONG result = CISGetPtr(&shared);
  if (result < 0) return result;
  DEFAULTS defaults{};
  result = calls->CapQuery(caps, 8, nullptr, &defaults);
  if (result >= 0) *pens = USHORT(defaults.defaults & 0xFFFF);
  CISFreePtr(shared);
  return result;
}

// Any exit after CapGet can leave *caps set; NT_FillOutDC frees it, so the early returns here need
// no cleanup of it.
LONG FillOut(DeviceContext* dc, const NTDEVMODE& dm, USHORT flags, Identity& id, VPCapabilities** caps) {
  JOBBLOCK* jb = JobOf(dc);
  ddi::JobCalls* calls = ddi::JobCallsOf(dc);
  if (id.err != PerPrinterOK) return id.err;
  CopyText(dc->printerName, dm.dmPublic.dmDeviceName, CCHDEVICENAME);
  id.printer.GetStr(PerPrinterName, dc->printerName, 256);
  LONG result = 0;
  if (!(flags & kFillReset)) {
    // One reference per job, also when a first StartDoc comes again.
    ULONG module = jb->coreModule;
    if (!module && (result = calls->LoadCore(&module)) < 0) return result;
    if (!module) return kDdiLibraryNotLoaded;
    // DCCreate clears the record's field; the job end frees this one.
    dc->moduleHandle = module;
    jb->coreModule = module;
  }

  DCDriverSettings s{};
  uint16_t paper = uint16_t(dm.dmPublic.dmPaperSize);
  uint32_t noDocument = dm.dmNoDocument;
  // A banner on paper 1 becomes 270 and on paper 9 becomes 271, and the no-document setting is
  // dropped for it. Other sizes pass unchanged.
  if (dm.dmBanner == 1 && (paper == kPaperLetter || paper == kPaperA4)) {
    paper = paper == kPaperLetter ? kBannerLetter : kBannerA4;
    noDocument = 0;
  }
  WCHAR model[kModelChars + 1] = {};
  id.printer.GetStr(PerPrinterModelName, model, kModelChars + 1);
  s.printQuality = dm.dmQualityIndex;
  s.pageWord2 = uint16_t(dm.dmColorAdjust);
  s.pageWord3 = uint16_t(dm.dmGrayscale);

  if ((flags & kFillReset) && jb->bidiTurnedOff) {
    // The job keeps the pool port it chose at the first StartDoc.
  } else if (IsPrinterPooled(&id.printer)) {
    if ((result = ChoosePooledPort(dc, &id.printer, model, flags)) != 0) return result;
  } else {
    jb->bidiTurnedOff = 0;
    id.printer.GetStr(PerPrinterPort, dc->portName, kPortChars);
  }
  // Copied after the port is settled, so pooled and plain printers both end with matching port
  // names.
  CopyText(dc->outputPortName, dc->portName, kPortChars);
  CopyText(dc->jobName, dm.dmJobName, 63);
  if ((flags & kFillFirstStartDoc) && calls->FindVP(dc->portName, model) == 0) return kJobNoFreePort;

  if ((result = calls->CapGet(caps, &id.printer)) < 0) return result;
  // The query gets a pointer to s.printQuality and can change it in place, so that field must be
  // set before this and not be written again before CreateDC.
  OverridePQParams pq{dm.dmMediaIndex, &s.printQuality};
  if ((result = calls->CapQuery(*caps, 13, &pq, nullptr)) < 0) return result;
  USHORT pens = 0;
  if ((result = PenInfo(calls, *caps, &pens)) < 0) return result;

  // Zero stays zero; a grayscale value of 1 becomes 3.
  if (s.pageWord3) s.pageWord3 |= 2;
  s.paperSize = paper;
  s.orientation = uint16_t(dm.dmPublic.dmOrientation);
  s.customWidth = uint16_t(dm.dmCustomWidth);
  s.customHeight = uint16_t(dm.dmCustomHeight);
  s.media = dm.dmMediaIndex;
  s.pens = pens;
  s.jobFlags = uint16_t(noDocument);
  s.duplex = DuplexCode(dm.dmPublic.dmDuplex, dm.dmPublic.dmOrientation);
  s.notRead = uint32_t(int32_t(dm.dmPublic.dmCollate));
  s.copies = uint16_t(dm.dmPublic.dmCopies);
  s.requestedResX = uint16_t(dm.dmPublic.dmPrintQuality);
  s.requestedResY = uint16_t(dm.dmPublic.dmYResolution);
  // A zero dmColorAdjust ignores the DEVMODE's colour choices and uses the fixed values 2, 2 and
  // 1.
  const bool automatic = dm.dmColorAdjust == 0;
  s.pageWord4 = automatic ? 2 : dm.dmColorRendering;
  s.pageWord5 = automatic ? 2 : dm.dmColorLevel;
  s.pageWord6 = automatic ? 1 : dm.dmColorOptionA;
  s.pageWord7 = uint32_t(int32_t(dm.dmModelOption));
  s.bitmapFlags = dm.dmMirrored;

  // CreateDC fills this local copy because a first StartDoc has no page yet; it is copied into the
  // current page below.
  PUBLICPAGEDATA page{};
  if ((result = calls->CreateDC(flags + 8, dc, &s, &page)) < 0) return result;
  if (!(flags & kFillReset)) {
    // LPTR zeroes the block, so dibCache starts null and StartFreshJob knows to create one.
    auto* data = static_cast<DRIVERDATA*>(LocalAlloc(LPTR, sizeof(DRIVERDATA)));
    if (!data) return kJobNoMemory;
    jb->driverData = data;
    Page* first = calls->NewPage(dc, 0, nullptr, &result);
    // Done even when NewPage reported failure, so that a half-built page has an owner; the
    // negative result still reaches the caller through the final return.
    MakeCurrent(dc, first);
  }
  // On a reset this points the context back at the page already held in driverData and overwrites
  // its data with the new settings.
  if (jb->driverData && jb->driverData->currentPage) {
    Page* current = static_cast<Page*>(jb->driverData->currentPage);
    MakeCurrent(dc, current);
    if (dc->pageData) std::memcpy(dc->pageData, &page, sizeof page);
  }
  return result;
}

// A packet's answer: a failure is reported with the port name.
int PacketAnswer(DeviceContext* dc, LONG result) {
  if (result >= 0) return 1;
  DdiReportError(dc, result);
  return 0;
}

}  // namespace

LONG NT_FillOutDC(DeviceContext* dc, NTDEVMODE devmode, USHORT flags) {
  dc->deviceType = 1;
  Identity id(JobOf(dc)->printerHandle);
  VPCapabilities* caps = nullptr;
  const LONG result = FillOut(dc, devmode, flags, id, &caps);
  if (caps) ddi::JobCallsOf(dc)->CapFree(caps);
  return result;
}

// A reset only refills the context and resets the page. A first StartDoc also finds the virtual
// printer, zeroes the page counter, resets the driver, loads the band engine and creates the
// document. Each step runs only if those before it succeeded, and the answer is 1 or 0.
int JobStartDoc(DeviceContext* dc, const uint8_t* devmode1312, uint32_t reset) {
  ddi::JobCalls* calls = ddi::JobCallsOf(dc);
  CommonStore store;
  NTDEVMODE dm;
  // Copied because packet bytes need not be aligned for the structure; the caller must supply at
  // least sizeof dm bytes.
  std::memcpy(&dm, devmode1312, sizeof dm);
  LONG result = 0;
  if (reset) {
    result = NT_FillOutDC(dc, dm, kFillReset);
    if (result >= 0) result = calls->ResetPage(dc);
  } else {
    result = NT_FillOutDC(dc, dm, kFillFirstStartDoc);
    if (result >= 0) result = calls->GetVP(dc);
    if (result >= 0) {
      DdiSetPageCounter(dc, 0);
      result = calls->ResetDriver(dc);
    }
    if (result >= 0) result = calls->LoadBandEngine(dc);
    if (result >= 0) result = StartFreshJob(dc);
  }
  if (result >= 0) StartResSyn(dc, store);
  return PacketAnswer(dc, result);
}

int JobStartPage(DeviceContext* dc) {
  JOBBLOCK* jb = JobOf(dc);
  CrossInstanceStore* shared = nullptr;
  LONG result = CISGetPtr(&shared);
  // Nothing here uses the shared store: the reference goes back at once.
  if (result >= 0) CISFreePtr(shared);
  if (result >= 0 && !jb->driverData) result = kJobNoMemory;
  if (result >= 0) {
    Page* current = static_cast<Page*>(jb->driverData->currentPage);
    // The new page is built while its predecessor is still alive, then the old one is destroyed
    // and the new one takes over. A counter of 0 gives page number 1.
    Page* next = ddi::JobCallsOf(dc)->NewPage(dc, USHORT(DdiPageCounter(dc) + 1), current, &result);
    DestroyCurrent(dc);
    MakeCurrent(dc, next);
  }
  return PacketAnswer(dc, result);
}

LONG CleanupNTJob(DeviceContext* dc) {
  JOBBLOCK* jb = JobOf(dc);
  ddi::JobCalls* calls = ddi::JobCallsOf(dc);
  WCHAR model[kModelChars + 1] = {};
  // Gives PortNotBusy the start of the printer name as model should the conversion leave the
  // buffer alone.
  CopyText(model, dc->printerName, kModelChars);
  ConvertFriendlyToReal(dc->printerName, model, sizeof model);
  StopResSyn(dc);
  if (jb->driverData) {
    LONG made = 0;
    // A fresh page 0 replaces the last one, so that page is destroyed before the document is
    // completed or aborted below.
    Page* fresh = calls->NewPage(dc, 0, static_cast<Page*>(jb->driverData->currentPage), &made);
    DestroyCurrent(dc);
    MakeCurrent(dc, fresh);
  }
  if (!dc->oldSpooler && !dc->jobFlags) {
    if (jb->jobState & kJobAborted)
      calls->DocAbort(dc);
    else
      calls->DocComplete(dc);
    calls->DocDestroy(dc);
    dc->document = nullptr;
  }
  // A failure is kept, not returned yet, so the port and the core library are still released. It
  // outranks the port's result at the end.
  const LONG reset = calls->ResetDriver(dc);
  LONG freed = calls->PortNotBusy(dc->portName, model);
  // One retry; the second answer stands.
  if (freed < 0) freed = calls->PortNotBusy(dc->portName, model);
  if (jb->coreModule) {
    calls->FreeCore(jb->coreModule);
    // Cleared so that a repeated cleanup does not free the library twice.
    jb->coreModule = 0;
  }
  return reset < 0 ? reset : freed;
}

LONG GetPenInfo(VPCapabilities* caps, const NTDEVMODE*, USHORT* pens, USHORT*) {
  // There is no context to take a job's own call table from, so the global one is used.
  return PenInfo(ddi::DdiCurrentJobCalls(), caps, pens);
}
