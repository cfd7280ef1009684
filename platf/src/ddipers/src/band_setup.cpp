// The first-band page set-up: page colour, print mode, planes, bands, the
// engine's recording pages and the page's spool file.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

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
#include <printmode.h>
#include <vpcaps_records.h>

#include "ddi_bandengine.h"
#include "ddi_driverwords.h"
#include "ddi_page.h"
#include "ddi_results.h"

namespace {

constexpr const WCHAR* kSource = u"ddi_bandsetup";

// Fields of the page's print mode.
constexpr uint32_t kPmBlackRes = 4;
constexpr uint32_t kPmBlackDepth = 8;
constexpr uint32_t kPmColourRes = 10;
constexpr uint32_t kPmColourDepth = 14;
constexpr uint32_t kPmBands = 16;
constexpr uint32_t kPmRendering = 18;
constexpr uint32_t kPmBlackKind = 22;

uint16_t Mode16(const PUBLICPAGEDATA& d, uint32_t at) { return uint16_t(d.printMode[at] | d.printMode[at + 1] << 8); }
uint32_t Mode32(const PUBLICPAGEDATA& d, uint32_t at) {
  return uint32_t(Mode16(d, at)) | uint32_t(Mode16(d, at + 2)) << 16;
}

// A word of section "Common", the default stored when it is missing.
uint16_t CommonWord(CrossInstanceStore& store, const WCHAR* key, uint16_t def) {
  return store.RetrieveOrStoreWord(key, def);
}

void Swap(uint16_t* pair) {
  const uint16_t t = pair[0];
  pair[0] = pair[1];
  pair[1] = t;
}

// Printable width and height of a paper format.
int16_t PrintableWidth(const uint16_t* f) { return int16_t(f[0] - f[6] - f[7]); }
int16_t PrintableHeight(const uint16_t* f) { return int16_t(f[1] - f[8] - f[9]); }

LONG MapOpenFailure(LONG code) {
  return DdiMapEngineFailure(kDdiOpenFailures, std::size(kDdiOpenFailures), code, kDdiFailed);
}

// Creates a private folder for the page's spool file and the file itself,
// both exclusively, under a name nobody used before.
LONG CreateSpoolFile(DDIPage* page) {
  const std::u16string temp(plat::path::kTempDir);
  CreateDirectoryW(temp.c_str(), nullptr);
  const DWORD pid = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    char folderA[64];
    std::snprintf(folderA, sizeof folderA, "\\qz%lx.%lx.%x", static_cast<unsigned long>(pid),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(page) & 0xFFFFFFu), attempt);
    std::u16string folder = temp;
    for (const char* c = folderA; *c; ++c) folder.push_back(char16_t(*c));
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return kDdiNoSpoolFile;
    }
    const std::u16string name = folder + u"\\qzspool.tmp";
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !file) {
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
  PSObject object{};
  object.flags[0] = 1;
  object.flags[1] = 1;
  PSIRegisterObject(scanInfo, &object, dc, &data);
  if (DRIVERDATA* d = DriverDataOf(dc)) d->forcedColour = 1;
  return 0;
}

void DDIPage::NBDetermineMonoColorAndGray(DeviceContext* dc, int* mono, int* colour, int* grey) {
  DRIVERDATA* d = DriverDataOf(dc);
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
  if (err != CISErrOK) return 0;
  WCHAR active[5] = {};
  store.RetrieveOrStoreStr(u"TestAutoActive", active, 5, u"No");
  if (std::u16string_view(active) != u"Yes") return 0;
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
      reinterpret_cast<Transfer>(reinterpret_cast<void (*)()>(proc))(dc, port, &data);
    }
  }
  CSFreeLibrary(module);
  return 0;
}

