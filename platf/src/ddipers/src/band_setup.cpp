// The first-band page set-up: page colour, print mode, planes, bands, the
// engine's recording pages and the page's spool file.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include <cap_format.h>
#include <crossinstancestore.h>
#include <cssystem.h>
#include <device_context.h>
#include <nt/file.h>
#include <nt/module.h>
#include <nt/process.h>
#include <nt/sysinfo.h>
#include <pagescan.h>
#include <plat/root.h>
#include <pqxerror.h>
#include <page_values.h>
#include <printmode.h>
#include <render_config.h>
#include <vpcaps_records.h>

#include "ddi_bandengine.h"
#include "ddi_driverwords.h"
#include "ddi_page.h"
#include "ddi_results.h"

namespace {

constexpr const WCHAR* kSource = u"ddi_bandsetup";

// Fields of the page's print mode.
// A word of section "Common", the default stored when it is missing.
uint16_t CommonWord(CrossInstanceStore& store, const WCHAR* key, uint16_t def) {
  return store.RetrieveOrStoreWord(key, def);
}


// For example engine code -6 becomes -11, while an unlisted -9 becomes kDdiFailed.
LONG MapOpenFailure(LONG code) {
  return DdiMapEngineFailure(kDdiOpenFailures, std::size(kDdiOpenFailures), code, kDdiFailed);
}

// Creates a private folder for the page's spool file and the file itself,
// both exclusively, under a name nobody used before.
LONG CreateSpoolFile(DDIPage* page) {
  const std::u16string temp(plat::path::kTempDir);
  // The result is ignored because the folder normally exists already; if it is truly missing,
  // creating the private folder below fails and reports it.
  CreateDirectoryW(temp.c_str(), nullptr);
  const DWORD pid = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    char folderA[64];
    // The name joins the process id, the low 24 bits of the page's address and the attempt, all in
    // hexadecimal. Process 420, address bits 0x3F20 and the first attempt give \qz1a4.3f20.0.
    std::snprintf(folderA, sizeof folderA, "\\qz%lx.%lx.%x", static_cast<unsigned long>(pid),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(page) & 0xFFFFFFu), attempt);
    std::u16string folder = temp;
    for (const char* c = folderA; *c; ++c) folder.push_back(char16_t(*c));
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
      // Only a name already taken is worth another attempt; any other error would meet the next
      // name as well.
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return kDdiNoSpoolFile;
    }
    const std::u16string name = folder + u"\\qzspool.tmp";
    // Share mode 0 keeps others from opening the file while it is in use, and CREATE_NEW fails
    // rather than reuse an existing one.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !file) {
      // Nothing else knows of this folder yet, so it must be removed here or it would stay behind.
      RemoveDirectoryW(folder.c_str());
      return kDdiNoSpoolFile;
    }
    page->spoolFile = file;
    std::memset(page->spoolName, 0, sizeof page->spoolName);
    for (size_t i = 0; i < name.size() && i < 259; ++i) page->spoolName[i] = name[i];
    return 0;
  }
  return kDdiNoSpoolFile;
}

}  // namespace

LONG DDIPage::NextBand(DeviceContext* dc) {
  // The order of the steps matters: each reads what earlier ones stored in the page or the driver
  // data. The prescan decides the colour class, the class helps choose the print mode, the mode
  // decides the planes, and the planes are then opened. A negative result ends the chain at once.
  LONG result = NBBannerHack(dc);
  if (result < 0) return result;
  CISErr storeErr = CISErrOK;
  CrossInstanceStore store(&storeErr, u"Common", 0, CISTypeStatmon, u"");
  if (storeErr != CISErrOK) return storeErr;
  EncapsulatorData encapsulator{};
  if ((result = ddi::PageCoreOf(dc).GetCapabilities(dc, 5, nullptr, &encapsulator)) < 0) return result;
  data.pens = data.modelOption == 1 ? 24 : 22;
  data.subSampling = CommonWord(store, u"SubSampling", 0);
  int mono = 0, colour = 0, grey = 0;
  NBDetermineMonoColorAndGray(dc, &mono, &colour, &grey);
  if ((result = NBDoTestAuto(dc)) < 0) return result;
  NBDeterminePageNumColors(dc, grey, colour);
  if ((result = NBSetupPrintModes(dc, mono, colour)) < 0) return result;
  if ((result = NBResBitDepthRenderCalc(dc)) < 0) return result;
  return NBSetupAndOpenWCPS(dc);
}

