// The virtual printer: construction over the plug-in, jobs and pages.
#include "virtual_printer.h"

#include <new>

#include <crossinstancestore.h>
#include <cssystem.h>
#include <perprinter.h>
#include <pqxerror.h>

#include "device_context.h"
#include "encapsulator.h"
#include "page_data.h"
#include "qz_wrappers.h"
#include "settings_access.h"
#include "vp_job_renderer.h"
#include "vpcaps.h"


namespace {

// OpenJob calls this once per job to make the renderer. It is shared by the whole process, so a
// change reaches each printer at its next OpenJob, while jobs already open keep the renderer they
// have.
VPRendererFactory rendererFactory = VPMakeEngineRenderer;

// `capacity` counts the terminator, so a 64-element buffer keeps at most 63 characters and a
// longer name is cut. A null `in` gives an empty string. `capacity` must be at least 1, because
// the terminator is written in every case.
void CopyName(WCHAR* out, size_t capacity, const WCHAR* in) {
  size_t n = 0;
  if (in)
    for (; n + 1 < capacity && in[n]; ++n) out[n] = in[n];
  out[n] = 0;
}

// Maps the encapsulator type from the capability data to its plug-in. Null means there is no
// plug-in for the type, which the constructor reports as kVPBadEncapsulatorType.
const WCHAR* PluginFile(uint32_t type) {
  switch (type) {
    case 1: return u"pcldencp.DLL";
    case 3: return u"altencp.DLL";
    default: return nullptr;
  }
}

// The settings word "TestHeader": 0 or 1, anything else 0. False when the
// store cannot be opened.
bool ReadTestHeader(uint16_t* value) {
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, u"Common", 0, CISTypeStatmon, u"");
  if (e != CISErrOK) return false;
  const uint16_t v = store.RetrieveWord(u"TestHeader");
  *value = v == 1 ? 1 : 0;
  return true;
}

using THDRImageHeaderFn = LONG (*)(DeviceContext* dc, BITMAP_OBJ* band, USHORT xResolution, USHORT yResolution,
                                   int flags);
// The hook's result that asks to be called again for the next band. Any other result ends the
// sequence until a band at row 0 starts a new one.
constexpr LONG kTestHeaderAgain = -2400;

}  // namespace

// Returns the factory that was in place so the caller can put it back later. With a null factory
// OpenJob fails with -3.
VPRendererFactory VPSetRendererFactory(VPRendererFactory factory) {
  VPRendererFactory previous = rendererFactory;
  rendererFactory = factory;
  return previous;
}

// The object exists even when `*err` comes back negative, and VPCreate then deletes it. A failing
// path must therefore leave `module_` at 0 and `encapsulator_` null once it has released them, or
// the destructor would release them a second time.
VirtualPrinter::VirtualPrinter(WCHAR* port, WCHAR* identityPort, WCHAR* shortPrinterName, WCHAR* fullPrinterName,
                               long* err) {
  *err = 0;
  PerPrinterErr identityErr = PerPrinterOK;
  // The full printer name identifies the printer; when it is null or empty the short name is used
  // instead.
  PerPrinter identity(&identityErr, identityPort,
                      fullPrinterName && *fullPrinterName ? fullPrinterName : shortPrinterName);
  CopyName(portName_, 128, port);
  CopyName(identityPortName_, 128, identityPort);
  CopyName(shortPrinterName_, 64, shortPrinterName);
  CopyName(fullPrinterName_, 257, fullPrinterName);

  const int capErr = VPCapGetPtr2(&capabilities_, &identity);
  if (capErr < 0) {
    capabilities_ = nullptr;
    PqxLogInternalError(capErr, u"vp", 179);
    *err = capErr;
    return;
  }
  // Word 7 of this data selects the plug-in library, so the capabilities have to be loaded before
  // the encapsulator can be.
  EncapsulatorData data{};
  long result = capabilities_->GetEncapsulatorData(&data);
  if (result < 0) {
    *err = result;
    return;
  }
  const WCHAR* file = PluginFile(data.words[7]);
  if (!file) {
    PqxLogInternalError(kVPBadEncapsulatorType, u"vp", 230);
    *err = kVPBadEncapsulatorType;
    return;
  }
  result = CSLoadLibrary(file, &module_);
  if (result < 0) {
    module_ = 0;
    *err = result;
    return;
  }
  FARPROC entry = nullptr;
  if (CSGetProcAddress(module_, kLoadEncapsulatorName, &entry) < 0 || !entry) {
    CSFreeLibrary(module_);
    module_ = 0;
    *err = kVPNoEntryPoint;
    return;
  }
  // The plug-in fills in `encapsulator_` itself and may do so even when it fails, hence the delete
  // below. The object goes before the library is freed because its code can live in that library.
  result = reinterpret_cast<LoadEncapsulatorFn>(reinterpret_cast<void (*)()>(entry))(&encapsulator_, capabilities_, portName_, fullPrinterName_);
  if (result < 0) {
    delete encapsulator_;
    encapsulator_ = nullptr;
    CSFreeLibrary(module_);
    module_ = 0;
  }
  *err = result;
}