void DDIPage::NBDeterminePageNumColors(DeviceContext* dc, int grey, int colour) {
  DRIVERDATA* d = DriverDataOf(dc);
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
  std::memcpy(data.printMode, mode.data(), sizeof data.printMode);
  std::memcpy(&data.printModeTail, mode.data() + sizeof data.printMode, sizeof data.printModeTail);

  const uint32_t kind = Mode32(data, kPmBlackKind);
  data.separateBlack = kind == 1 || kind == 3 || kind == 5 ? 1 : 0;
  data.blackRes[0] = Mode16(data, kPmBlackRes);
  data.blackRes[1] = Mode16(data, kPmBlackRes + 2);
  if (!data.blackRes[0] || !data.blackRes[1]) {
    data.blackRes[0] = data.gdiRes[0];
    data.blackRes[1] = data.gdiRes[1];
  }
  data.colourRes[0] = Mode16(data, kPmColourRes);
  data.colourRes[1] = Mode16(data, kPmColourRes + 2);
  if ((data.colourRes[0] == 300 && data.colourRes[1] == 300) || !data.colourRes[0] || !data.colourRes[1]) {
    data.colourRes[0] = data.gdiRes[0];
    data.colourRes[1] = data.gdiRes[1];
  }
  if (Rotated()) {
    Swap(data.blackRes);
    Swap(data.colourRes);
  }
  for (int plane = 0; plane < 2; ++plane) {
    const uint16_t* res = plane == 0 ? data.blackRes : data.colourRes;
    PaperRequest request{data.paperBits[0], data.paperBits[1], res[0], res[1], data.orientation, data.customWidth,
                         data.customHeight};
    PAPERFORMAT format{};
    if ((result = core.GetCapabilities(dc, 3, &request, &format)) < 0) return result;
    std::memcpy(plane == 0 ? data.blackFormat : data.colourFormat, format.words, sizeof format.words);
  }
  if (data.colourAdjust == 0) data.colourRendering = Mode32(data, kPmRendering);
  bandCount = Mode16(data, kPmBands);
  return 0;
}

LONG DDIPage::NBResBitDepthRenderCalc(DeviceContext* dc) {
  DRIVERDATA* d = DriverDataOf(dc);
  if (d) d->blackPlaneKind = d->colourPlaneKind = 0;
  CISErr err = CISErrOK;
  CrossInstanceStore store(&err, u"Common", 0, CISTypeStatmon, u"");
  if (err != CISErrOK) return -1;
  const bool external24 = CommonWord(store, u"External24", 1) != 0;
  int32_t colourKind = 0;
  switch (Mode16(data, kPmColourDepth)) {
    case 0: colourIndex = -1; break;
    case 1:
      colourIndex = 1, colourBitsPerPixel = 1, colourPlanes = 3, colourRenderer = 4, colourKind = 2;
      break;
    case 2:
      colourIndex = 2, colourBitsPerPixel = 8, colourPlanes = 1, colourRenderer = 10, colourKind = 3;
      break;
    case 64:
      colourIndex = 3, colourBitsPerPixel = 8, colourPlanes = 3, colourKind = 4;
      colourRenderer = external24 ? kRendExternal24 : 15;
      break;
    default: PqxLogInternalError(kDdiUnsupportedDepth, kSource, __LINE__); return kDdiUnsupportedDepth;
  }
  if (d) d->colourPlaneKind = colourKind;
  switch (Mode16(data, kPmBlackDepth)) {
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
  if (HasColour()) NBCalcClogpageinfo(&colourStuff, scaleHatch);
  if (HasBlack()) NBCalcKlogpageinfo(&blackStuff, &colourStuff, scaleHatch);
  LONG result = 0;
  if (HasBlack() && (result = NBOpenRBPage(dc, &blackStuff, &blackRB, blackRenderer)) < 0) return result;
  if (HasColour() && (result = NBOpenRBPage(dc, &colourStuff, &colourRB, colourRenderer)) < 0) return result;
  if (DdiJobHasNoOutput(dc)) return SpoolPageStart(dc);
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
    if (Rotated()) std::swap(x, y);
  }
  stuff->xPatternFactor = x;
  stuff->yPatternFactor = y;
  stuff->patternFactors = uint16_t(x | (y << 8));
  stuff->reserved16[0] = stuff->reserved16[1] = 0;
  stuff->reserved32[0] = stuff->reserved32[1] = stuff->reserved32[2] = 0;
  stuff->bands = bandCount;
  stuff->hundred = 100;
  stuff->reserved8 = 0;
}

