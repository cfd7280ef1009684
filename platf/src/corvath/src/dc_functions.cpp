// The device context functions.
#include "dc_functions.h"

#include <cstring>

#include <crossinstancestore.h>
#include <csmemblk.h>
#include <csstring.h>
#include <nt/sysinfo.h>
#include <perprinter.h>
#include <pqxerror.h>

#include "device_context.h"
#include "page_data.h"
#include "page_values.h"
#include "papergeom.h"
#include "printmode.h"
#include "settings_access.h"
#include "virtual_printer.h"
#include "vp_registry.h"
#include "vpcaps.h"

namespace {

constexpr int kShortNameChars = 31;

// Cuts the text to capacity - 1 characters and terminates it; a null source gives an empty string.
// The capacity must be at least 1.
void CopyName(WCHAR* out, size_t capacity, const WCHAR* in) {
  size_t n = 0;
  if (in)
    for (; n + 1 < capacity && in[n]; ++n) out[n] = in[n];
  out[n] = 0;
}

// The printer part of the registry key; on NT 4 the model name, so that
// printers of one model on one port share a virtual printer.
void ShortPrinterName(const WCHAR* printerName, WCHAR (&out)[kShortNameChars + 1]) {
  std::memset(out, 0, sizeof out);
  CopyName(out, kShortNameChars + 1, printerName);
  const DWORD version = GetVersion();
  const unsigned major = version & 0xFF, minor = (version >> 8) & 0xFF;
  // Version 3.95 and later 3.x also take this path. If the lookup fails, the shortened printer
  // name copied above stays in use.
  if (major == 4 || (major == 3 && minor >= 95)) {
    WCHAR model[kShortNameChars + 1] = {};
    if (printerName && ConvertFriendlyToReal(printerName, model, sizeof model) == PerPrinterOK)
      CopyName(out, kShortNameChars + 1, model);
  }
}

bool PoolEmpty(CSMemCollection* pool) { return !pool || pool->GetAmountAllocated() == 0; }

// The record is packed: its pointer fields are assigned, never bound.
CSMemCollection* DeletedPool(CSMemCollection* pool) {
  delete pool;
  return nullptr;
}

// Stops with -3 at the first pool that cannot be made. The pools made before it stay in the
// record.
LONG CreatePools(DeviceContext* dc) {
  dc->pool1 = new CSMemCollection(kDCPoolLimit);
  if (!dc->pool1) return -3;
  dc->pool2 = new CSMemCollection(kDCPoolLimit);
  if (!dc->pool2) return -3;
  dc->bitmapPool = new CSMemCollection();
  if (!dc->bitmapPool) return -3;
  dc->pool3 = new CSMemCollection();
  if (!dc->pool3) return -3;
  return 0;
}

// Releases the printer or the record's own capabilities.
LONG ReleaseBinding(DeviceContext* dc) {
  LONG result = 0;
  if (dc->virtualPrinter) {
    result = dc->virtualPrinter->DCDeInitialize(dc);
    const LONG destroyed = VPDestroy(dc->virtualPrinter);
    // The first failure is the one reported: VPDestroy runs even after a failed DCDeInitialize,
    // but its result counts only if that call succeeded.
    if (result >= 0) result = destroyed;
  } else if (dc->capabilities) {
    // Frees the capabilities only when there is no virtual printer. With one, the pointer came
    // from the printer itself in Bind and is just dropped.
    result = VPCapFreePtr(dc->capabilities);
  }
  dc->virtualPrinter = nullptr;
  dc->capabilities = nullptr;
  return result;
}

LONG Bind(DeviceContext* dc, WCHAR* shortName) {
  VirtualPrinter* vp = nullptr;
  long creator = 0;
  const LONG result = VPGetPointer(dc->portName, dc->identityPortName, shortName, dc->printerName, &vp, &creator);
  // A failed lookup leaves the record's printer and capabilities fields as they were.
  if (result < 0) return result;
  dc->virtualPrinter = vp;
  dc->creatorValue = uint32_t(creator);
  vp->DCInitialize(dc);
  dc->capabilities = vp->Capabilities();
  return 0;
}

LONG FillPaper(DeviceContext* dc, PUBLICPAGEDATA* page, const DCDriverSettings* s, const PrintMode& mode) {
  // The mode is split over two page fields: the first takes the leading bytes, the tail whatever
  // follows them.
  std::memcpy(page->printMode, mode.data(), sizeof page->printMode);
  std::memcpy(&page->printModeTail, mode.data() + sizeof page->printMode, sizeof page->printModeTail);
  ModePlaneResolutions(mode, page->gdiRes, s->orientation == 2, page->blackRes, page->colourRes);
  page->paperSize = s->paperSize;
  page->orientation = s->orientation;
  page->customWidth = s->customWidth;
  page->customHeight = s->customHeight;
  page->jobFlags = 0;
  ULONG bits[2] = {0, 0};
  LONG result = PaperSizeIndextoBitfield(s->paperSize, bits);
  if (result < 0) return result;
  page->paperBits[0] = bits[0];
  page->paperBits[1] = bits[1];
  // The formats at the requested, the graphics and the mode resolution,
  // filled last to first.
  uint16_t* formats[3] = {page->gdiFormat, page->colourFormat, page->blackFormat};
  const uint16_t* res[3] = {page->gdiRes, page->colourRes, page->blackRes};
  // Entry i of formats belongs to entry i of res, so both lists must keep the same order. A
  // failure returns at once, with the formats filled before it left in the page.
  for (int i = 2; i >= 0; --i) {
    PAPERFORMAT f{};
    result = dc->capabilities->GetPaperFormat(&f, bits[0], bits[1], res[i][0], res[i][1], s->orientation,
                                              s->customWidth, s->customHeight);
    if (result < 0) return result;
    std::memcpy(formats[i], f.words, sizeof f.words);
  }
  return 0;
}

}  // namespace

