// Document properties without the sheets, DEVMODE conversion and the job
// check.
#include "document_properties.h"

#include <cstring>
#include <memory>
#include <vector>

#include <nt/debug.h>
#include <nt/dialog.h>
#include <nt/module.h>
#include <nt/spooler.h>

#include "devmode_merge.h"
#include "ntdevmode.h"
#include "perprinter.h"
#include "property_sheets.h"

namespace {

// Serves the spooler's requests for a printer's DEVMODE: its size, its default or merged contents,
// its conversion and its validity. Requests with DM_PROMPT go to the property sheets, the others
// to SimpleDocumentProperties, and both paths share one DOCUMENTPROPERTYHEADER that carries the
// buffers and mode. The printer's stored record is the base of each merge made here, and the
// merged result is written back to it.
const DRIVER_VERSION_INFO kVersion = {NTDEVMODE_DRIVER_VERSION, NTDEVMODE_PRIVATE_SIZE, NTDEVMODE_DRIVER_VERSION,
                                      NTDEVMODE_PRIVATE_SIZE};

bool IsSizeQuery(DWORD mode, const void* out) { return mode == 0 || out == nullptr; }

}  // namespace

LONG WINAPI DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in,
                                  DWORD mode) {
  if (IsSizeQuery(mode, out)) return kDevModeSize;
  const LONG r = CommonDocumentProperties(window, printer, deviceName, out, in, mode);
  // Translates the common result for the spooler: 1 becomes IDOK, 0 becomes IDCANCEL, and a
  // negative error passes through unchanged.
  return r > 0 ? IDOK : r == 0 ? IDCANCEL : r;
}

LONG WINAPI DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out,
                                          PDEVMODEW in) {
  OutputDebugStringW(u"Inside DrvAdvanceDocumentProperties");
  if (!out) return kDevModeSize;
  // Unlike DrvDocumentProperties, this folds cancel and error into the same 0.
  return CommonDocumentProperties(window, printer, deviceName, out, in, kAdvancedMode) > 0 ? 1 : 0;
}

// The header lives on this stack frame and its address travels as the sheets' lParam, so the sheet
// call has to finish before this function returns.
LONG CommonDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in, DWORD mode) {
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer;
  header.pszPrinterName = deviceName;
  header.pdmIn = in;
  header.pdmOut = out;
  header.fMode = mode;
  if (!(mode & DM_PROMPT)) return SimpleDocumentProperties(&header);
  DWORD result = 0;
  const LONG answer = CallCommonPropSheetUI(window, DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header),
                                            &result);
  // The sheet's own result: 1 after OK, 0 after Cancel.
  return answer < 0 ? answer : LONG(result);
}

// Also reached from DrvDocumentPropertySheets when that is called without sheet information.
// Returns the DEVMODE size for a size query and 1 otherwise.
LONG SimpleDocumentProperties(DOCUMENTPROPERTYHEADER* header) {
  OutputDebugStringW(u"Entering SimpleDocumentProperties");
  header->cbOut = kDevModeSize;
  if (IsSizeQuery(header->fMode, header->pdmOut)) {
    OutputDebugStringW(u"inside DDPS returning sizeof");
    return kDevModeSize;
  }
  PerPrinterErr err = PerPrinterOK;
  LONG handle = HandleToLong(header->hPrinter);
  // A printer name takes precedence; the handle identifies the printer when there is no name.
  std::unique_ptr<PerPrinter> identity =
      header->pszPrinterName ? std::make_unique<PerPrinter>(&err, u"", header->pszPrinterName)
                             : std::make_unique<PerPrinter>(&err, handle);
  unsigned short length = 0;
  bool filled = false;
  if ((header->fMode & DM_IN_BUFFER) && header->pdmIn) {
    // The merge runs in a separate record, so it still works when the caller passes the same
    // buffer as input and output.
    auto work = std::make_unique<NTDEVMODE>();
    identity->GetBytes(PerPrinterDevMode, work.get(), sizeof *work, &length);
    MergeDevMode(work.get(), header->pdmIn, identity.get());
    identity->SetBytes(PerPrinterDevMode, work.get(), sizeof *work);
    // pdmOut cannot be null here, since the size query above has returned for that case. The
    // buffer must hold a whole NTDEVMODE.
    std::memcpy(header->pdmOut, work.get(), sizeof *work);
    filled = true;
  }
  if (header->fMode & DM_OUT_BUFFER) {
    OutputDebugStringW(u"inside DDPS setting default DM");
    // Without an input merge, the output is the printer's stored record as it stands.
    if (!filled) identity->GetBytes(PerPrinterDevMode, header->pdmOut, kDevModeSize, &length);
  }
  return 1;
}