LONG DDIPage::NBBannerHack(DeviceContext* dc) {
  if (data.paperBits[0] != 0x20000 && data.paperBits[0] != 0x10000) return 0;
  // These two paper values get an object with both flags set in the scan and a forced colour page,
  // whatever the prescan found. It must run before the scan is read.
  PSObject object{};
  object.flags[0] = 1;
  object.flags[1] = 1;
  PSIRegisterObject(scanInfo, &object, dc, &data);
  if (DRIVERDATA* d = DriverDataOf(dc)) d->forcedColour = 1;
  return 0;
}

void DDIPage::NBDetermineMonoColorAndGray(DeviceContext* dc, int* mono, int* colour, int* grey) {
  DRIVERDATA* d = DriverDataOf(dc);
  // Forced colour overrides the scan. Otherwise grey is what remains when the page is neither
  // monochrome nor has colour on it, so both other answers are 0 then.
  if (d && d->forcedColour) {
    *mono = 0;
    *colour = 1;
    *grey = 0;
    return;
  }
  *mono = PSIIsMonochromePage(scanInfo) ? 1 : 0;
  *colour = PSIIsColorOnPage(scanInfo) ? 1 : 0;
  *grey = !*mono && !*colour ? 1 : 0;
}

LONG DDIPage::NBDoTestAuto(DeviceContext* dc) {
  CISErr err = CISErrOK;
  CrossInstanceStore store(&err, u"TestAutomation", 9, CISTypeNamed, u"backdoor.ini");
  // Each way out of this step returns 0, so a missing store, library or entry point does not stop
  // the page.
  if (err != CISErrOK) return 0;
  WCHAR active[5] = {};
  store.RetrieveOrStoreStr(u"TestAutoActive", active, 5, u"No");
  if (std::u16string_view(active) != u"Yes") return 0;
  // The switch is turned off before the library is loaded, so one setting serves one page even if
  // the load fails.
  store.StoreStr(u"TestAutoActive", u"No");
  SetErrorMode(SEM_NOOPENFILEERRORBOX);
  ULONG module = 0;
  if (CSLoadLibrary(u"testhdr.dll", &module) < 0 || !module) return 0;
  WCHAR port[256] = {};
  store.RetrieveOrStoreStr(u"TestAutoPort", port, 256, u"NOPORT");
  if (std::u16string_view(port) != u"NOPORT") {
    FARPROC proc = nullptr;
    if (CSGetProcAddress(module, "TransferAutotestEnvironment", &proc) >= 0 && proc) {
      using Transfer = LONG (*)(DeviceContext*, const WCHAR*, PUBLICPAGEDATA*);
      // The call gets the page data itself, not a copy, and runs before the print mode is chosen,
      // so changes made to it are seen by the steps that follow.
      reinterpret_cast<Transfer>(reinterpret_cast<void (*)()>(proc))(dc, port, &data);
    }
  }
  CSFreeLibrary(module);
  return 0;
}

void DDIPage::NBDeterminePageNumColors(DeviceContext* dc, int grey, int colour) {
  DRIVERDATA* d = DriverDataOf(dc);
  // Class 10 covers up to 9 palette entries taken, 11 covers 10 to 59, and 12 covers 60 or more. A
  // page with neither grey nor colour stays at 10, and forced colour ends at 12 whatever the
  // count.
  data.colourClass = 10;
  if ((grey || colour) && d) {
    if (d->paletteTaken > 9) data.colourClass = 11;
    if (d->paletteTaken >= 60) data.colourClass = 12;
  }
  if (d && d->forcedColour) data.colourClass = 12;
}

