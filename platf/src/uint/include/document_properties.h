// The entry points that read, merge, convert and hand out the driver's
// DEVMODE: document properties, DEVMODE conversion, the job check and the
// printer entries that have nothing to show.
#pragma once

#include <nt/base.h>
#include <nt/devmode.h>
#include <nt/driverui.h>

#include "drvui_api.h"

// 1312 for a size query (fMode 0 or no output); else IDOK, IDCANCEL or the
// negative result of the property sheets.
DRVUI_API LONG WINAPI DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out,
                                            PDEVMODEW in, DWORD mode);
// 1312 for a size query; else 1 when the sheets end with OK, 0 otherwise.
DRVUI_API LONG WINAPI DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out,
                                                    PDEVMODEW in);
// The sheets for DM_PROMPT, else SimpleDocumentProperties.
LONG CommonDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in,
                              DWORD mode);
// Without the sheets: the merged or stored record into the output. 1312
// for a size query, else 1.
LONG SimpleDocumentProperties(DOCUMENTPROPERTYHEADER* header);

DRVUI_API BOOL WINAPI DrvConvertDevMode(LPWSTR printerName, PDEVMODEW in, PDEVMODEW out, LONG* size, DWORD mode);
// TRUE for no record or a valid DEVMODE; no error text.
DRVUI_API BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO info);
// The print client's own answer, found in its module.
DRVUI_API BOOL WINAPI DevQueryPrint(HANDLE printer, DEVMODEW* devmode, DWORD* errorId);
// TRUE for level 1 with a printer that opens.
DRVUI_API BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE info);
DRVUI_API BOOL WINAPI PrinterProperties(HWND window, HANDLE printer);

inline constexpr LONG kDevModeSize = 1312;
inline constexpr DWORD kAdvancedMode = DM_ADVANCED | DM_PROMPT | DM_COPY;
