// The DEVMODE merge and the resolution lookup, over the core library's
// capability queries.
#include "devmode_merge.h"

#include <cstring>
#include <initializer_list>
#include <tuple>

#include <crossinstancestore.h>
#include <csmemblk.h>

#include <papergeom.h>
#include <printmode.h>
#include <vpcaps.h>

#include "name_text.h"
#include "perprinter.h"

namespace {

constexpr short kCustomPaper = 274;
constexpr short kA4 = 9, kLetter = 1;

// The capabilities of one printer for the length of one call.
class Capabilities {
 public:
  explicit Capabilities(PerPrinter* printer) { failed_ = VPCapGetPtr2(&caps_, printer) != 0; }
  ~Capabilities() {
    if (!failed_) VPCapFreePtr(caps_);
  }
  Capabilities(const Capabilities&) = delete;
  Capabilities& operator=(const Capabilities&) = delete;

  bool Failed() const { return failed_; }
  bool Ask(unsigned query, const void* in, void* out) { return VPGetCapabilities(caps_, query, in, out) == 0; }

 private:
  VPCapabilities* caps_ = nullptr;
  bool failed_ = true;
};

// A 1312-byte block of the common services, locked while it is used.
class Scratch {
 public:
  Scratch() : block_(NTDEVMODE_SIZE, CSMemNewBlkAlign8) { data_ = block_.Valid() ? block_.Lock() : nullptr; }
  ~Scratch() {
    if (data_) block_.Unlock();
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  NTDEVMODE* Record() { return reinterpret_cast<NTDEVMODE*>(data_); }

 private:
  CSMemBlock block_;
  unsigned char* data_ = nullptr;
};

void WriteNames(NTDEVMODE* dm, const WCHAR* name) {
  common::CopyCut(dm->dmPublic.dmDeviceName, CCHDEVICENAME, name);
  common::CopyCut(dm->dmPrinterName, PerPrinter::kMaxName + 1, name);
}

template <typename T, typename U>
void Bound(T& field, U low, U high, T fallback) {
  if (field < T(low) || field > T(high)) field = fallback;
}

// The caller's private fields as the property pages write them: a value
// out of its range gets the default, and the job name is terminated, since
// the graphics driver copies it as text.
void BoundPrivateFields(NTDEVMODE* p, const NTDEVMODE& d) {
  Bound(p->dmCustomUnits, 0, 1, d.dmCustomUnits);
  Bound(p->dmQualityIndex, 0, 2, d.dmQualityIndex);
  Bound(p->dmMediaIndex, 0, 8, d.dmMediaIndex);
  Bound(p->dmColorAdjust, 0, 1, d.dmColorAdjust);
  Bound(p->dmColorOptionA, 0, 1, d.dmColorOptionA);
  Bound(p->dmGrayscale, 0, 1, d.dmGrayscale);
  Bound(p->dmColorLevel, 0, 4, d.dmColorLevel);
  if (p->dmColorRendering != 0 && p->dmColorRendering != 2 && p->dmColorRendering != 6)
    p->dmColorRendering = d.dmColorRendering;
  Bound(p->dmMirrored, 0u, 1u, d.dmMirrored);
  Bound(p->dmBanner, 0, 1, d.dmBanner);
  Bound(p->dmModelOption, 0, 1, d.dmModelOption);
  Bound(p->dmResX, 1, 0x7FFF, d.dmResX);
  Bound(p->dmResY, 1, 0x7FFF, d.dmResY);
  p->dmJobName[63] = 0;
}

// The caller's paper size when the printer supports it, else the country's
// usual one. False when a capability call fails.
bool TakePaperSize(DEVMODEW& to, const DEVMODEW& from, Capabilities& caps) {
  to.dmFields = (to.dmFields & ~DWORD(DM_FORMNAME)) | DM_PAPERSIZE;
  ULONG bits[2] = {0, 0};
  PapersSupported papers{};
  if (PaperSizeIndextoBitfield(from.dmPaperSize, bits) != 0 || !caps.Ask(1, nullptr, &papers)) return false;
  to.dmPaperSize = (bits[0] & papers.words[0]) ? from.dmPaperSize : IsMetricCountry() ? kA4 : kLetter;
  if (from.dmPaperSize == kCustomPaper) {
    to.dmPaperLength = from.dmPaperLength;
    to.dmPaperWidth = from.dmPaperWidth;
    to.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
  } else {
    to.dmPaperLength = 0;
    to.dmPaperWidth = 0;
  }
  return true;
}

// The public fields the caller's mask names. False when a capability call
// fails.
bool TakePublicFields(NTDEVMODE* dm, const DEVMODEW& from, Capabilities& caps, PerPrinter* printer) {
  DEVMODEW& to = dm->dmPublic;
  const DWORD asked = from.dmFields;
  if (asked & DM_DEFAULTSOURCE) {
    to.dmFields |= DM_DEFAULTSOURCE;
    to.dmDefaultSource = 0;
  }
  if (asked & DM_ORIENTATION) {
    to.dmFields |= DM_ORIENTATION;
    to.dmOrientation = (from.dmOrientation == 1 || from.dmOrientation == 2) ? from.dmOrientation : 1;
  }
  if (asked & DM_PAPERSIZE) {
    if (!TakePaperSize(to, from, caps)) return false;
  } else if (asked & DM_FORMNAME) {
    to.dmFields = (to.dmFields & ~DWORD(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH)) | DM_FORMNAME;
    WCHAR form[CCHFORMNAME + 1] = {};
    std::memcpy(form, from.dmFormName, sizeof from.dmFormName);
    common::CopyCut(to.dmFormName, CCHFORMNAME, form);
  }
  if (asked & DM_PAPERWIDTH) {
    to.dmFields |= DM_PAPERWIDTH;
    to.dmPaperWidth = from.dmPaperWidth;
  }
  if (asked & DM_PAPERLENGTH) {
    to.dmFields |= DM_PAPERLENGTH;
    to.dmPaperLength = from.dmPaperLength;
  }
  if (asked & DM_SCALE) to.dmScale = 100;
  // Copies, duplex and collation are taken when they lie in the ranges the
  // property pages use.
  if (asked & DM_COPIES) {
    to.dmFields |= DM_COPIES;
    to.dmCopies = (from.dmCopies >= 1 && from.dmCopies <= 50) ? from.dmCopies : 1;
  }
  if (asked & DM_DUPLEX) {
    to.dmFields |= DM_DUPLEX;
    to.dmDuplex = (from.dmDuplex >= 1 && from.dmDuplex <= 3) ? from.dmDuplex : 1;
  }
  if (asked & DM_COLLATE) {
    to.dmFields |= DM_COLLATE;
    to.dmCollate = (from.dmCollate == 0 || from.dmCollate == 1) ? from.dmCollate : 0;
  }
  if (asked & DM_COLOR) {
    to.dmFields |= DM_COLOR;
    to.dmColor = 2;
  }
  if (asked & DM_ICMMETHOD) {
    to.dmFields |= DM_ICMMETHOD;
    to.dmICMMethod = (from.dmICMMethod == 1 || from.dmICMMethod == 2) ? from.dmICMMethod : 1;
  }
  for (auto [bit, field, value] : {std::tuple{DWORD(DM_ICMINTENT), &to.dmICMIntent, DWORD(3)},
                                   std::tuple{DWORD(DM_MEDIATYPE), &to.dmMediaType, DWORD(1)},
                                   std::tuple{DWORD(DM_DITHERTYPE), &to.dmDitherType, DWORD(1)}})
    if (asked & bit) {
      to.dmFields |= bit;
      *field = value;
    }
  if (asked & DM_PRINTQUALITY) {
    to.dmFields |= DM_PRINTQUALITY;
    WCHAR port[PerPrinter::kMaxPort + 1] = {};
    printer->GetStr(PerPrinterPort, port, PerPrinter::kMaxPort);
    SetResolution(dm, port);
  }
  return true;
}

// A custom size outside the printer's range becomes the country's usual
// paper. False when the range cannot be had.
bool BoundCustomSize(NTDEVMODE* dm, const NTDEVMODE& scratch, Capabilities& caps) {
  const uint16_t res[2] = {300, 300};
  PAPERRANGE range{};
  if (!caps.Ask(11, res, &range)) return false;
  const bool metric = IsMetricCountry() != 0;
  if (scratch.dmCustomHeight < range.minHeight || scratch.dmCustomHeight > range.maxHeight)
    dm->dmCustomHeight = metric ? 3507 : 3300;
  if (scratch.dmCustomWidth < range.minWidth || scratch.dmCustomWidth > range.maxWidth)
    dm->dmCustomWidth = metric ? 2480 : 2550;
  return true;
}

}  // namespace

int MergeDevMode(NTDEVMODE* dm, const DEVMODEW* caller, PerPrinter* printer) {
  if (!dm || !printer) return 0;
  WCHAR name[PerPrinter::kMaxName + 1] = {};
  printer->GetStr(PerPrinterName, name, PerPrinter::kMaxName);
  if (!ValidDevMode(dm)) SetDefaultDevMode(dm, name, 0);
  if (!caller || caller->dmDriverVersion != NTDEVMODE_DRIVER_VERSION || caller->dmSize != NTDEVMODE_PUBLIC_SIZE)
    return 1;

  Scratch scratch;
  NTDEVMODE* s = scratch.Record();
  if (!s) return 0;
  std::memcpy(s, dm, NTDEVMODE_SIZE);
  if (!ConvertDevMode(&s->dmPublic, caller)) return 0;
  Capabilities caps(printer);
  if (caps.Failed()) return 0;
  WriteNames(dm, name);
  if (!TakePublicFields(dm, *caller, caps, printer)) return 0;

  // The scratch holds the driver's own private part unless the caller's
  // came whole, with both signatures.
  if (caller->dmDriverExtra == NTDEVMODE_PRIVATE_SIZE && ValidPrivateDevMode(s)) {
    NTDEVMODE defaults;
    SetDefaultDevMode(&defaults, name, 0);
    BoundPrivateFields(s, defaults);
    std::memcpy(&dm->dmHeadSignature, &s->dmHeadSignature, NTDEVMODE_PRIVATE_SIZE);
  }
  if ((caller->dmFields & DM_PAPERSIZE) && caller->dmPaperSize == kCustomPaper) BoundCustomSize(dm, *s, caps);
  common::CopyCut(dm->dmPrinterName, PerPrinter::kMaxName + 1, name);
  return 1;
}

int SetResolution(NTDEVMODE* dm, const WCHAR* port) {
  if (!dm) return -1;
  DEVMODEW& p = dm->dmPublic;
  p.dmPrintQuality = 300;
  p.dmYResolution = 300;
  WCHAR name[PerPrinter::kMaxName + 1] = {};
  std::memcpy(name, dm->dmPrinterName, PerPrinter::kMaxName * sizeof(WCHAR));
  PerPrinterErr identityError = PerPrinterOK;
  PerPrinter identity(&identityError, port ? port : u"", name);

  bool found = false;
  CISErr storeError = CISErrOK;
  CrossInstanceStore store(&storeError, u"Common", 0, CISTypeStatmon, u"");
  if (storeError == CISErrOK) {
    Capabilities caps(&identity);
    GDIRESPARAMS key{TQZMediaType(ConvertMediaTypeToQZBVType(dm->dmMediaIndex)),
                     TQZQualityType(ConvertQualityTypeToQZBVType(dm->dmQualityIndex))};
    Res_2d res{0, 0};
    // A key without a cell leaves the answer untouched: no resolution.
    if (!caps.Failed() && caps.Ask(15, &key, &res) && res.x && res.y) {
      p.dmPrintQuality = static_cast<SHORT>(res.x);
      p.dmYResolution = static_cast<SHORT>(res.y);
      found = true;
    }
  }
  dm->dmResX = p.dmPrintQuality;
  dm->dmResY = p.dmYResolution;
  return found ? 0 : -1;
}
