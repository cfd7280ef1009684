// Printer initialisation: the printer data of the driver's components.
#include "printer_event.h"

#include <cstring>
#include <memory>
#include <vector>

#include <crossinstancestore.h>
#include <nt/debug.h>
#include <nt/registry.h>
#include <nt/spooler.h>

#include "ntdevmode.h"

namespace {

// Prepares a newly initialised printer by writing the values that the driver's components look up
// in its printer data. DrvPrinterEvent runs the steps in order: graphics driver name, install
// time, model name, capability file name, default DEVMODE and metric flag. The model name step
// fills the buffer that the file name step uses to find its store section, so those two cannot be
// swapped. Values for the model and file name that already exist are kept.
constexpr const char16_t* kGraphicsDriver = u"ddipers.DLL";

WCHAR* W(const char16_t* s) { return const_cast<WCHAR*>(s); }

// An open printer, closed on every path.
struct Printer {
  HANDLE handle = nullptr;
  Printer(const WCHAR* name, ACCESS_MASK access) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    // A failed open leaves a null handle, which callers test before use and the destructor skips.
    if (!OpenPrinterW(const_cast<WCHAR*>(name), &handle, &defaults)) handle = nullptr;
  }
  ~Printer() {
    if (handle) ClosePrinter(handle);
  }
  // A copy would close the same handle a second time.
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
};

// Asks for the value with no buffer and judges by the size reported, so a value of zero bytes
// counts as missing.
bool Exists(HANDLE printer, const char16_t* value) {
  DWORD type = 0, needed = 0;
  GetPrinterDataW(printer, W(value), &type, nullptr, 0, &needed);
  return needed > 0;
}

// Strings are stored without their terminator, unless counted in.
bool SetText(HANDLE printer, const char16_t* value, const WCHAR* text, DWORD characters) {
  return SetPrinterDataW(printer, W(value), REG_SZ, reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(text)),
                         characters * sizeof(WCHAR)) == ERROR_SUCCESS;
}

DWORD Length(const WCHAR* text) {
  DWORD n = 0;
  while (text[n]) ++n;
  return n;
}

// Copies at most max characters and then adds the terminator, so out needs room for max + 1. With
// max 3, "Letter" becomes "Let"; a null text gives an empty string.
void CopyCut(WCHAR* out, const WCHAR* text, int max) {
  int i = 0;
  for (; text && text[i] && i < max; ++i) out[i] = text[i];
  out[i] = 0;
}

// PRINTER_INFO_2 of an open printer, in a buffer of its own; empty on failure.
std::vector<unsigned char> Info2(HANDLE printer) {
  // The first call obtains the size. The strings and DEVMODE of the structure lie in the same
  // buffer, so the vector must stay alive while they are used.
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<unsigned char> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return {};
  return buffer;
}

// Digits come out lowest first, are collected in text and then written in reverse, moving the
// caller's position along. The width is a minimum: 7 with two digits and pad 0 gives "07", while
// 1234 with two digits stays "1234".
void AppendNumber(WCHAR*& at, unsigned value, int digits, WCHAR pad) {
  WCHAR text[8];
  int n = 0;
  do {
    text[n++] = WCHAR(u'0' + value % 10);
    value /= 10;
  } while (value && n < 8);
  for (int i = n; i < digits; ++i) *at++ = pad;
  while (n) *at++ = text[--n];
}

}  // namespace

// Writes a fixed layout of weekday, month, day, time, year and newline, 25 characters for a
// four-digit year. The day is padded with a blank and the time with zeros: day 5 gives " 5", hour
// 9 gives "09".
void InstallTimeText(const SYSTEMTIME& t, WCHAR* out, int size) {
  static const char16_t kDays[] = u"SunMonTueWedThuFriSat";
  static const char16_t kMonths[] = u"JanFebMarAprMayJunJulAugSepOctNovDec";
  WCHAR text[32] = {};
  WCHAR* at = text;
  // Keeps the table offsets in range: the weekday wraps at 7, and a month outside 1 to 12 is taken
  // as January. Month 12 becomes index 11, characters 33 to 35.
  const unsigned day = t.wDayOfWeek % 7, month = (t.wMonth >= 1 && t.wMonth <= 12) ? t.wMonth - 1u : 0u;
  for (int i = 0; i < 3; ++i) *at++ = kDays[day * 3 + i];
  *at++ = u' ';
  for (int i = 0; i < 3; ++i) *at++ = kMonths[month * 3 + i];
  *at++ = u' ';
  AppendNumber(at, t.wDay, 2, u' ');
  *at++ = u' ';
  AppendNumber(at, t.wHour, 2, u'0');
  *at++ = u':';
  AppendNumber(at, t.wMinute, 2, u'0');
  *at++ = u':';
  AppendNumber(at, t.wSecond, 2, u'0');
  *at++ = u' ';
  AppendNumber(at, t.wYear, 4, u'0');
  *at++ = u'\n';
  // One place is held back for the terminator that CopyCut adds.
  CopyCut(out, text, size - 1);
}

