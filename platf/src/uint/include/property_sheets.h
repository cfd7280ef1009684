// The entry points the common property sheet library calls for the
// document and device sheets, and the calls into that library.
#pragma once

#include <nt/base.h>
#include <nt/compstui.h>
#include <nt/driverui.h>

#include "drvui_api.h"

// Reasons 0 to 3 answer 1 (reason 3 copies the working DEVMODE out after
// OK), any other -1. Without info, lParam is a DOCUMENTPROPERTYHEADER for
// SimpleDocumentProperties.
DRVUI_API LONG WINAPI DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam);
// The device sheet with its About page; -1 without its header.
DRVUI_API LONG WINAPI DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam);

// The library's sheet session; -1 when the library or its entry is missing.
LONG CallCommonPropSheetUI(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, DWORD* result);
// TRUE when the library took the page.
BOOL AddPageToCommonPropertySheet(PROPSHEETUI_INFO* info, PROPSHEETPAGEW* page);