// Translates the capabilities' printer index into the record's own code: 6 gives 1, and both 16
// and 22 give 9. An index not in the table gives 0.
uint32_t DCPrinterCode(uint32_t printerIndex) {
  struct Row {
    uint32_t index, code;
  };
  static constexpr Row kCodes[] = {{0, 4},   {1, 3},   {6, 1},   {7, 2},   {10, 5},  {13, 6},  {14, 7},  {15, 10},
                                   {16, 9},  {17, 8},  {19, 11}, {20, 12}, {21, 18}, {22, 9},  {25, 17}};
  for (const Row& r : kCodes)
    if (r.index == printerIndex) return r.code;
  return 0;
}

LONG DCCreate(int flags, int flags2, DeviceContext* dc, WCHAR* printerName, WCHAR* port, WCHAR* outputPort,
              DCDriverSettings* settings, PUBLICPAGEDATA* page, USHORT deviceType, long callerWord) {
  WCHAR shortName[kShortNameChars + 1];
  ShortPrinterName(printerName, shortName);
  // Answered before the record is touched, so a size query does not need a valid dc.
  if (flags & kDCSizeQuery) return kDeviceContextVersion;
  if (!(flags & (kDCOrdinary | kDCOrdinaryClearCopied | kDCRefill))) {
    PqxLogInternalError(kDCNoKind, u"dev_cont", 564);
    return kDCNoKind;
  }
  if (flags & kDCOrdinaryClearCopied) dc->copiedFlag = 0;
  dc->callerWord = uint32_t(callerWord);
  dc->cancelSelector = 0;
  dc->deviceType = deviceType;
  dc->deviceWord = 258;
  dc->moduleHandle = 0;
  dc->version = kDeviceContextVersion;
  dc->pageWord2 = 0;
  CopyName(dc->printerName, 257, printerName);
  CopyName(dc->portName, 128, port);
  CopyName(dc->identityPortName, 128, port);
  // Without a separate output port, output goes to the port itself.
  CopyName(dc->outputPortName, 128, outputPort ? outputPort : port);

  LONG result = 0;
  // A refill keeps the pools and the printer binding already in the record. It must therefore have
  // been created before, because the capabilities are used again further down.
  if (!(flags & kDCRefill)) {
    if ((result = CreatePools(dc)) < 0) return result;
    if (flags & kDCInformation) {
      // An information context has no virtual printer and holds capabilities of its own. The null
      // pointer here is what later makes ReleaseBinding free them.
      dc->virtualPrinter = nullptr;
      dc->creatorValue = 0;
      PerPrinterErr identityErr = PerPrinterOK;
      PerPrinter identity(&identityErr, dc->portName, dc->printerName);
      VPCapabilities* caps = nullptr;
      result = VPCapGetPtr2(&caps, &identity);
      dc->capabilities = caps;
      if (result < 0) return result;
    } else {
      dc->capabilities = nullptr;
      if ((result = Bind(dc, shortName)) < 0) return result;
    }
  }

  dc->pageWord1 = 0;
  dc->jobFlags = settings->jobFlags;
  dc->copyCount = settings->copies;
  dc->duplex = settings->duplex;
  dc->bitmapFlags = settings->bitmapFlags;
  if (page) {
    page->quality = settings->printQuality;
    page->colourAdjust = settings->pageWord2;
    page->grayscale = settings->pageWord3;
    page->colourRendering = settings->pageWord4;
    page->colourLevel = settings->pageWord5;
    page->objectMode = settings->pageWord6;
    page->modelOption = settings->pageWord7;
    page->media = settings->media;
    page->pens = settings->pens;
    page->jobPens = settings->pens;
    // Must be set before FillPaper runs, which uses this pair as the requested resolution when it
    // asks for the paper format.
    page->gdiRes[0] = settings->requestedResX;
    page->gdiRes[1] = settings->requestedResY;
  }
  int oldSpooler = 0, network = 0, file = 0;
  GetPathAttributes(dc->outputPortName, &oldSpooler, &network, &file);
  dc->oldSpooler = oldSpooler && !network && !file ? 1 : 0;
  std::memcpy(dc->settings, settings->settings, sizeof dc->settings);
  if (page) {
    page->pageBlank = 1;
    page->subSampling = 0;
    page->scanInfo = 0;
    page->renderPending = 1;
  }
  dc->jobWord1 = 1;
  dc->jobWord2 = 0;

  {
    CISErr storeErr = CISErrOK;
    // The store is opened and closed again at the end of this block; only the error matters, and
    // it ends the creation.
    CrossInstanceStore store(&storeErr, u"Common", 0, CISTypeStatmon, u"");
    if (storeErr != CISErrOK) return storeErr;
  }

  PrintMode mode{};
  // Without a page no print mode is looked up, and FillPaper is skipped as well.
  if (page) {
    GetPrintModeParams params;
    params.setAvailablePens(PrintModeTypeMapper::pensType(page->pens));
    params.setMediaType(PrintModeTypeMapper::mediaType(page->media));
    params.setOutputQuality(PrintModeTypeMapper::qualityType(page->quality));
    params.setPageColorMetric(GetPrintModeParams::ColourMany);
    if ((result = dc->capabilities->GetPrintMode(&mode, params)) < 0) return result;
  }
  ULONG printerIndex = 0;
  if ((result = dc->capabilities->GetPrinterIndex(&printerIndex)) < 0) return result;
  dc->zeroWord = 0;
  dc->zeroHalfWord = 0;
  dc->windowsVersion = GetVersion();
  dc->printerCode = DCPrinterCode(printerIndex);
  if (page && (result = FillPaper(dc, page, settings, mode)) < 0) return result;

  // Bit 0 is tested first, so with both bits set secondJobWord is not cleared. With neither, the
  // call reports an error although the record is already filled.
  if (flags2 & 1) return result;
  if (flags2 & 2) {
    dc->secondJobWord = 0;
    return 0;
  }
  PqxLogInternalError(kDCNoSecondFlag, u"dev_cont", 556);
  return kDCNoSecondFlag;
}

