// NEXTBAND and the resets of the driver data.
#include "ddi_bandcontrol.h"

#include <cstring>
#include <new>

#include <device_context.h>
#include <nt/sysinfo.h>
#include <page_values.h>
#include <perprinter.h>
#include <vp_registry.h>

#include "ddi_bandengine.h"
#include "ddi_driverwords.h"
#include "ddi_page.h"
#include "ddi_results.h"

namespace {

// The printer's model name as the virtual printer registry knows it.
void ModelName(DeviceContext* dc, WCHAR (&out)[32]) {
  // HandleNameTypes is given the size in bytes, 64, not the 32 characters. The last character is
  // forced to NUL afterwards, so the name is terminated however much was written.
  std::memset(out, 0, sizeof out);
  HandleNameTypes(dc->printerName, out, int(sizeof out));
  out[31] = 0;
}

// GetVersion keeps the major version in the low byte and the minor in the next. 0x3303 is 3.51 and
// answers no, while 0x0004 is 4.0 and answers yes.
bool NewerSystem() {
  const DWORD version = GetVersion();
  const unsigned major = version & 0xFF, minor = (version >> 8) & 0xFF;
  return major == 4 || (major == 3 && minor >= 95);
}

// Stores the low byte first, one byte at a time, so the caller's buffer needs no 16-bit alignment.
void Put16(char* out, int at, int16_t v) {
  out[at] = char(v & 0xFF);
  out[at + 1] = char((v >> 8) & 0xFF);
}

// Closes a plane's recording page at the page end and frees its handle.
LONG ClosePlane(DeviceContext* dc, void** rb) {
  if (!*rb) return 0;
  const int16_t closed = EngRBClosePage(dc, *rb);
  // The memory goes back even when the engine fails to close, and the handle is then cleared, so a
  // second call finds nothing to do. A failed close is reported before a failed free.
  const LONG freed = DdiGeneralFree(dc, *rb);
  *rb = nullptr;
  if (closed < 0) return DdiStickyError(dc) < 0 ? DdiStickyError(dc) : kDdiFailed;
  return freed < 0 ? freed : 0;
}

// The third NEXTBAND: the recorded page goes to the document and the next
// page object takes its place.
LONG EndOfPage(DeviceContext* dc, DRIVERDATA* d, DDIPage* current) {
  DdiFlushDibCache(dc);
  LONG made = 0;
  // The successor is allocated before the current page is closed, so running out of memory leaves
  // the current page's planes open and untouched.
  DDIPage* next = new (std::nothrow) DDIPage(dc, USHORT(DdiPageCounter(dc) + 1), current, &made);
  if (!next) return kDdiNoMemory;
  LONG result = ClosePlane(dc, &current->blackRB);
  if (result == 0) result = ClosePlane(dc, &current->colourRB);
  if (result < 0) {
    next->DestroyPage(dc, 0);
    delete next;
    DdiMakeCurrent(dc, current);
    return result;
  }
  ddi::PageCore& core = ddi::PageCoreOf(dc);
  // A page that no document will take is destroyed here. If output was expected, the missing
  // document is itself a failure, -4, unless DestroyPage already reported one.
  if (DdiJobHasNoOutput(dc) || !dc->document) {
    result = current->DestroyPage(dc, 0);
    delete current;
    DdiMakeCurrent(dc, nullptr);
    if (result >= 0 && !DdiJobHasNoOutput(dc)) result = -4;
  } else {
    core.SetCopyCount(dc->document, dc->copyCount);
    result = core.RegisterPage(dc->document, dc, current);
  }
  // ResetPageData works on the current page, so the switch must come first. The reset also runs
  // after a failed registration, whose code is still the one returned.
  DdiMakeCurrent(dc, next);
  d->pagePhase = 0;
  const LONG reset = ResetPageData(dc);
  return result < 0 ? result : reset;
}

}  // namespace

