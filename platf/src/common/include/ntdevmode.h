// The driver's DEVMODE: the public record of version 0x401 (220 bytes), then
// a 1092-byte private part framed at both ends by one signature, 1312 bytes
// in all. It is stored per printer and per job and passed between every
// component of the system, so the layout is fixed here, field by field.
#pragma once

#include <cstddef>
#include <cstdint>

#include <nt/base.h>
#include <nt/devmode.h>

// Marks a private part as this driver's and whole; the same value in every
// component, once and for all ("BRVD" in the bytes of the record).
inline constexpr uint32_t NTDEVMODE_SIGNATURE = 0x44565242u;
inline constexpr uint16_t NTDEVMODE_DRIVER_VERSION = 0x4002;
inline constexpr uint16_t NTDEVMODE_PUBLIC_SIZE = 220;
inline constexpr uint16_t NTDEVMODE_PRIVATE_SIZE = 1092;
inline constexpr uint16_t NTDEVMODE_SIZE = NTDEVMODE_PUBLIC_SIZE + NTDEVMODE_PRIVATE_SIZE;

struct NTDEVMODE {
  DEVMODEW dmPublic;
  uint32_t dmHeadSignature;      // 220
  WCHAR dmPrinterName[257];      // 224
  int16_t dmCustomUnits;         // 738: 0 millimetres, 1 inches
  uint16_t dmQualityIndex;       // 740: 0, 1 or 2
  uint16_t dmMediaIndex;         // 742: the driver's media code
  int16_t dmColorAdjust;         // 744: 0 automatic, 1 manual
  uint16_t dmColorOptionA;       // 746
  int16_t dmGrayscale;           // 748
  uint16_t dmColorLevel;         // 750: 0 to 4
  uint32_t dmColorRendering;     // 752: 0, 2 or 6
  uint32_t dmNoDocument;         // 756
  uint32_t dmMirrored;           // 760
  int16_t dmBanner;              // 764: 1 makes Letter and A4 the banner forms
  int16_t dmModelOption;         // 766
  int16_t dmResX;                // 768, dots per inch
  int16_t dmResY;                // 770
  int16_t dmPrintableWidthMM;    // 772
  int16_t dmPrintableHeightMM;   // 774
  uint16_t dmPrintableWidth;     // 776, dots
  uint16_t dmPrintableHeight;    // 778
  int16_t dmCustomWidth;         // 780, 1/300 inch
  int16_t dmCustomHeight;        // 782
  int16_t dmLeftMargin;          // 784, dots
  int16_t dmTopMargin;           // 786
  int16_t dmPaperWidthPx;        // 788
  int16_t dmPaperHeightPx;       // 790
  uint32_t dmUserModeText;       // 792
  WCHAR dmJobName[64];           // 796: copied into the job's device context
  uint8_t dmReserved[384];       // 924
  uint32_t dmTailSignature;      // 1308
};

static_assert(sizeof(NTDEVMODE) == NTDEVMODE_SIZE, "the driver DEVMODE is 1312 bytes");
static_assert(offsetof(NTDEVMODE, dmHeadSignature) == 220 && offsetof(NTDEVMODE, dmCustomUnits) == 738 &&
                  offsetof(NTDEVMODE, dmColorRendering) == 752 && offsetof(NTDEVMODE, dmBanner) == 764 &&
                  offsetof(NTDEVMODE, dmUserModeText) == 792 && offsetof(NTDEVMODE, dmJobName) == 796 &&
                  offsetof(NTDEVMODE, dmTailSignature) == 1308,
              "driver DEVMODE layout");

// Zeroes the record and fills the defaults for the machine's country (A4 in
// a metric country, else Letter) and the printer name (null: none). The
// flag is not used. A null record is ignored.
void SetDefaultDevMode(NTDEVMODE* dm, const WCHAR* printerName, int flag);

// Driver version 0x4002 and public size 220.
int ValidPublicDevMode(const NTDEVMODE* dm);
// Private size 1092 and the signature at both ends.
int ValidPrivateDevMode(const NTDEVMODE* dm);
int ValidDevMode(const NTDEVMODE* dm);

// 0x320, 0x400 or 0x401 from the public size (188, 212, 220); the record's
// own dmSpecVersion for any other size; 0 for null.
unsigned short DevModeVersion(const DEVMODEW* dm);

// Copies the public and private parts of source into target, each up to the
// smaller of the two sizes; the target keeps its driver version and sizes
// and takes the dmSpecVersion of its size. 0 when either has no
// version, else 1.
int ConvertDevMode(DEVMODEW* target, const DEVMODEW* source);

// The common part of the spooler's DEVMODE conversion entry: 1 done, 0
// failed (last error set), 2 not handled (for CDM_DRIVER_DEFAULT the caller
// then fills the default record).
int CommonDrvConvertDevmode(const WCHAR* printerName, const DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD mode,
                            const DRIVER_VERSION_INFO* version);

// 1 in a metric country, 0 for the country codes 1, 2, 50 to 59 and 500 to
// 599 or when the locale cannot be read.
int IsMetricCountry();