// Makes the record's virtual printer match its current port and printer name. An existing binding
// that already matches is kept, and anything else is released before Bind runs.
LONG DCGetVP(DeviceContext* dc) {
  WCHAR shortName[kShortNameChars + 1];
  ShortPrinterName(dc->printerName, shortName);
  LONG result = 0;
  // Capabilities held without a printer belong to the record and must be freed here, as Bind
  // overwrites the pointer.
  if (!dc->virtualPrinter && dc->capabilities) {
    result = VPCapFreePtr(dc->capabilities);
    dc->capabilities = nullptr;
    if (result < 0) return result;
  }
  VirtualPrinter* bound = dc->virtualPrinter;
  if (bound && CSiStrcmpi(bound->PortName(), dc->portName) == 0 &&
      CSiStrcmpi(bound->ShortPrinterName(), shortName) == 0)
    return 0;
  if (bound) {
    // If this step or the next fails, the old binding stays in the record. Both pointers are
    // cleared before VPDestroy, so a failure there cannot leave them dangling.
    if ((result = bound->DevInstall(nullptr, nullptr, nullptr)) < 0) return result;
    if ((result = bound->DCDeInitialize(dc)) < 0) return result;
    dc->virtualPrinter = nullptr;
    dc->capabilities = nullptr;
    if ((result = VPDestroy(bound)) < 0) return result;
  }
  return Bind(dc, shortName);
}

