/*
 * Adds and deletes the printer driver and the printer itself through the spooler, with names and
 * settings taken from symbols. Each routine resolves its required symbols first and answers 0 if
 * one is missing, then fills the spooler's structure and makes the call. Something to be deleted
 * that is already gone counts as success, and so does a printer that already exists with the same
 * driver. Other spooler failures are reported with the system's text for the last error.
 */
#include "printerinstall.h"

#include <vector>

#include <nt/spooler.h>

#include "errors.h"
#include "multistring.h"
#include "printerhandle.h"
#include "symbol.h"
#include "systemerror.h"

namespace {

constexpr char16_t kSource[] = u"printerinstall";
constexpr char16_t kDefaultDataType[] = u"RAW";

// The system's text of the last error.
WString ErrorText() {
  // Reads the thread's last error, so it has to be called right after the failing call, before
  // anything can replace that error.
  WString text;
  GetSystemErrorText(text);
  return text;
}

// The spooler's structures take writable pointers. They point into the string itself, so it has to
// live unchanged until the call is done.
LPWSTR Field(WString& text) { return text.data(); }
// An empty text becomes null, which leaves the choice to the spooler.
LPWSTR OptionalField(WString& text) { return text.empty() ? nullptr : text.data(); }

// The driver of an open printer, empty when it cannot be read.
WString DriverOf(HANDLE printer) {
  // The first call has no buffer and is meant to fail; it only tells the size needed.
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<uint8_t> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return {};
  // The structure's strings lie in the same buffer, so the name is copied out before the buffer is
  // freed.
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  return info->pDriverName ? WString(info->pDriverName) : WString();
}

}  // namespace

int AddPrinterDriverW() {
  WString monitor, name, environment, kernel, data, config, dataType;
  uint32_t version = 0;
  CMultiString dependents;
  if (!ResolveSymbol(u"PortMonitorName", monitor) || !ResolveSymbol(u"DriverName", name)) return 0;
  // Optional: the result is ignored, and an empty text is passed on as null. SpoolDataType below
  // is treated the same way.
  ResolveSymbol(u"Environment", environment);
  if (!GetNumberSymbol(u"DriverVersion", version, kSymbolNumber) ||
      !GetMultiStringSymbol(u"DriverDependentFiles", dependents) || !ResolveSymbol(u"KernelModeDLL", kernel) ||
      !ResolveSymbol(u"DataDLL", data) || !ResolveSymbol(u"ConfigDLL", config))
    return 0;
  ResolveSymbol(u"SpoolDataType", dataType);
  DRIVER_INFO_3W info{};
  info.cVersion = version;
  info.pName = Field(name);
  info.pEnvironment = OptionalField(environment);
  info.pDriverPath = Field(kernel);
  info.pDataFile = Field(data);
  info.pConfigFile = Field(config);
  // The spooler expects zero-ended names one after another, with an extra zero after the last.
  info.pDependentFiles = const_cast<LPWSTR>(dependents.Data());
  info.pMonitorName = Field(monitor);
  info.pDefaultDataType = OptionalField(dataType);
  // The arguments pick the spooler's function here; the routine of the same name in this file
  // takes none.
  if (::AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) return 1;
  return ReportError(0, __LINE__, kSource, kMsgPrinterDriverNotAdded, ErrorText());
}

int DeletePrinterDriverW() {
  WString name;
  if (!ResolveSymbol(u"DriverName", name)) return 0;
  if (::DeletePrinterDriverW(nullptr, nullptr, name.data())) return 1;
  if (GetLastError() == ERROR_UNKNOWN_PRINTER_DRIVER) return 1;
  return ReportError(0, __LINE__, kSource, kMsgPrinterDriverNotDeleted, ErrorText());
}

int AddPrinterW() {
  WString name, port, driver, processor, dataType;
  uint32_t attributes = 0;
  if (!ResolveSymbol(u"PrinterFriendlyName", name) || !ResolveSymbol(u"Port", port) ||
      !ResolveSymbol(u"DriverName", driver) || !ResolveSymbol(u"PrintProcessor", processor) ||
      !GetNumberSymbol(u"PrinterAttributes", attributes, kSymbolHex))
    return 0;
  // A missing and an empty data type both fall back to RAW.
  if (!ResolveSymbol(u"SpoolDataType", dataType) || dataType.empty()) dataType = kDefaultDataType;
  {
    PrinterHandle existing;
    // Access 0 opens with the default rights, which is enough to learn whether the printer exists
    // and which driver it has.
    if (existing.Open(name.c_str(), 0)) {
      // Only the driver is compared; a different port or other attributes of the existing printer
      // are left as they are.
      if (EqualNoCase(DriverOf(existing.get()), driver)) return 1;
      // The open succeeded, so there is no error to describe; this one is set so that ErrorText
      // has a fitting text for the report.
      SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
      return ReportError(0, __LINE__, kSource, kMsgPrinterNotAdded, ErrorText());
    }
  }
  PRINTER_INFO_2W info{};
  info.pPrinterName = Field(name);
  info.pPortName = Field(port);
  info.pDriverName = Field(driver);
  info.pPrintProcessor = Field(processor);
  info.pDatatype = Field(dataType);
  info.Attributes = attributes;
  HANDLE added = ::AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!added) return ReportError(0, __LINE__, kSource, kMsgPrinterNotAdded, ErrorText());
  // The spooler hands back an open handle to the new printer, which nobody needs further.
  ClosePrinter(added);
  return 1;
}

int DeletePrinter() {
  WString name;
  if (!ResolveSymbol(u"PrinterFriendlyName", name)) return 0;
  PrinterHandle printer;
  // Deleting needs more than the default access, so the handle is opened with full rights.
  if (!printer.Open(name.c_str(), PRINTER_ALL_ACCESS)) {
    if (GetLastError() == ERROR_INVALID_PRINTER_NAME) return 1;
    return ReportError(0, __LINE__, kSource, kMsgPrinterNotOpened, ErrorText());
  }
  // Deleting does not close the handle; the destructor of PrinterHandle does that on both returns.
  if (::DeletePrinter(printer.get())) return 1;
  return ReportError(0, __LINE__, kSource, kMsgPrinterNotDeleted, ErrorText());
}