LONG DDIPage::NBSetupPrintModes(DeviceContext* dc, int mono, int colour) {
  ddi::PageCore& core = ddi::PageCoreOf(dc);
  GetPrintModeParams params;
  params.setMediaType(PrintModeTypeMapper::mediaType(data.media));
  params.setOutputQuality(PrintModeTypeMapper::qualityType(data.quality));
  params.setPageColorMetric(PrintModeTypeMapper::pageType(mono, colour, data.colourClass));
  if (data.grayscale) params.setGreyScale(1);
  params.setAvailablePens(TQZPensComboType(data.modelOption ? 3 : 2));
  PrintMode mode{};
  LONG result = core.GetCapabilities(dc, 4, &params, &mode);
  if (result < 0) return result;
  // The mode is kept in two adjoining parts, and the tail continues exactly where the first copy
  // ends. NBResBitDepthRenderCalc reads the page's mode again through PageMode, so this must
  // precede it.
  std::memcpy(data.printMode, mode.data(), sizeof data.printMode);
  std::memcpy(&data.printModeTail, mode.data() + sizeof data.printMode, sizeof data.printModeTail);

  const uint32_t kind = mode.U32(capfmt::kModeBlackTreatment);
  data.separateBlack = kind == 1 || kind == 3 || kind == 5 ? 1 : 0;
  ModePlaneResolutions(mode, data.gdiRes, Rotated(), data.blackRes, data.colourRes);
  // The planes can differ in resolution, so the paper format is asked for once per plane with that
  // plane's own values.
  for (int plane = 0; plane < 2; ++plane) {
    const uint16_t* res = plane == 0 ? data.blackRes : data.colourRes;
    PaperRequest request{data.paperBits[0], data.paperBits[1], res[0], res[1], data.orientation, data.customWidth,
                         data.customHeight};
    PAPERFORMAT format{};
    if ((result = core.GetCapabilities(dc, 3, &request, &format)) < 0) return result;
    std::memcpy(plane == 0 ? data.blackFormat : data.colourFormat, format.words, sizeof format.words);
  }
  // A page with a colour adjustment keeps the rendering it already has; only 0 takes the mode's.
  if (data.colourAdjust == 0) data.colourRendering = mode.U32(capfmt::kModeRendering);
  // This is only the count asked for. NBCalcClogpageinfo or NBCalcKlogpageinfo replaces it with
  // the count the page's lines really give.
  bandCount = mode.U16(capfmt::kModeBandCount);
  return 0;
}

LONG DDIPage::NBResBitDepthRenderCalc(DeviceContext* dc) {
  DRIVERDATA* d = DriverDataOf(dc);
  // Cleared first because a mode without a plane does not set its kind below, and the value of the
  // last page would remain.
  if (d) d->blackPlaneKind = d->colourPlaneKind = 0;
  CISErr err = CISErrOK;
  CrossInstanceStore store(&err, u"Common", 0, CISTypeStatmon, u"");
  if (err != CISErrOK) return -1;
  const bool external24 = CommonWord(store, u"External24", 1) != 0;
  const PrintMode mode = PageMode(data);
  int32_t colourKind = 0;
  switch (mode.U16(capfmt::kModeSourceRaster)) {
    // Without a colour plane only the index is set; the depth, plane count and renderer keep their
    // old values and mean nothing.
    case 0: colourIndex = -1; break;
    case 1:
      colourIndex = 1, colourBitsPerPixel = 1, colourPlanes = 3, colourRenderer = 4, colourKind = 2;
      break;
    case 2:
      colourIndex = 2, colourBitsPerPixel = 8, colourPlanes = 1, colourRenderer = 10, colourKind = 3;
      break;
    case 64:
      // Three planes of 8 bits each; the External24 setting changes the renderer only, not the
      // layout.
      colourIndex = 3, colourBitsPerPixel = 8, colourPlanes = 3, colourKind = 4;
      colourRenderer = external24 ? kRendExternal24 : 15;
      break;
    default: PqxLogInternalError(kDdiUnsupportedDepth, kSource, __LINE__); return kDdiUnsupportedDepth;
  }
  if (d) d->colourPlaneKind = colourKind;
  switch (mode.U16(capfmt::kModeBlackBand)) {
    case 0: blackIndex = -1; break;
    case 1:
      blackIndex = 0, blackBitsPerPixel = 1, blackPlanes = 1, blackRenderer = 0;
      if (d) d->blackPlaneKind = 1;
      break;
    default: PqxLogInternalError(kDdiUnsupportedDepth, kSource, __LINE__); return kDdiUnsupportedDepth;
  }
  return 0;
}

