// Device capabilities from the printer's capability database.
#include "device_caps.h"

#include <cstring>
#include <memory>

#include <nt/debug.h>
#include <nt/spooler.h>

#include <msgmon.h>

#include "ntdevmode.h"
#include "papergeom.h"
#include "perprinter.h"
#include "devmode_merge.h"
#include "vpcaps.h"

namespace {

// Answers the spooler's device capability queries from a DEVMODE and the printer's capability
// database. DrvDeviceCapabilities rejects unanswered indexes, opens the printer, settles which
// DEVMODE applies and opens the database only for queries that need it. Papers and bins arrive as
// bit words that Walk turns into codes, giving the count and list order. Lengths are held in
// pixels and leave in tenths of a millimetre.
constexpr unsigned kQueryPapers = 1, kQueryPaperFormat = 3, kQueryCustomRange = 11;
constexpr int kPaperWords = 7;  // words 0 to 6 of the papers answer; word 7 holds the bins
constexpr int kBinWord = 7;
constexpr int16_t kPortrait = 1;
constexpr int kDefaultDpi = 300;
constexpr int kRotationWord = 11;

struct PaperName {
  int code;
  uint32_t id;
};

// Several codes may share a string id, as 20 and 275 do with 0x606. The search is linear, so the
// order of rows carries no meaning.
constexpr PaperName kPaperNames[] = {
    {5, 0x601},   {7, 0x602},   {9, 0x603},   {11, 0x604},  {13, 0x605},  {20, 0x606},  {27, 0x608},
    {31, 0x609},  {263, 0x607}, {275, 0x606}, {276, 0x608}, {277, 0x609}, {266, 0x60A}, {267, 0x60B},
    {268, 0x60C}, {269, 0x60D}, {272, 0x610}, {273, 0x611}, {274, 0x612},
};

// A resolution that is not positive would divide by zero or flip the sign:
// it stands for the model's base resolution.
int Dpi(SHORT value) { return value > 0 ? value : kDefaultDpi; }

// The capabilities object of one call, freed on every path.
struct Caps {
  VPCapabilities* p = nullptr;
  int created = 0;
  // Without a printer identity there is no capability file to open.
  Caps(PerPrinter* printer, int identity) {
    // Without a printer the identity error is kept as the result, so Extent can return it in place
    // of a size.
    created = printer ? VPCapGetPtr2(&p, printer) : identity;
    if (created != 0) p = nullptr;
  }
  ~Caps() {
    if (p) VPCapFreePtr(p);
  }
  // A copy would free the same capabilities object twice.
  Caps(const Caps&) = delete;
  Caps& operator=(const Caps&) = delete;
};

// A monitor named by the port, for one name.
struct Monitor {
  DWORD handle;
  explicit Monitor(const WCHAR* port) : handle(MonUseMonitor(port)) {}
  ~Monitor() {
    if (handle) MonFreeMonitor(handle);
  }
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;
};

void LoadName(const WCHAR* port, uint32_t id, WCHAR* slot, int size) {
  // Clears the whole slot first, so a string that fails to load leaves an empty name and a short
  // one is followed by zeros. The size is in characters, hence the multiplication.
  std::memset(slot, 0, size * sizeof(WCHAR));
  Monitor monitor(port);
  MonLoadString(monitor.handle, id, slot, size);
}

// The DEVMODE in use, in a record of the call's own.
void DevModeInUse(NTDEVMODE* dm, const WCHAR* deviceName, const DEVMODEW* caller, PerPrinter* printer, bool identity) {
  const auto* driver = reinterpret_cast<const NTDEVMODE*>(caller);
  if (caller && ValidDevMode(driver)) {
    std::memcpy(dm, driver, sizeof *dm);
  } else if (caller || !identity) {
    SetDefaultDevMode(dm, deviceName, 0);
  } else {
    unsigned short length = 0;
    if (printer->GetBytes(PerPrinterDevMode, dm, sizeof *dm, &length) != PerPrinterOK || !ValidDevMode(dm))
      SetDefaultDevMode(dm, deviceName, 0);
  }
  // The name is replaced whichever source was used, so it matches the queried device and not the
  // one a DEVMODE was saved for. Longer names are cut at kMaxName.
  std::memset(dm->dmPrinterName, 0, sizeof dm->dmPrinterName);
  if (deviceName)
    for (unsigned i = 0; i < PerPrinter::kMaxName && deviceName[i]; ++i) dm->dmPrinterName[i] = deviceName[i];
}

// Calls visit(code, word, bit) for each set bit of the words, from bit 31
// down, that converts to a code; returns their count. A bit the converter
// has no code for is no entry: the lists and counts stay in step.
template <typename Visit>
DWORD Walk(const PapersSupported& answer, int firstWord, int endWord, Visit visit) {
  DWORD count = 0;
  for (int word = firstWord; word < endWord; ++word)
    for (int bit = 31; bit >= 0; --bit) {
      const uint32_t mask = uint32_t(1) << bit;
      if ((answer.words[word] & mask) == 0) continue;
      // The converter takes a whole answer, so it is given one with a single bit set.
      PapersSupported one{};
      one.words[word] = mask;
      unsigned short code = 0;
      if (PaperSizeBitfieldtoIndex(&code, one) != 0) continue;
      // The visitor gets the count before it is raised, which makes it a dense zero-based output
      // index. If bits 31 and 29 are set and both have codes, they arrive as entries 0 and 1.
      visit(count, code);
      ++count;
    }
  return count;
}

PapersSupported Papers(VPCapabilities* caps) {
  PapersSupported answer{};
  // With no capabilities, the zeroed answer yields an empty list and a count of 0.
  if (caps) VPGetCapabilities(caps, kQueryPapers, nullptr, &answer);
  return answer;
}

PaperRequest Request(int paperCode, const NTDEVMODE& dm, int16_t orientation) {
  ULONG bits[2] = {};
  PaperSizeIndextoBitfield(paperCode, bits);
  PaperRequest r{};
  r.bits0 = bits[0];
  r.bits1 = bits[1];
  // Resolutions go through Dpi, so a zero or negative DEVMODE value asks for 300.
  r.xRes = uint16_t(Dpi(dm.dmPublic.dmPrintQuality));
  r.yRes = uint16_t(Dpi(dm.dmPublic.dmYResolution));
  r.orientation = uint16_t(orientation);
  r.customWidth = uint16_t(dm.dmCustomWidth);
  r.customHeight = uint16_t(dm.dmCustomHeight);
  return r;
}

LONG TenthsMM(uint32_t pixels, SHORT dpi) { return LONG(int32_t(pixels) * 254 / Dpi(dpi)); }

DWORD Extent(const Caps& caps, const NTDEVMODE& dm, bool maximum, void* output) {
  if (!caps.p) return DWORD(caps.created);
  const uint16_t resolution[2] = {uint16_t(Dpi(dm.dmPublic.dmPrintQuality)), uint16_t(Dpi(dm.dmPublic.dmYResolution))};
  PAPERRANGE range{};
  const int result = VPGetCapabilities(caps.p, kQueryCustomRange, resolution, &range);
  // The query runs even without an output buffer, since its result is the return value.
  if (output) {
    POINT* p = static_cast<POINT*>(output);
    p->x = TenthsMM(maximum ? range.maxWidth : range.minWidth, dm.dmPublic.dmPrintQuality);
    p->y = TenthsMM(maximum ? range.maxHeight : range.minHeight, dm.dmPublic.dmYResolution);
  }
  return DWORD(result);
}

// Must list every index whose case below uses caps: those cases dereference the pointer without
// testing it.
bool NeedsCaps(WORD index) {
  switch (index) {
    case DC_PAPERS: case DC_PAPERSIZE: case DC_MINEXTENT: case DC_MAXEXTENT: case DC_BINS:
    case DC_BINNAMES: case DC_PAPERNAMES: case DC_ORIENTATION:
      return true;
    default:
      return false;
  }
}

}  // namespace