// StopDSM comes first, while the capabilities and the encapsulator still exist. The library is
// unloaded last, since deleting the encapsulator can run code inside it.
VirtualPrinter::~VirtualPrinter() {
  StopDSM();
  PqxYield(nullptr, 4, 0);
  delete capabilities_;
  delete encapsulator_;
  if (module_) CSFreeLibrary(module_);
}

// The two counting methods called here and in DCDeInitialize are empty, so these calls do not keep
// the printer alive. Its lifetime is decided by the `bindings` count in the registry, through
// VPGetPointer and VPDestroy.
LONG VirtualPrinter::DCInitialize(DeviceContext*) {
  IncrementReferenceCount();
  return 0;
}

LONG VirtualPrinter::DCDeInitialize(DeviceContext*) {
  DecrementReferenceCount();
  return 0;
}

LONG VirtualPrinter::DCReInitialize(DeviceContext*, DeviceContext*) { return 0; }
LONG VirtualPrinter::DevInstall(WCHAR*, WCHAR*, WCHAR*) { return 0; }
void VirtualPrinter::IncrementReferenceCount() {}
void VirtualPrinter::DecrementReferenceCount() {}

// Ends the job on this side only. Callers still have to call the encapsulator's EndJob, and do so
// afterwards, so that the renderer is destroyed while the encapsulator's job is still open.
void VirtualPrinter::ClearJob() {
  jobToken_ = 0;
  delete renderer_;
  renderer_ = nullptr;
}

// Undoes as much of OpenJob as had been done: `tokenSet` says BeginJob was reached,
// `eventsSuppressed` that events must be switched on again. The renderer goes before EndJob(1), as
// in a normal close. Returns `code` so that OpenJob can fail in one statement.
LONG VirtualPrinter::EndFailedJobStart(LONG code, bool eventsSuppressed, bool tokenSet, void** token) {
  delete renderer_;
  renderer_ = nullptr;
  if (tokenSet) encapsulator_->EndJob(1);
  jobToken_ = 0;
  *token = nullptr;
  if (eventsSuppressed) encapsulator_->EnableEvents();
  return code;
}

