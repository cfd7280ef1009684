// The custom paper's sizes as the custom-paper dialog shows them: 300-dpi
// pixels to and from a text in inches (1) or millimetres (any other units).
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "vpcaps.h"

// The text is whole inches with three decimals when it has thousandths, or
// whole millimetres; out holds at least kUnitTextSize characters. Returns out.
WCHAR* ConvertPixelsToIM(uint32_t pixels, WCHAR* out, int16_t units);
inline constexpr int kUnitTextSize = 32;

// The text is read up to its first blank and never changed. 0 for a text
// that is no number, is negative, or gives more than 65535 pixels: no custom
// range admits 0.
uint32_t ConvertIMToPixels(const WCHAR* text, int16_t units);

// Query 11 at 300 by 300 dpi: the custom paper's extents in 300-dpi pixels.
int GetPaperRanges(PAPERRANGE* out, VPCapabilities* caps);

// The UI paper index of the default paper: 0 (Letter) for the system
// locale's countries 1, 2 and 50 to 59, else 3 (A4).
int32_t GetDefaultPaperSize();