LONG DDIPage::NBSetupAndOpenWCPS(DeviceContext* dc) {
  CISErr err = CISErrOK;
  CrossInstanceStore store(&err, u"Common", 0, CISTypeStatmon, u"");
  if (err != CISErrOK) return -1;
  const int scaleHatch = CommonWord(store, u"ScaleHatch", 1) != 0 ? 1 : 0;
  // Colour comes first because the black plane takes its band count and heights from the finished
  // colour descriptor.
  if (HasColour()) NBCalcClogpageinfo(&colourStuff, scaleHatch);
  if (HasBlack()) NBCalcKlogpageinfo(&blackStuff, &colourStuff, scaleHatch);
  LONG result = 0;
  if (HasBlack() && (result = NBOpenRBPage(dc, &blackStuff, &blackRB, blackRenderer)) < 0) return result;
  // When this fails, the black page opened just before stays open in blackRB and belongs to the
  // page.
  if (HasColour() && (result = NBOpenRBPage(dc, &colourStuff, &colourRB, colourRenderer)) < 0) return result;
  if (DdiJobHasNoOutput(dc)) return SpoolPageStart(dc);
  // RBPAWriteSpool writes at spoolBytes, so the count must return to 0 together with the new file.
  spoolBytes = 0;
  // A page set up again starts a fresh file.
  DropSpoolFile();
  if ((result = CreateSpoolFile(this)) < 0) PqxLogInternalError(result, kSource, __LINE__);
  return result < 0 ? result : 0;
}

void DDIPage::NBCalcPageinfo(PAGESTUFFtag* stuff, int scaleHatch) {
  stuff->xOrigin = stuff->yOrigin = 0;
  uint8_t x = 1, y = 1;
  if (scaleHatch) {
    x = ResToPattFac(stuff->xResolution);
    y = ResToPattFac(stuff->yResolution);
    // The factors follow the printer's axes, so on a rotated page the horizontal and vertical ones
    // change places.
    if (Rotated()) std::swap(x, y);
  }
  stuff->xPatternFactor = x;
  stuff->yPatternFactor = y;
  // Both factors in one word, x in the low byte: x 4 and y 2 give 0x0204.
  stuff->patternFactors = uint16_t(x | (y << 8));
  stuff->reserved16[0] = stuff->reserved16[1] = 0;
  stuff->reserved32[0] = stuff->reserved32[1] = stuff->reserved32[2] = 0;
  // A first value only; the callers replace it once the bands are sized.
  stuff->bands = bandCount;
  stuff->hundred = 100;
  stuff->reserved8 = 0;
}

namespace {

// The descriptor's fields from a resolution and paper format.
void FillPlane(PAGESTUFFtag* stuff, const uint16_t* res, const uint16_t* format, uint32_t planeCode) {
  stuff->xResolution = res[0];
  stuff->yResolution = res[1];
  stuff->printableWidth = stuff->bandWidth = int16_t(PrintableWidth(format));
  stuff->printableHeight = stuff->bandWidthRotated = int16_t(PrintableHeight(format));
  stuff->planeCode = planeCode;
}

// Bands of the plane's lines (across the paper width when rotated) from
// the asked count; the count made.
uint16_t SizeBands(PAGESTUFFtag* stuff, uint16_t asked) {
  // A size above 32767 turns negative in 16 bits and is treated as 0 lines below, not as a huge
  // unsigned count.
  const int16_t lines = stuff->rotated ? stuff->printableWidth : stuff->printableHeight;
  uint16_t bands = asked;
  // The count goes in as the wish and comes back as the number made, so the descriptor and the
  // caller must use the returned value.
  DDIPage::ComputeRPLSizes(uint16_t(lines > 0 ? lines : 0), kBandGranularity, &bands, &stuff->bandHeight,
                           &stuff->lastBandHeight);
  stuff->bands = bands;
  return bands;
}

}  // namespace