uint32_t ConvertPaperID(int paperCode) {
  for (const PaperName& n : kPaperNames)
    if (n.code == paperCode) return n.id;
  return kPaperNameGenericId;
}

DWORD DrvDeviceCapabilities(HANDLE, LPWSTR deviceName, WORD index, void* output, DEVMODEW* devmode) {
  OutputDebugStringW(u"inside of DrvDeviceCapabilities");
  // Turned away before the printer is opened, so an unanswered index costs no spooler work.
  if (index < DC_FIELDS || index > DC_EMF_COMPLIANT || index == DC_BINADJUST) return kDCNotAnswered;

  PerPrinterErr err = PerPrinterOK;
  PerPrinter printer(&err, u"", deviceName ? deviceName : u"");
  const bool identity = err == PerPrinterOK;
  WCHAR port[PerPrinter::kMaxPort + 1] = {};
  if (identity) printer.GetStr(PerPrinterPort, port, PerPrinter::kMaxPort);
  auto dm = std::make_unique<NTDEVMODE>();
  DevModeInUse(dm.get(), deviceName, devmode, &printer, identity);
  // A reference, not a copy: the SetResolution call in the resolutions case changes dm, and its
  // new values are read through pub.
  const DEVMODEW& pub = dm->dmPublic;

  std::unique_ptr<Caps> caps;
  // The object exists even when opening fails; the cases then find a null p inside it.
  if (NeedsCaps(index)) caps = std::make_unique<Caps>(identity ? &printer : nullptr, int(err));

  switch (index) {
    case DC_FIELDS: return pub.dmFields;
    case DC_DUPLEX: return DWORD(pub.dmDuplex);
    case DC_SIZE: return pub.dmSize;
    case DC_EXTRA: return pub.dmDriverExtra;
    case DC_VERSION: return pub.dmSpecVersion;
    case DC_DRIVER: return pub.dmDriverVersion;
    case DC_FILEDEPENDENCIES: return 0;
    case DC_TRUETYPE: return 1;
    case DC_COPIES: return kDCCopies;
    case DC_EMF_COMPLIANT: return 1;
    case DC_MINEXTENT: return Extent(*caps, *dm, false, output);
    case DC_MAXEXTENT: return Extent(*caps, *dm, true, output);
    // There is one resolution pair, and the count of 1 is returned with or without a buffer.
    case DC_ENUMRESOLUTIONS:
      if (output) {
        SetResolution(dm.get(), port);
        LONG* pair = static_cast<LONG*>(output);
        pair[0] = pub.dmPrintQuality;
        pair[1] = pub.dmYResolution;
      }
      return 1;
    case DC_PAPERS:
      // A null output makes this a pure count, which lets a caller size its buffer before asking
      // again.
      return Walk(Papers(caps->p), 0, kPaperWords, [&](DWORD i, unsigned short code) {
        if (output) static_cast<WORD*>(output)[i] = code;
      });
    case DC_PAPERSIZE:
      return Walk(Papers(caps->p), 0, kPaperWords, [&](DWORD i, unsigned short code) {
        if (!output) return;
        // Sizes are requested in portrait whatever the DEVMODE's orientation, so the list does not
        // change with that setting.
        const PaperRequest r = Request(code, *dm, kPortrait);
        // Zeroed for each paper, so one paper's size cannot carry over into the next.
        PAPERFORMAT format{};
        VPGetCapabilities(caps->p, kQueryPaperFormat, &r, &format);
        POINT* p = static_cast<POINT*>(output) + i;
        p->x = TenthsMM(format.words[0], pub.dmPrintQuality);
        p->y = TenthsMM(format.words[1], pub.dmYResolution);
      });
    case DC_PAPERNAMES:
      return Walk(Papers(caps->p), 0, kPaperWords, [&](DWORD i, unsigned short code) {
        // Names sit in fixed slots of kPaperNameSize characters; entry 2 starts at 2 *
        // kPaperNameSize.
        if (output) LoadName(port, ConvertPaperID(code), static_cast<WCHAR*>(output) + i * kPaperNameSize, kPaperNameSize);
      });
    case DC_BINS:
      return Walk(Papers(caps->p), kBinWord, kBinWord + 1, [&](DWORD i, unsigned short bin) {
        if (output) static_cast<WORD*>(output)[i] = bin;
      });
    case DC_BINNAMES:
      return Walk(Papers(caps->p), kBinWord, kBinWord + 1, [&](DWORD i, unsigned short) {
        // The bin code is ignored and the slots share one string, but walking the same word keeps
        // the names level with DC_BINS.
        if (output) LoadName(port, kBinNameId, static_cast<WCHAR*>(output) + i * kBinNameSize, kBinNameSize);
      });
    case DC_ORIENTATION: {
      if (!caps->p) return 0;
      const PaperRequest r = Request(pub.dmPaperSize, *dm, pub.dmOrientation);
      PAPERFORMAT format{};
      VPGetCapabilities(caps->p, kQueryPaperFormat, &r, &format);
      // Turns the rotation the other way round the circle: 270 becomes 90. The outer remainder
      // brings 0 back to 0 and not 360.
      return DWORD((360 - format.words[kRotationWord] % 360) % 360);
    }
    default: return kDCNotAnswered;
  }
}
