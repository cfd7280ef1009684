// The driver DEVMODE: defaults, validity, versions and conversions.
#include <algorithm>
#include <cstring>

#include <nt/sysinfo.h>

#include "ntdevmode.h"

namespace {

// Scale, copies and duplex get values in SetDefaultDevMode but have no bit here, so the defaults
// do not announce them as set.
constexpr DWORD kDefaultFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_DEFAULTSOURCE |
                                 DM_PRINTQUALITY | DM_COLOR | DM_YRESOLUTION | DM_TTOPTION | DM_ICMMETHOD |
                                 DM_ICMINTENT | DM_MEDIATYPE | DM_DITHERTYPE;
static_assert(kDefaultFields == 0x1E006E0F);

// Public sizes of the two older layouts; DevModeVersion recognises a layout by these before it
// looks at the version field.
constexpr uint16_t kSize320 = 188, kSize400 = 212;

// Copies at most room - 1 characters and terminates.
void CopyName(WCHAR* to, size_t room, const WCHAR* from) {
  // A null source gives an empty name, and n + 1 < room keeps the last place for the terminator.
  size_t n = 0;
  if (from)
    while (n + 1 < room && from[n]) {
      to[n] = from[n];
      ++n;
    }
  to[n] = 0;
}

// The page geometry of the default paper at 300 dots per inch.
struct Geometry {
  int16_t paper, length, width;           // public: code, tenths of a millimetre
  int16_t units;                          // custom paper units
  uint16_t printableWidth, printableHeight;  // dots
  int16_t customWidth, customHeight;      // 1/300 inch
  int16_t leftMargin, topMargin;          // dots
  int16_t paperWidth, paperHeight;        // dots
};

// The values are positional: length comes before width in the paper size, but width comes first in
// the pairs after it. The tenths of a millimetre follow from the dots, truncated: 3507 * 2540 /
// 3000 = 2969.
constexpr Geometry kA4 = {9, 2969, 2099, 0, 2400, 3321, 2480, 3507, 39, 12, 2478, 3507};
constexpr Geometry kLetter = {1, 2794, 2159, 1, 2400, 3138, 2550, 3300, 75, 12, 2550, 3300};

// Millimetres of a length in dots at 300 dots per inch, truncated.
int16_t Millimetres(uint16_t dots) { return int16_t(uint32_t(dots) * 254 / 3000); }

}  // namespace

void SetDefaultDevMode(NTDEVMODE* dm, const WCHAR* printerName, int /*flag*/) {
  if (!dm) return;
  // Fields not named below, private ones included, rely on this to be zero.
  std::memset(dm, 0, sizeof(NTDEVMODE));
  const Geometry& g = IsMetricCountry() ? kA4 : kLetter;
  DEVMODEW& p = dm->dmPublic;
  CopyName(p.dmDeviceName, CCHDEVICENAME, printerName);
  p.dmSpecVersion = DM_SPECVERSION;
  p.dmDriverVersion = NTDEVMODE_DRIVER_VERSION;
  // These two sizes and the driver version are what the validity checks compare, so they must
  // match the structure exactly.
  p.dmSize = NTDEVMODE_PUBLIC_SIZE;
  p.dmDriverExtra = NTDEVMODE_PRIVATE_SIZE;
  p.dmFields = kDefaultFields;
  p.dmOrientation = 1;
  p.dmPaperSize = g.paper;
  p.dmPaperLength = g.length;
  p.dmPaperWidth = g.width;
  p.dmScale = 100;
  p.dmCopies = 1;
  p.dmDefaultSource = 15;
  p.dmPrintQuality = 300;
  p.dmColor = 2;
  p.dmDuplex = 1;
  p.dmYResolution = 300;
  p.dmTTOption = 3;
  p.dmICMMethod = 1;
  p.dmICMIntent = 3;
  p.dmMediaType = 1;
  p.dmDitherType = 1;

  dm->dmHeadSignature = NTDEVMODE_SIGNATURE;
  CopyName(dm->dmPrinterName, 257, printerName);
  dm->dmCustomUnits = g.units;
  dm->dmQualityIndex = 1;
  dm->dmColorOptionA = 1;
  dm->dmColorLevel = 2;
  dm->dmColorRendering = 2;
  dm->dmResX = 300;
  dm->dmResY = 300;
  dm->dmPrintableWidth = g.printableWidth;
  dm->dmPrintableHeight = g.printableHeight;
  // 2400 dots give 203 mm and, for A4, 3321 dots give 281 mm; the fraction is dropped.
  dm->dmPrintableWidthMM = Millimetres(g.printableWidth);
  dm->dmPrintableHeightMM = Millimetres(g.printableHeight);
  dm->dmCustomWidth = g.customWidth;
  dm->dmCustomHeight = g.customHeight;
  dm->dmLeftMargin = g.leftMargin;
  dm->dmTopMargin = g.topMargin;
  dm->dmPaperWidthPx = g.paperWidth;
  dm->dmPaperHeightPx = g.paperHeight;
  dm->dmUserModeText = 1;
  // The head and tail signatures frame the private part; ValidPrivateDevMode requires both, so a
  // part cut short or shifted is likely to be rejected.
  dm->dmTailSignature = NTDEVMODE_SIGNATURE;
}