// One job at a time: a non-zero `jobToken_` means a job is open. Events stay suppressed from here
// until the job has fully started or has been undone, so each exit after SuppressEvents succeeds
// must enable them again.
LONG VirtualPrinter::OpenJob(DeviceContext* dc, void** token) {
  if (jobToken_) {
    *token = nullptr;
    PqxLogInternalError(kVPJobAlreadyOpen, u"vp", 470);
    return kVPJobAlreadyOpen;
  }
  if (!encapsulator_) return kVPNoEncapsulator;
  CopyName(jobName_, 64, dc->jobName);
  LONG result = encapsulator_->SuppressEvents();
  const bool suppressed = result >= 0;
  if (!suppressed) return EndFailedJobStart(result, false, false, token);
  if (encapsulator_->StatusLevel() != 0) {
    result = StartDSM(dc->portName, 7);
    if (result < 0) return EndFailedJobStart(result, suppressed, false, token);
  }
  // Set before BeginJob so that a failure from there on is undone with EndJob(1). The token is the
  // same constant for each job; CloseJob compares it with the one the caller hands back.
  jobToken_ = kVPJobToken;
  *token = reinterpret_cast<void*>(uintptr_t(jobToken_));
  result = encapsulator_->BeginJob(dc, dc->jobFlags, dc->outputPortName, dc->printerName, long(dc->cancelSelector),
                                   dc->portName, long(dc->secondJobWord));
  if (result < 0) return EndFailedJobStart(result, suppressed, true, token);
  result = rendererFactory ? rendererFactory(capabilities_, dc, &renderer_) : -3;
  // A factory that reports success without giving a renderer counts as a failure, because the page
  // methods use `renderer_` without checking it.
  if (result >= 0 && !renderer_) result = -3;
  if (result < 0) return EndFailedJobStart(result, suppressed, true, token);
  encapsulator_->EnableEvents();
  return 0;
}

LONG VirtualPrinter::CloseJob(DeviceContext*, void* token) {
  if (!jobToken_) {
    PqxLogInternalError(kVPNoJob, u"vp", 526);
    return kVPNoJob;
  }
  if (reinterpret_cast<uintptr_t>(token) != jobToken_) {
    PqxLogInternalError(kVPWrongToken, u"vp", 533);
    return kVPWrongToken;
  }
  // The token is cleared before EndJob, so the job counts as closed here even when EndJob returns
  // an error, and a new OpenJob is accepted.
  ClearJob();
  const LONG result = encapsulator_->EndJob(0);
  jobName_[0] = 0;
  return result;
}

// Acts only for driver mode 1 with a job open, and otherwise reports success without doing
// anything. EndJob gets 1 here and after a failed start, but 0 from CloseJob.
LONG VirtualPrinter::AbortJob(DeviceContext*, CANCEL_STATE, DRIVER_MODE driverMode) {
  if (driverMode != 1 || !jobToken_) return 0;
  ClearJob();
  encapsulator_->EndJob(1);
  jobName_[0] = 0;
  return 0;
}

// Needs an open job, since `renderer_` exists only between OpenJob and CloseJob or AbortJob. The
// encapsulator begins the page before the renderer starts it, and the renderer receives the paper
// format for the requested resolution.
LONG VirtualPrinter::StartPage(DeviceContext* dc, PUBLICPAGEDATA* page, USHORT pageNumber, int flag,
                               USHORT pageWord, USHORT xResolution, USHORT yResolution) {
  LONG result = encapsulator_->BeginPage(page, pageNumber, dc);
  if (result < 0) return result;
  nextRasterRow_ = 0;
  PAPERFORMAT format{};
  result = capabilities_->GetPaperFormat(&format, page->paperBits[0], page->paperBits[1], xResolution, yResolution,
                                         page->orientation, page->customWidth, page->customHeight);
  if (result < 0) return result;
  return renderer_->StartPage(encapsulator_, dc->bitmapPool, page, dc->blackBand, dc->colourBand, &format,
                              dc->printerCode, dc, pageNumber, flag, pageWord, xResolution, yResolution);
}

// Raster rows are counted from the top of the page, so the position starts again at 0 here as well
// as in StartPage.
LONG VirtualPrinter::TopOfPage(DeviceContext*, PUBLICPAGEDATA* page) {
  nextRasterRow_ = 0;
  return renderer_->TopOfPage(page);
}

