/*
 * Holds the process-wide settings and monitor handle, and keeps small values in stores shared
 * through CrossInstanceStore. The store functions open their own store for the one call, and a
 * store that cannot be opened is passed over quietly: reads give the fallback or empty strings,
 * writes are dropped. The current printer is kept as one string, "printer,port", which must be
 * written and split in the same way.
 */
#include "monitor_settings.h"

#include <nt/profile.h>

#include <crossinstancestore.h>

namespace statmon {
namespace {

constexpr unsigned char kSettingsObject = 0;
constexpr unsigned char kCurrentPrinterObject = 8;
constexpr char16_t kCurrentPrinterKey[] = u"curprinter";
constexpr char16_t kWindowSection[] = u"MsuiWndHandles";
constexpr char16_t kStatmonFile[] = u"statmon.INI";
constexpr unsigned short kCurrentPrinterChars = 512;

}  // namespace

// Constructed at first use, and handed out by reference, so a change made through one call is seen
// by the next.
MonitorSettings& Settings() {
  static MonitorSettings settings;
  return settings;
}

DWORD& ProgramMonitor() {
  static DWORD monitor = 0;
  return monitor;
}

uint16_t ReadSettingWord(const char16_t* section, const char16_t* key, uint16_t fallback) {
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, section, kSettingsObject, CISTypeStatmon, u"");
  if (e != CISErrOK) return fallback;
  unsigned short value = fallback;
  return store.RetrieveOrStoreWord(key, value);
}

void StoreSettingWord(const char16_t* section, const char16_t* key, uint16_t value) {
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, section, kSettingsObject, CISTypeStatmon, u"");
  if (e == CISErrOK) store.StoreWord(key, value);
}

void StoreCurrentPrinter(std::u16string_view printer, std::u16string_view port) {
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, kSectionStatmon, kCurrentPrinterObject, CISTypeStatmon, u"");
  if (e != CISErrOK) return;
  const std::u16string value = std::u16string(printer) + u"," + std::u16string(port);
  store.StoreStr(kCurrentPrinterKey, value.c_str());
}

void ReadCurrentPrinter(std::u16string& printer, std::u16string& port) {
  printer.clear();
  port.clear();
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, kSectionStatmon, kCurrentPrinterObject, CISTypeStatmon, u"");
  if (e != CISErrOK) return;
  WCHAR value[kCurrentPrinterChars] = {};
  if (store.RetrieveStr(kCurrentPrinterKey, value, kCurrentPrinterChars) != CISErrOK) return;
  const std::u16string_view text(value);
  // "Office,LPT1:" gives "Office" and "LPT1:". Without a comma the whole text is the printer and
  // the port stays empty.
  const size_t comma = text.find(u',');
  printer = text.substr(0, comma);
  if (comma != std::u16string_view::npos) port = text.substr(comma + 1);
}

void StoreWindowHandle(HWND window, std::u16string_view modelName, std::u16string_view port) {
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, kWindowSection, CISTypeNamed, kStatmonFile);
  if (e != CISErrOK) return;
  // With the colon dropped, "LPT1:" and "LPT1" lead to the same key.
  if (port.ends_with(u':')) port.remove_suffix(1);
  const std::u16string key = std::u16string(modelName) + u"," + std::u16string(port);
  const uint32_t v = HandleToUlong(window);
  // Low byte first, whatever the machine's byte order: 0x00010203 is stored as 03 02 01 00. A null
  // window gives four zero bytes, which is how closing the sheet clears an entry.
  const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  store.StoreGenericBytes(key.c_str(), bytes, sizeof bytes);
}

int32_t ReadDsmiContext() {
  return static_cast<int32_t>(GetPrivateProfileIntW(u"statmon", u"dsmicontext", 0, u"PRNSHARE.INI"));
}

}  // namespace statmon
