// Custom paper sizes between 300-dpi pixels and the dialog's text.
#include "ui_units.h"

#include <csstring.h>
#include <nt/sysinfo.h>

namespace {

constexpr int16_t kInches = 1;
constexpr uint32_t kMaxPixels = 65535;
// The work text stays within int's range; a whole part longer than this
// gives more than kMaxPixels in either unit.
constexpr int kMaxDigits = 9;
constexpr int kDecimals = 3;

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

}  // namespace

WCHAR* ConvertPixelsToIM(uint32_t pixels, WCHAR* out, int16_t units) {
  WCHAR text[kUnitTextSize] = {};
  if (units == kInches) {
    const uint32_t thousandths = uint32_t(uint64_t(pixels) * 1000u / 300u);
    if (thousandths % 1000u != 0)
      CSiSprintf(text, u"%ld.%03ld", long(thousandths / 1000u), long(thousandths % 1000u));
    else
      CSiSprintf(text, u"%ld", long(thousandths / 1000u));
  } else {
    // The "+ 1" rounds the millimetres up as the dialog has always shown them.
    CSiSprintf(text, u"%li", long(uint64_t(pixels) * 254u / 3000u + 1u));
  }
  return CSiStrcpy(out, text);
}

uint32_t ConvertIMToPixels(const WCHAR* text, int16_t units) {
  if (text == nullptr) return 0;
  // The work copy: the whole number, then (in inches) exactly three decimals.
  WCHAR work[kMaxDigits + 1] = {};
  const int wholeDigits = units == kInches ? kMaxDigits - kDecimals : kMaxDigits;
  int length = 0;
  const WCHAR* c = text;
  if (*c == u'-') return 0;
  while (*c == u'0' && c[1] >= u'0' && c[1] <= u'9') ++c;  // leading zeros carry no digits
  for (; *c != 0 && !IsBlank(*c) && *c != u'.'; ++c) {
    if (length == wholeDigits) return 0;
    work[length++] = *c;
  }
  if (units == kInches) {
    int decimals = 0;
    if (*c == u'.')
      for (++c; decimals < kDecimals && *c >= u'0' && *c <= u'9'; ++c) work[length + decimals++] = *c;
    for (; decimals < kDecimals; ++decimals) work[length + decimals] = u'0';
  }
  const int value = CSiTexttoint(work);
  if (value <= 0) return 0;
  const uint64_t pixels = units == kInches ? uint64_t(value) * 300u / 1000u : uint64_t(value) * 3000u / 254u;
  return pixels > kMaxPixels ? 0 : uint32_t(pixels);
}

int GetPaperRanges(PAPERRANGE* out, VPCapabilities* caps) {
  const uint16_t resolution[2] = {300, 300};
  return VPGetCapabilities(caps, 11, resolution, out);
}

int32_t GetDefaultPaperSize() {
  WCHAR text[16] = {};
  if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, text, 16) <= 0) return 3;
  const int country = CSiTexttoint(text);
  return country == 1 || country == 2 || (country >= 50 && country <= 59) ? 0 : 3;
}