int CreateUniquePrinterIdentifier(HANDLE printer, const WCHAR*) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  WCHAR text[kInstallTimeSize] = {};
  InstallTimeText(now, text, kInstallTimeSize);
  const DWORD length = Length(text);
  // Stored without the newline.
  return length > 0 && SetText(printer, u"Install Time", text, length - 1) ? 1 : 0;
}

// Returns 1 if the name is present or could be written. When a stored value exists but cannot be
// read, model is left as the caller set it.
int VerifyPrinterModelNameIsInRegistry(HANDLE printer, const WCHAR* printerName, WCHAR* model) {
  if (Exists(printer, u"Printer Model Name")) {
    // The stored name is the one the store's model section goes by.
    DWORD type = 0, needed = 0;
    // Zeroed, and read one character short of its size, because SetText stores this value without
    // a terminator.
    WCHAR stored[kInstallTimeSize] = {};
    if (GetPrinterDataW(printer, W(u"Printer Model Name"), &type, reinterpret_cast<LPBYTE>(stored),
                        DWORD((kInstallTimeSize - 1) * sizeof(WCHAR)), &needed) == ERROR_SUCCESS)
      CopyCut(model, stored, kModelNameMax);
    return 1;
  }
  Printer all(printerName, PRINTER_ALL_ACCESS);
  if (!all.handle) return 0;
  std::vector<unsigned char> info = Info2(all.handle);
  if (info.empty()) return 0;
  const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  // With no stored name yet, the driver name becomes the model name.
  CopyCut(model, p2->pDriverName, kModelNameMax);
  return SetText(all.handle, u"Printer Model Name", model, Length(model)) ? 1 : 0;
}

// Copies the file name from the store section named after the model, so model must already be
// filled in.
int VerifyQZCFileNameIsInRegistry(HANDLE printer, const WCHAR* model) {
  if (Exists(printer, u"QZCFileName")) return 1;
  CISErr err = CISErrOK;
  CrossInstanceStore store(&err, model, CISTypeStatmon, u"");
  WCHAR name[kCapFileNameSize] = {};
  if (store.RetrieveStr(u"1QZCFileName", name, kCapFileNameSize) != CISErrOK) return 0;
  return SetText(printer, u"QZCFileName", name, Length(name)) ? 1 : 0;
}

// Leaves a valid stored DEVMODE alone and otherwise installs the driver's default. Returns 0 if
// the printer cannot be opened, read or written.
int CheckDevMode(const WCHAR* printerName) {
  Printer all(printerName, PRINTER_ALL_ACCESS);
  if (!all.handle) return 0;
  std::vector<unsigned char> info = Info2(all.handle);
  if (info.empty()) return 0;
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
  const auto* stored = reinterpret_cast<const NTDEVMODE*>(p2->pDevMode);
  // A stored record shorter than the driver's is not read past its own size.
  if (stored && stored->dmPublic.dmSize + stored->dmPublic.dmDriverExtra >= NTDEVMODE_SIZE && ValidDevMode(stored))
    return 1;
  auto dm = std::make_unique<NTDEVMODE>();
  SetDefaultDevMode(dm.get(), printerName, 0);
  // The information block now points into dm, which has to live until SetPrinterW returns.
  p2->pDevMode = &dm->dmPublic;
  return SetPrinterW(all.handle, 2, info.data(), 0) ? 1 : 0;
}

BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, INT event, DWORD, LPARAM) {
  OutputDebugStringW(u"inside of DrvPrinterEvent");
  if (event != PRINTER_EVENT_INITIALIZE) return TRUE;
  Printer printer(printerName, PRINTER_ACCESS_ADMINISTER);
  if (!printer.handle) return FALSE;
  // The terminator is counted in: 24 bytes.
  if (!SetText(printer.handle, u"SPLUserModePrinterDriver", kGraphicsDriver, Length(kGraphicsDriver) + 1))
    return FALSE;
  if (!CreateUniquePrinterIdentifier(printer.handle, printerName)) return FALSE;
  // Starts empty because the model name step can return without filling it.
  WCHAR model[kModelNameSize] = {};
  // The results of this step and the next two are not consulted, so a failure in them does not
  // fail the event.
  VerifyPrinterModelNameIsInRegistry(printer.handle, printerName, model);
  VerifyQZCFileNameIsInRegistry(printer.handle, model);
  CheckDevMode(printerName);
  // Widened to a DWORD because the value is stored as its four raw bytes.
  DWORD metric = DWORD(IsMetricCountry());
  return SetPrinterDataW(printer.handle, W(u"MetricSystem"), REG_BINARY, reinterpret_cast<LPBYTE>(&metric),
                         sizeof metric) == ERROR_SUCCESS;
}