LONG VirtualPrinter::SetGraphicsMode(DeviceContext*, PUBLICPAGEDATA* page, BITMAP_OBJ* colourBand, USHORT colourX,
                                     USHORT colourY, BITMAP_OBJ* blackBand, USHORT blackX, USHORT blackY) {
  return renderer_->SetGraphicsMode(page, colourBand, colourX, colourY, blackBand, blackX, blackY);
}

LONG VirtualPrinter::ReceiveBitmaps(DeviceContext* dc, PUBLICPAGEDATA* page, short colourX0, short colourRow,
                                    BITMAP_OBJ* colourBand, USHORT colourXRes, USHORT colourYRes, short blackX0,
                                    short blackRow, BITMAP_OBJ* blackBand, USHORT blackXRes, USHORT blackYRes,
                                    short* out1, short* out2) {
  int inches = 0;
  // Starts at 1 so that a call with no usable band is not taken for the first band of a page,
  // which is the one at row 0.
  int row = 1;
  if (colourBand && colourYRes) {
    // Whole inches down the page: row 1250 at 600 rows per inch gives 2. The colour band decides
    // when it is present with a resolution, otherwise the black band does.
    inches = colourRow / int(colourYRes);
    row = colourRow;
  } else if (blackBand && blackYRes) {
    inches = blackRow / int(blackYRes);
    row = blackRow;
  }
  LONG result = encapsulator_->SetRasterFlag(inches);
  if (result < 0) return result;
  uint16_t setting = 0;
  // A store that cannot be opened skips the hook; the band still prints.
  if ((row == 0 || testHeaderState_) && ReadTestHeader(&setting)) {
    testHeaderSetting_ = setting;
    if (setting == 1) {
      ULONG module = 0;
      if (CSLoadLibrary(u"testhdr.DLL", &module) >= 0) {
        FARPROC entry = nullptr;
        if (CSGetProcAddress(module, "THDRImageHeader", &entry) >= 0 && entry) {
          BITMAP_OBJ* band = blackBand ? blackBand : colourBand;
          const USHORT x = blackBand ? blackXRes : colourXRes;
          const USHORT y = blackBand ? blackYRes : colourYRes;
          // The first call passes 15; calls made because the hook asked to continue pass 0. The
          // black band is preferred over the colour band, together with its own resolutions.
          const LONG r = reinterpret_cast<THDRImageHeaderFn>(reinterpret_cast<void (*)()>(entry))(dc, band, x, y, testHeaderState_ ? 0 : 15);
          testHeaderState_ = r == kTestHeaderAgain ? 1 : 0;
        }
        CSFreeLibrary(module);
      }
    }
  }
  return renderer_->ReceiveBitmaps(page, dc->bitmapFlags, colourX0, colourRow, colourBand, colourXRes, colourYRes,
                                   blackX0, blackRow, blackBand, blackXRes, blackYRes, out1, out2);
}

// The renderer goes first, so that rows it still holds can go out above the gap before the
// encapsulator moves down.
LONG VirtualPrinter::ReceiveBlankBand(DeviceContext*, long height) {
  renderer_->ReceiveBlankBand(height);
  return encapsulator_->SkipVertical(0, height);
}