// Only 0 means go on; a positive result falls to the default and counts as a failure. For example
// -503 is reported here and answered with -5, while -501 becomes -3.
int16_t NextBandAnswer(DeviceContext* dc, LONG result) {
  switch (result) {
    case 0: return 1;
    case kDdiJobFailed:
      DdiReportError(dc, result);
      return kBandAnswerShown;
    case kDdiOutputFailed:
    case kDdiSpoolWriteFailed:
      if (!dc->oldSpooler) DdiReportError(dc, result);
      return kBandAnswerOutputFailed;
    case kDdiJobCancelled:
      if (NewerSystem()) SetLastError(ERROR_PRINT_CANCELLED);
      return kBandAnswerCancelled;
    case kDdiJobAborted:
    case kDdiStopped:
      if (NewerSystem()) SetLastError(ERROR_PRINT_CANCELLED);
      return kBandAnswerAborted;
    default: return kBandAnswerFailed;
  }
}

uint16_t ControlNEXTBAND(DeviceContext* dc, char* position, char* bandRect) {
  if (!dc) return uint16_t(-1);
  WCHAR model[32];
  ModelName(dc, model);
  DRIVERDATA* d = DriverDataOf(dc);
  DDIPage* page = DdiCurrentPage(dc);
  LONG result = 0;
  // A cancel outranks the sticky error, and both end the call before the phase moves or the
  // caller's buffers are written.
  const int32_t cancel = DdiCancelState(dc);
  if (cancel == 2) {
    result = kDdiJobCancelled;
  } else if (cancel) {
    result = kDdiFailed;
  } else if (DdiStickyError(dc) < 0) {
    result = DdiStickyError(dc);
  } else if (!d || !page) {
    result = kDdiFailed;
  } else {
    const uint16_t* f = page->data.gdiFormat;
    if (position) {
      Put16(position, 0, 0);
      Put16(position, 2, 0);
    }
    if (bandRect) {
      Put16(bandRect, 0, 0);
      Put16(bandRect, 2, 0);
      Put16(bandRect, 4, int16_t(PrintableWidth(f)));
      Put16(bandRect, 6, int16_t(PrintableHeight(f)));
    }
    // Three calls make one page: phase 0 starts the prescan, phase 1 sets up the planes from what
    // it found, and phase 2 closes the page and returns to 0.
    switch (d->pagePhase) {
      case 0:
        DdiSetPageCounter(dc, uint16_t(DdiPageCounter(dc) + 1));
        d->prescan = 1;
        d->pagePhase = 1;
        break;
      case 1:
        d->prescan = 0;
        d->paletteCollection = 0;
        // The phase advances and PageScanComplete runs even when the set-up fails; the failure
        // travels in the answer.
        result = page->NextBand(dc);
        ddi::PageCoreOf(dc).PageScanComplete(dc, model, &page->data);
        d->pagePhase = 2;
        break;
      default: result = EndOfPage(dc, d, page); break;
    }
  }
  return uint16_t(NextBandAnswer(dc, result));
}

LONG ResetDriverData(DeviceContext* dc) {
  WCHAR model[32];
  ModelName(dc, model);
  DdiSetPageCounter(dc, 0);
  if (dc->pageData) dc->pageData->jobFlags = 0;
  DdiSetCancelState(dc, 0);
  PqxSetCancelState(dc->portName, model, int(dc->cancelSelector), 0);
  return ResetPageData(dc);
}

LONG ResetPageData(DeviceContext* dc) {
  DRIVERDATA* d = DriverDataOf(dc);
  DDIPage* page = DdiCurrentPage(dc);
  if (!d || !page) return 0;
  d->pagePhase = 0;
  d->paletteCollection = 1;
  d->forcedColour = 0;
  std::memset(page->data.palette, 0xFF, sizeof page->data.palette);
  page->data.palette[0] = 0;
  page->data.palette[255] = 0xFFFFFF;
  page->data.palette[1] = 0x010000;
  page->data.palette[254] = 0xFEFFFF;
  std::memset(d->paletteOrder, 0, sizeof d->paletteOrder);
  // NBDeterminePageNumColors judges the page by paletteTaken, so a count left over from the last
  // page would raise the next page's colour class.
  d->paletteTop = 1;
  d->paletteTaken = 2;
  std::memset(d->recentLookups, 0, sizeof d->recentLookups);
  page->data.reserved = 0;
  std::memset(d->dibColourTable, 0, sizeof d->dibColourTable);
  std::memset(d->dibClasses, 0, sizeof d->dibClasses);
  return 0;
}