// Converts a DEVMODE between versions under the printer's full name. If the printer cannot be
// opened or queried, the conversion still runs with a null name, but the return value stays FALSE.
BOOL WINAPI DrvConvertDevMode(LPWSTR printerName, PDEVMODEW in, PDEVMODEW out, LONG* size, DWORD mode) {
  BOOL result = TRUE;
  // Owns the memory that name points into, so it must outlive the conversion and the default fill
  // below.
  std::vector<unsigned char> info;
  const WCHAR* name = nullptr;
  HANDLE printer = nullptr;
  if (OpenPrinterW(printerName, &printer, nullptr)) {
    DWORD needed = 0;
    // The first call has no buffer and is made for the size alone.
    GetPrinterW(printer, 4, nullptr, 0, &needed);
    info.resize(needed);
    if (needed > 0 && GetPrinterW(printer, 4, info.data(), needed, &needed))
      name = reinterpret_cast<const PRINTER_INFO_4W*>(info.data())->pPrinterName;
    else
      result = FALSE;
    ClosePrinter(printer);
  } else {
    result = FALSE;
  }
  const int converted = CommonDrvConvertDevmode(name, in, out, size, mode, &kVersion);
  if (converted == 0) result = FALSE;
  // The common conversion has checked the output and its size already.
  if (converted == 2 && mode == CDM_DRIVER_DEFAULT) {
    // Replaces the common library's output with the driver's own defaults; the reported size then
    // counts the public and private parts together.
    SetDefaultDevMode(reinterpret_cast<NTDEVMODE*>(out), name, 0);
    *size = LONG(out->dmSize) + LONG(out->dmDriverExtra);
  }
  return result;
}

BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO info) {
  if (!info) return TRUE;
  return ValidDevMode(reinterpret_cast<const NTDEVMODE*>(info->pDevMode)) ? TRUE : FALSE;
}

// Passes the question on to the spooler client and answers FALSE when the client or its entry
// cannot be found.
BOOL WINAPI DevQueryPrint(HANDLE printer, DEVMODEW* devmode, DWORD* errorId) {
  HMODULE client = LoadLibraryW(u"winspool.drv");
  if (!client) return FALSE;
  auto forward = reinterpret_cast<PFN_DEVQUERYPRINT>(reinterpret_cast<void*>(GetProcAddress(client, "DevQueryPrint")));
  // Only the client's own answer: this library's entry would call itself.
  BOOL result = FALSE;
  if (forward && forward != &DevQueryPrint) result = forward(printer, devmode, errorId);
  // Released after the call, because forward points into this library.
  FreeLibrary(client);
  return result;
}

// Upgrades nothing: success means that the printer named by the first pointer of the level 1
// information could be opened with full access.
BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE info) {
  OutputDebugStringW(u"inside of DrvUpgradePrinter");
  if (level != 1 || !info) return FALSE;
  LPWSTR name = *reinterpret_cast<LPWSTR*>(info);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name, &printer, &defaults)) return FALSE;
  ClosePrinter(printer);
  return TRUE;
}

BOOL WINAPI PrinterProperties(HWND, HANDLE) {
  OutputDebugStringW(u"inside of PrinterProperties");
  return TRUE;
}