namespace {

// The descriptor's fields from a resolution and paper format.
void FillPlane(PAGESTUFFtag* stuff, const uint16_t* res, const uint16_t* format, uint32_t planeCode) {
  stuff->xResolution = res[0];
  stuff->yResolution = res[1];
  stuff->printableWidth = stuff->bandWidth = PrintableWidth(format);
  stuff->printableHeight = stuff->bandWidthRotated = PrintableHeight(format);
  stuff->planeCode = planeCode;
}

// Bands of the plane's lines (across the paper width when rotated) from
// the asked count; the count made.
uint16_t SizeBands(PAGESTUFFtag* stuff, uint16_t asked) {
  const int16_t lines = stuff->rotated ? stuff->printableWidth : stuff->printableHeight;
  uint16_t bands = asked;
  DDIPage::ComputeRPLSizes(uint16_t(lines > 0 ? lines : 0), kBandGranularity, &bands, &stuff->bandHeight,
                           &stuff->lastBandHeight);
  stuff->bands = bands;
  return bands;
}

}  // namespace

void DDIPage::NBCalcClogpageinfo(PAGESTUFFtag* colour, int scaleHatch) {
  FillPlane(colour, data.colourRes, data.colourFormat, kPlaneColour);
  NBCalcPageinfo(colour, scaleHatch);
  colour->rotated = Rotated() ? 1 : 0;
  bandCount = SizeBands(colour, bandCount);
}

void DDIPage::NBCalcKlogpageinfo(PAGESTUFFtag* black, const PAGESTUFFtag* colour, int scaleHatch) {
  FillPlane(black, data.blackRes, data.blackFormat, kPlaneBlack);
  NBCalcPageinfo(black, scaleHatch);
  const bool rotated = Rotated();
  black->rotated = rotated ? 1 : 0;
  if (!HasColour()) {
    bandCount = SizeBands(black, bandCount);
    return;
  }
  // The black plane keeps the colour plane's bands, scaled to its resolution.
  const uint32_t low = rotated ? black->xResolution : black->yResolution;
  const uint32_t high = rotated ? colour->xResolution : colour->yResolution;
  const uint32_t h = high ? high : 1;
  black->bands = colour->bands;
  black->bandHeight = uint16_t(low * colour->bandHeight / h);
  black->lastBandHeight = uint16_t(low * colour->lastBandHeight / h);
}

LONG DDIPage::NBOpenRBPage(DeviceContext* dc, PAGESTUFFtag* stuff, void** handle, uint32_t renderer) {
  const uintptr_t id = GetRendID(renderer);
  const int16_t size = EngRBOpenPage(dc, nullptr, stuff, id);
  LONG result = 0;
  void* memory = DdiGeneralAlloc(dc, ULONG(size > 0 ? size : 1), &result);
  if (!memory) {
    ++openCount;
    return result;
  }
  *handle = memory;
  result = EngRBOpenPage(dc, memory, stuff, id);
  if (result < 0) {
    // The engine holds nothing of a page it could not open; the failure
    // stays with the job so that drawing into the page fails fast.
    result = DdiStickyError(dc) < 0 ? DdiStickyError(dc) : MapOpenFailure(result);
    DdiGeneralFree(dc, memory);
    *handle = nullptr;
    DdiKeepStickyError(dc, result);
    PqxLogInternalError(result, kSource, __LINE__);
  }
  ++openCount;
  return result;
}

uint8_t DDIPage::ResToPattFac(uint16_t resolution) {
  const unsigned f = (unsigned(resolution) + 75) / 150;
  return uint8_t(f < 1 ? 1 : f);
}
