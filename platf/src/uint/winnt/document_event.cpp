// The merged DEVMODE of a printer device context's creation and reset.
#include "document_event.h"

#include <cstring>

#include <crossinstancestore.h>
#include <nt/memory.h>

#include "devmode_merge.h"
#include "papergeom.h"
#include "perprinter.h"
#include "vpcaps.h"

namespace {

// Builds the private DEVMODE that a printer device context gets when it is created or reset. The
// pre-event starts from the printer's stored record, merges the application's DEVMODE over it,
// derives the printable area from the result and hands the heap block out through a pointer. The
// matching post-event gets that pointer back and frees the block, so ownership crosses from one
// call to the other.
constexpr unsigned kQueryPaperFormat = 3;
constexpr SHORT kLetter = 1, kA4 = 9, kBannerLetter = 270, kBannerA4 = 271;
constexpr int kDefaultDpi = 300;
enum : int { kWidth = 0, kHeight = 1, kLeft = 6, kRight = 7, kTop = 8, kBottom = 9 };

// A resolution that is not positive stands for the base resolution, in the
// query and in the division alike.
int Dpi(SHORT value) { return value > 0 ? value : kDefaultDpi; }

// The application's DEVMODE in the pre-event's input.
const DEVMODEW* ApplicationDevMode(int event, PVOID in) {
  // The two pre-events lay out their input differently: creation passes a structure with the
  // DEVMODE pointer inside, reset passes the address of the pointer itself.
  if (event == DOCUMENTEVENT_CREATEDCPRE) return static_cast<const DOCEVENT_CREATEDCPRE*>(in)->pdm;
  return *static_cast<DEVMODEW* const*>(in);
}

int PreEvent(HANDLE printer, int event, PVOID in, ULONG outSize, PVOID out) {
  // The block goes nowhere without a place for its pointer.
  if (!in || !out || outSize < sizeof(void*)) return DOCUMENTEVENT_FAILURE;
  PerPrinterErr err = PerPrinterOK;
  LONG handle = HandleToLong(printer);
  PerPrinter identity(&err, handle);
  if (err != PerPrinterOK) return DOCUMENTEVENT_FAILURE;
  // Zeroed, so bytes that the stored record does not fill are defined. It must come from
  // LocalAlloc, because PostEvent releases it with LocalFree in a later call.
  auto* dm = static_cast<NTDEVMODE*>(LocalAlloc(LMEM_ZEROINIT, sizeof(NTDEVMODE)));
  if (!dm) return DOCUMENTEVENT_FAILURE;
  unsigned short length = 0;
  identity.GetBytes(PerPrinterDevMode, dm, sizeof *dm, &length);
  // No application record means nothing to merge.
  if (!MergeDevMode(dm, ApplicationDevMode(event, in), &identity)) {
    // The caller has not been given the pointer yet, so no post-event could free the block.
    LocalFree(dm);
    return DOCUMENTEVENT_FAILURE;
  }
  // Must follow the merge: the page fields are computed from the merged paper size, resolution and
  // banner setting.
  SetPrivateDMPageFields(dm, identity);
  SetPrivateDMHackerFields(dm);
  *static_cast<NTDEVMODE**>(out) = dm;
  return DOCUMENTEVENT_SUCCESS;
}

int PostEvent(PVOID in) {
  if (!in) return DOCUMENTEVENT_SUCCESS;
  auto* dm = *static_cast<NTDEVMODE**>(in);
  // A block that does not pass as this driver's DEVMODE is left alone rather than freed.
  if (dm && ValidDevMode(dm)) LocalFree(dm);
  return DOCUMENTEVENT_SUCCESS;
}

}  // namespace

int WINAPI DrvDocumentEvent(HANDLE printer, HDC, int event, ULONG, PVOID in, ULONG outSize, PVOID out) {
  switch (event) {
    case DOCUMENTEVENT_CREATEDCPRE:
    case DOCUMENTEVENT_RESETDCPRE: return PreEvent(printer, event, in, outSize, out);
    case DOCUMENTEVENT_CREATEDCPOST:
    case DOCUMENTEVENT_RESETDCPOST: return PostEvent(in);
    default: return DOCUMENTEVENT_SUCCESS;
  }
}

long SetPrivateDMPageFields(NTDEVMODE* dm, PerPrinter& printer) {
  DEVMODEW& p = dm->dmPublic;
  // Kept because the banner substitution below overwrites dmPaperSize; it is put back on success
  // and failure alike, so the caller sees the paper it chose.
  const SHORT paper = p.dmPaperSize;
  VPCapabilities* caps = nullptr;
  long result = VPCapGetPtr2(&caps, &printer);
  if (result >= 0) {
    // Letter and A4 on banner paper are the banner forms, for the geometry only.
    if (dm->dmBanner == 1 && p.dmPaperSize == kLetter) p.dmPaperSize = kBannerLetter;
    if (dm->dmBanner == 1 && p.dmPaperSize == kA4) p.dmPaperSize = kBannerA4;
    ULONG bits[2] = {};
    result = PaperSizeIndextoBitfield(p.dmPaperSize, bits);
    if (result >= 0) {
      const int xDpi = Dpi(p.dmPrintQuality), yDpi = Dpi(p.dmYResolution);
      PaperRequest request{bits[0], bits[1], uint16_t(xDpi), uint16_t(yDpi), uint16_t(p.dmOrientation),
                           uint16_t(dm->dmCustomWidth), uint16_t(dm->dmCustomHeight)};
      PAPERFORMAT f{};
      result = VPGetCapabilities(caps, kQueryPaperFormat, &request, &f);
      const int w = f.words[kWidth], h = f.words[kHeight], l = f.words[kLeft], r = f.words[kRight],
                t = f.words[kTop], b = f.words[kBottom];
      // Pixels over dpi give inches, and 254 / (dpi * 10) is 25.4 mm per inch in integer
      // arithmetic. With w = 2550, margins of 75 each and 300 dpi: 2400 * 254 / 3000 = 203, the
      // fraction being dropped.
      dm->dmPrintableWidthMM = int16_t((w - r - l) * 254 / (xDpi * 10));
      dm->dmPrintableHeightMM = int16_t((h - b - t) * 254 / (yDpi * 10));
      dm->dmPrintableWidth = uint16_t(w - l - r);
      dm->dmPrintableHeight = uint16_t(h - t - b);
      dm->dmLeftMargin = int16_t(l);
      dm->dmTopMargin = int16_t(t);
      dm->dmPaperWidthPx = int16_t(w);
      dm->dmPaperHeightPx = int16_t(h);
    }
  }
  p.dmPaperSize = paper;
  if (caps) VPCapFreePtr(caps);
  return result;
}

// Takes dmUserModeText from the shared store, passing 1 as the word to go with the name. It
// returns 0 whatever the store answers.
long SetPrivateDMHackerFields(NTDEVMODE* dm) {
  CISErr err = CISErrOK;
  CrossInstanceStore store(&err, u"Common", 0, CISTypeStatmon, u"");
  unsigned short text = 1;
  dm->dmUserModeText = store.RetrieveOrStoreWord(u"UserModeText", text);
  return 0;
}