// Compares version and size for equality, so a DEVMODE of an older layout is not valid here and
// has to go through ConvertDevMode.
int ValidPublicDevMode(const NTDEVMODE* dm) {
  return dm && dm->dmPublic.dmDriverVersion == NTDEVMODE_DRIVER_VERSION && dm->dmPublic.dmSize == NTDEVMODE_PUBLIC_SIZE;
}

int ValidPrivateDevMode(const NTDEVMODE* dm) {
  return dm && dm->dmPublic.dmDriverExtra == NTDEVMODE_PRIVATE_SIZE && dm->dmHeadSignature == NTDEVMODE_SIGNATURE &&
         dm->dmTailSignature == NTDEVMODE_SIGNATURE;
}

int ValidDevMode(const NTDEVMODE* dm) { return ValidPublicDevMode(dm) && ValidPrivateDevMode(dm); }

// The size decides first, and the version field counts only for an unknown size. Zero, as for
// null, makes ConvertDevMode refuse.
unsigned short DevModeVersion(const DEVMODEW* dm) {
  if (!dm) return 0;
  switch (dm->dmSize) {
    case kSize320: return 0x320;
    case kSize400: return 0x400;
    case NTDEVMODE_PUBLIC_SIZE: return 0x401;
  }
  return dm->dmSpecVersion;
}

// The target's size, extra size and driver version must be filled in beforehand, since they choose
// the layout to convert to.
int ConvertDevMode(DEVMODEW* target, const DEVMODEW* source) {
  const unsigned short version = DevModeVersion(target);
  if (!version || !DevModeVersion(source)) return 0;
  const WORD driverVersion = target->dmDriverVersion, size = target->dmSize, extra = target->dmDriverExtra;
  const WORD srcSize = source->dmSize, srcExtra = source->dmDriverExtra;
  auto* to = reinterpret_cast<uint8_t*>(target);
  const auto* from = reinterpret_cast<const uint8_t*>(source);
  // Public and private parts are copied separately because they start at different offsets. From a
  // 212-byte public part to a 188-byte one, 188 bytes are copied, then the private part moves from
  // offset 212 to 188. Where the target is longer, its tail keeps what it held.
  std::memmove(to, from, std::min(size, srcSize));
  std::memmove(to + size, from + srcSize, std::min(extra, srcExtra));
  // The copy has just overwritten these fields with the source's values, so the saved ones go
  // back.
  target->dmDriverVersion = driverVersion;
  target->dmSize = size;
  target->dmDriverExtra = extra;
  target->dmSpecVersion = version;
  return 1;
}

int CommonDrvConvertDevmode(const WCHAR* /*printerName*/, const DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD mode,
                            const DRIVER_VERSION_INFO* version) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  switch (mode) {
    case CDM_CONVERT: {
      // The output's own header states the room it needs. A buffer that is too small counts as a
      // bad parameter here, unlike in the two modes below.
      if (!out || *size < LONG(out->dmSize) + LONG(out->dmDriverExtra) || !ConvertDevMode(out, in)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      *size = LONG(out->dmSize) + LONG(out->dmDriverExtra);
      return 1;
    }
    case CDM_CONVERT351: {
      if (!version) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      const LONG needed = LONG(kSize320) + LONG(version->dmDriverExtra351);
      // A null or short buffer works as a size query: the needed size is stored and the call fails
      // with ERROR_INSUFFICIENT_BUFFER.
      if (!out || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      // The header is stamped before the conversion because ConvertDevMode reads the wanted layout
      // from the target.
      out->dmSpecVersion = 0x320;
      out->dmSize = kSize320;
      out->dmDriverVersion = WORD(version->dmDriverVersion351);
      out->dmDriverExtra = WORD(version->dmDriverExtra351);
      if (!ConvertDevMode(out, in)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      *size = needed;
      return 1;
    }
    case CDM_DRIVER_DEFAULT: {
      if (!version) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      const LONG needed = LONG(NTDEVMODE_PUBLIC_SIZE) + LONG(version->dmDriverExtra);
      if (!out || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      *size = needed;
      // Only the size is reported; out is not written.
      return 2;
    }
  }
  return 2;
}

int IsMetricCountry() {
  WCHAR text[16] = {};
  // A failed query counts as not metric, which selects Letter.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 16) <= 0) return 0;
  long code = 0;
  // Reading stops at the first character that is not a digit, and the bound on code ends it after
  // six significant digits, well before a long can overflow.
  for (const WCHAR* c = text; *c >= u'0' && *c <= u'9' && code < 100000; ++c) code = code * 10 + (*c - u'0');
  // Code 52 is imperial and 49 metric; a text without digits gives 0 and so metric.
  const bool imperial = code == 1 || code == 2 || (code >= 50 && code <= 59) || (code >= 500 && code <= 599);
  return imperial ? 0 : 1;
}
