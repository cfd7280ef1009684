// The status monitor's process-wide record and its settings in statmon.INI.
#pragma once

#include <cstdint>
#include <string>

#include <nt/base.h>

namespace statmon {

// Zeroed at each start (InitInstance step 4).
struct MonitorSettings {
  uint16_t startedByModel = 0;  // the first start had no port and no request
  uint16_t minimised = 0;
  uint32_t shownByUser = 0;     // shown normally rather than minimised
  uint32_t toolsPageActive = 0;
  uint32_t activateOnPage = 0;  // "actvonpage"
  uint32_t showStatus = 0;      // "showstatus"
  uint32_t trapFailOk = 0;      // "trapfailok"
  uint32_t bidiRetry = 0;       // "bidiretry"
  uint32_t traceLevel = 0;      // "tracelevel"
  int32_t modelCode = 0;
  uint32_t contextCount = 0;
  void* contextBlock = nullptr;    // the block of printer contexts
  void* currentContext = nullptr;  // the current printer context
  uint32_t devicesChangeDeferred = 0;  // WIN.INI [devices] changed while a procedure ran
};

// The program's record and its msgmon handle ("statmon").
MonitorSettings& Settings();
DWORD& ProgramMonitor();

inline constexpr char16_t kSectionStatmon[] = u"statmon";
inline constexpr char16_t kSectionCommon[] = u"Common";
// The WIN.INI section whose change means the installed printers changed.
inline constexpr char16_t kDevicesSection[] = u"devices";

// A word of statmon.INI (object id 0); a missing key is written with its
// default, and a store that cannot be opened gives the default.
uint16_t ReadSettingWord(const char16_t* section, const char16_t* key, uint16_t fallback);
void StoreSettingWord(const char16_t* section, const char16_t* key, uint16_t value);

// "curprinter": "printer,port" (object id 8). Write errors are ignored.
void StoreCurrentPrinter(std::u16string_view printer, std::u16string_view port);
// Split at the first comma; a value without one gives only a printer.
void ReadCurrentPrinter(std::u16string& printer, std::u16string& port);

// The "MsuiWndHandles" entry "model,port" (the port's colon dropped) holding
// the status window's handle as 4 bytes, low byte first; 0 when destroyed.
void StoreWindowHandle(HWND window, std::u16string_view modelName, std::u16string_view port);

// "dsmicontext" of PRNSHARE.INI [statmon], 0 when missing.
int32_t ReadDsmiContext();

}  // namespace statmon