void DDIPage::NBCalcClogpageinfo(PAGESTUFFtag* colour, int scaleHatch) {
  FillPlane(colour, data.colourRes, data.colourFormat, kPlaneColour);
  NBCalcPageinfo(colour, scaleHatch);
  // SizeBands picks the direction of the lines from this flag, so it must be set before the call.
  colour->rotated = Rotated() ? 1 : 0;
  bandCount = SizeBands(colour, bandCount);
}

void DDIPage::NBCalcKlogpageinfo(PAGESTUFFtag* black, const PAGESTUFFtag* colour, int scaleHatch) {
  FillPlane(black, data.blackRes, data.blackFormat, kPlaneBlack);
  NBCalcPageinfo(black, scaleHatch);
  const bool rotated = Rotated();
  black->rotated = rotated ? 1 : 0;
  // A page with black alone has no bands to follow and sizes its own.
  if (!HasColour()) {
    bandCount = SizeBands(black, bandCount);
    return;
  }
  // The black plane keeps the colour plane's bands, scaled to its resolution.
  const uint32_t low = rotated ? black->xResolution : black->yResolution;
  const uint32_t high = rotated ? colour->xResolution : colour->yResolution;
  // Guards the divisions below against a colour resolution of 0.
  const uint32_t h = high ? high : 1;
  black->bands = colour->bands;
  // Both planes must cover the same strip of paper in each band. Black at 600 over colour at 300
  // turns a colour band of 256 lines into 512. The division rounds down.
  black->bandHeight = uint16_t(low * colour->bandHeight / h);
  black->lastBandHeight = uint16_t(low * colour->lastBandHeight / h);
}

LONG DDIPage::NBOpenRBPage(DeviceContext* dc, PAGESTUFFtag* stuff, void** handle, uint32_t renderer) {
  const uintptr_t id = GetRendID(renderer);
  const int16_t size = EngRBOpenPage(dc, nullptr, stuff, id);
  LONG result = 0;
  // A size answer of 0 or less still gets one byte, so the second call can be made and deliver the
  // engine's real failure code.
  void* memory = DdiGeneralAlloc(dc, ULONG(size > 0 ? size : 1), &result);
  if (!memory) {
    // Counts attempts, including failed ones, as does the increment at the end.
    ++openCount;
    return result;
  }
  *handle = memory;
  result = EngRBOpenPage(dc, memory, stuff, id);
  if (result < 0) {
    // The engine holds nothing of a page it could not open; the failure
    // stays with the job so that drawing into the page fails fast.
    result = DdiStickyError(dc) < 0 ? DdiStickyError(dc) : MapOpenFailure(result);
    // Freed and cleared together, so the page end finds no handle to close for this plane.
    DdiGeneralFree(dc, memory);
    *handle = nullptr;
    DdiKeepStickyError(dc, result);
    PqxLogInternalError(result, kSource, __LINE__);
  }
  ++openCount;
  return result;
}

uint8_t DDIPage::ResToPattFac(uint16_t resolution) {
  // Rounds to the nearest multiple of 150, halves upwards: 300 gives 2, 360 gives 2 and 600 gives
  // 4. Below 75 the quotient is 0, which is raised to 1 so that a pattern keeps its size.
  const unsigned f = (unsigned(resolution) + 75) / 150;
  return uint8_t(f < 1 ? 1 : f);
}
