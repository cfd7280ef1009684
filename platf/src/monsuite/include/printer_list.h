// The printers of the monitored model: the list from the spooler, one
// context per printer in one block, their status windows, and the current
// printer.
#pragma once

#include <cstdint>

#include <nt/user.h>

#include "printer_context.h"

namespace statmon {

struct MonitorSettings;

inline constexpr uint32_t kMaxListedPrinters = 20;

struct ListedPrinter {
  WCHAR printerName[kPrinterNameChars];
  WCHAR port[kPortChars];  // empty when it could not be read
};

// Results of BuildContexts and CreateStatusWindows.
inline constexpr LONG kContextsOk = 0;
inline constexpr LONG kStatusWindowFailed = 240;
inline constexpr LONG kNoPrinterOfModel = 253;
inline constexpr LONG kContextsFailed = 254;

// Status-window templates of uires.
inline constexpr UINT kStatusTemplate = 185;
inline constexpr UINT kStatusTemplateShown = 163;  // with "showstatus"

// The count of printers listed (at most 20).
uint32_t ListPrintersOfModel(int32_t modelCode, ListedPrinter (&list)[kMaxListedPrinters]);
// settings: the program's record, where the status windows look for their
// contexts. links: where the printers' accesses find their printers (null:
// vpcore). On a failure the windows made are destroyed before the block
// goes, and the settings forget block, count and current context.
LONG BuildContexts(HWND parent, MonitorSettings& settings, int32_t modelCode, BOOL report,
                   const PrinterLinkSource* links = nullptr);
LONG CreateStatusWindows(PRTCONTEXT* contexts, uint32_t count, HWND parent);
void FillPrinterLists(PRTCONTEXT* contexts, uint32_t count);
void SelectCurrentPrinter(MonitorSettings& settings, PRTCONTEXT* contexts);
PRTCONTEXT* ContextOfWindow(HWND statusWindow, PRTCONTEXT* contexts, uint32_t count);
BOOL AllPrintersReady(const PRTCONTEXT* contexts, uint32_t count);
// Destroys the status windows and frees the block; the settings forget both.
// forgetHandles: the windows' "MsuiWndHandles" entries become 0.
void FreeContexts(MonitorSettings& settings, bool forgetHandles = true);

}  // namespace statmon