// Turns dc into a copy of source while keeping its own copy count and its pools 1 to 3. The
// printer binding and bitmap pool come over from source.
LONG DCReset(DeviceContext* dc, DeviceContext* source) {
  const uint16_t copies = dc->copyCount;
  CSMemCollection* pool1 = dc->pool1;
  CSMemCollection* pool2 = dc->pool2;
  CSMemCollection* pool3 = dc->pool3;
  CSMemCollection* kept = nullptr;
  // An empty bitmap pool is deleted. One with memory still allocated is carried over as
  // retiredBitmapPool, where DCDestroy looks at it again.
  if (PoolEmpty(dc->bitmapPool))
    dc->bitmapPool = DeletedPool(dc->bitmapPool);
  else
    kept = dc->bitmapPool;
  // Has to come before the copy, which overwrites the pointers it releases. A failure is reported
  // at the end but does not stop the reset.
  const LONG result = ReleaseBinding(dc);
  std::memcpy(static_cast<void*>(dc), source, sizeof(DeviceContext));
  dc->copyCount = copies;
  // Without putting these back, both records would point to source's pools and DCDestroy would
  // delete them twice.
  dc->pool1 = pool1;
  dc->pool2 = pool2;
  dc->pool3 = pool3;
  dc->retiredBitmapPool = kept;
  // Tells DCDestroy that source's printer and bitmap pool now belong to dc. Set after the copy,
  // since setting it earlier would mark dc too and neither record would release them.
  source->copiedFlag = 1;
  return result;
}

LONG DCDestroy(DeviceContext* dc, int flags) {
  // Without bit 0 nothing is released and the call just logs and returns an error. With it, what
  // the record points to is released but not the record itself.
  if (!(flags & 1)) {
    const LONG code = (flags & 2) ? -5 : kDCDestroyNoFlag;
    PqxLogInternalError(code, u"dev_cont", (flags & 2) ? 991 : 996);
    return code;
  }
  LONG result = 0;
  if (!dc->copiedFlag) {
    result = ReleaseBinding(dc);
    // Deleted only when empty, since bitmaps may still be using its memory; the same test guards
    // the retired pool below.
    if (PoolEmpty(dc->bitmapPool)) dc->bitmapPool = DeletedPool(dc->bitmapPool);
  }
  // Pools 1 to 3 go whatever they hold, and for a copied record too, because DCReset leaves each
  // record its own.
  dc->pool1 = DeletedPool(dc->pool1);
  dc->pool2 = DeletedPool(dc->pool2);
  dc->pool3 = DeletedPool(dc->pool3);
  if (PoolEmpty(dc->retiredBitmapPool)) dc->retiredBitmapPool = DeletedPool(dc->retiredBitmapPool);
  return result;
}
