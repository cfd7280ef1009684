// The record of one monitored printer. All records of the monitor live in
// one zero-filled block (printer_list.h); each status window finds its own
// by its window handle.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include <devstate.h>

namespace statmon {

class PrinterAccess;
class PrinterLinkSource;
struct ModelDescriptor;

inline constexpr size_t kPrinterNameChars = 257;
inline constexpr size_t kModelNameChars = 64;
inline constexpr size_t kPortChars = 128;
inline constexpr size_t kModelTitleChars = 64;

// Procedure states; any of 1 to 5 means the printer is busy.
enum ProcedureState : uint32_t {
  kProcedureIdle = 0,
  kProcedurePrinting = 1,
  kProcedureSelfTest = 3,
  kProcedureCableTest = 4,
  kProcedureLastBusy = 5,
};

// A full page in progress units.
inline constexpr uint32_t kProgressPage = 3000;

struct PRTCONTEXT {
  WCHAR printerName[kPrinterNameChars];
  WCHAR modelName[kModelNameChars];
  WCHAR port[kPortChars];  // without its colon
  WCHAR modelTitle[kModelTitleChars];
  uint32_t procedureState;
  uint32_t timerBusy;
  uint32_t monitoringActive;
  uint16_t visible;
  uint16_t minimised;
  uint32_t animationIndex;  // progress / 300, at most 13: diagnostics only
  uint32_t pendingServicePages;
  _devstate deviceState;
  uint8_t pagesPending;
  uint32_t pageCount;
  uint32_t progressStart;
  uint32_t progressMax;
  uint32_t progressValue;
  HWND statusWindow;
  PrinterAccess* access;  // owned
  DWORD monitor;          // msgmon handle of the printer
  const ModelDescriptor* descriptor;  // null for a model without one
  uint32_t handlerBusy;
  uint32_t pendingClose;
  uint32_t pendingActivate;
  uint32_t pendingDeactivate;
  // Where the printer access finds its printer; null: the virtual printers
  // of this process. A test seam.
  const PrinterLinkSource* links;
};

}  // namespace statmon