LONG VirtualPrinter::ReceiveRaster(DeviceContext* dc, ULONG y, ULONG, BYTE* black, BYTE* cyan, BYTE* magenta,
                                   BYTE* yellow, ULONG blackBits, ULONG rows, ULONG colourBits, ULONG blackRows) {
  PUBLICPAGEDATA* page = dc->pageData;
  // The format at the requested resolution: height less both margins.
  const uint16_t* f = page->gdiFormat;
  // The last row that may be printed. With f[1] = 3300 and margins of 50 and 50 it is 3198. Signed
  // 64-bit arithmetic keeps the result negative when the margins exceed the height.
  const int64_t last = int64_t(f[1]) - f[8] - f[9] - 2;
  const ULONG row = y / 12;
  if (nextRasterRow_ < row) {
    // Closes the gap between the end of the previous raster and this one, at 4 units a row. With y
    // = 1200 the row is 100; if the last raster ended at 90, the skip is 40.
    const LONG r = encapsulator_->SkipVertical(0, long(row - nextRasterRow_) * 4);
    (void)r;
  }
  // `rows` counts two for each raster row, so 8 colour rows advance by 4 when there are no black
  // rows. The advance uses the counts before they are clipped below.
  nextRasterRow_ = row + (blackRows ? blackRows : rows / 2);
  const LONG result = encapsulator_->SetRasterFlag(0);
  if (result != 0) return result;
  if (last < int64_t(row)) return 0;
  // Clips the raster to the last printable row. With last = 100 and row = 98, 4 black rows become
  // 3 (98, 99 and 100), and 8 colour rows become 6, which is the same three rows at two each.
  if (int64_t(row) + blackRows > last) blackRows = ULONG(last - row + 1);
  if (int64_t(row) + rows / 2 > last) rows = ULONG((last - row) * 2 + 2);
  return renderer_->ReceiveRaster(page, black, cyan, magenta, yellow, blackBits, rows, colourBits, blackRows);
}

LONG VirtualPrinter::ReceiveText(DeviceContext*, TEXTLISTELM* element, int value) {
  return renderer_->ReceiveText(element, value);
}

// Goes straight to the encapsulator, past the renderer, so the bytes are not rasterised or
// clipped.
LONG VirtualPrinter::ReceiveRaw(DeviceContext*, BYTE* data, ULONG length) {
  return encapsulator_->WriteRaw(data, long(length));
}

// The renderer finishes first, so that what it still holds reaches the encapsulator before
// FinishPage.
LONG VirtualPrinter::EndPage(DeviceContext*, long* out1, ULONG* out2) {
  renderer_->EndPage(out1, out2);
  return encapsulator_->FinishPage();
}

// The pick is encapsulated only when bit 0x80 of word 4 is set and both `oldSpooler` and
// `jobFlags` are 0. Otherwise the result is that of reading the capability data.
LONG VirtualPrinter::PageScanComplete(DeviceContext* dc, PUBLICPAGEDATA* page) {
  EncapsulatorData data{};
  LONG result = capabilities_->GetEncapsulatorData(&data);
  if (result < 0) return result;
  if ((data.words[4] & 0x80) && dc->oldSpooler == 0 && dc->jobFlags == 0)
    result = encapsulator_->EncapsulatePick(page, dc);
  return result;
}

// Saved pages are not kept here: both calls report success and do nothing.
LONG VirtualPrinter::PrintSavedPage(DeviceContext*, USHORT) { return 0; }
LONG VirtualPrinter::DeleteSavedPage(DeviceContext*, USHORT) { return 0; }

LONG VirtualPrinter::PickAndKick(DeviceContext* dc) {
  encapsulator_->PickAndKick(dc);
  return 0;
}

LONG VirtualPrinter::SetEncapsulatorOptions(ULONG options) { return encapsulator_->SetOptions(options); }
LONG VirtualPrinter::UseIO() { return encapsulator_->UseIO(0, nullptr); }
LONG VirtualPrinter::FreeIO() {
  encapsulator_->FreeIO();
  return 0;
}
LONG VirtualPrinter::GetFwVersion(char* out) { return encapsulator_->GetFwVersion(out); }
LONG VirtualPrinter::GetBufferSize(ULONG* out) {
  encapsulator_->GetBufferSize(out);
  return 0;
}
LONG VirtualPrinter::SendData(void* data, ULONG length) { return encapsulator_->SendData(data, length); }
LONG VirtualPrinter::EchoData(void* data, ULONG length) { return encapsulator_->EchoData(data, length); }
LONG VirtualPrinter::BGMonDoError(ULONG, short, void*) { return 1; }
void VirtualPrinter::CloseBG() {}
