// The printer events of an installed printer: initialisation writes the
// printer data the graphics driver and the shared printer identity read,
// and makes the printer's stored DEVMODE valid.
#pragma once

#include <nt/base.h>
#include <nt/time.h>

#include "drvui_api.h"

// Characters of the buffers the steps share.
inline constexpr int kModelNameSize = 64;
inline constexpr int kCapFileNameSize = 64;
inline constexpr int kInstallTimeSize = 257;
inline constexpr int kModelNameMax = kModelNameSize - 1;

// Only the initialise event does anything; every other event is TRUE.
DRVUI_API BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, INT event, DWORD flags, LPARAM lParam);

// "Install Time" from the local time; 1 when written.
int CreateUniquePrinterIdentifier(HANDLE printer, const WCHAR* printerName);
// The time in the standard 24-character form with its newline ("Wed Jan 02
// 02:03:55 1980\n"), within size characters.
void InstallTimeText(const SYSTEMTIME& time, WCHAR* out, int size);
// "Printer Model Name" from the driver name, when absent. model receives
// the printer's model name either way (kModelNameSize characters); nonzero
// when the value existed or was written.
int VerifyPrinterModelNameIsInRegistry(HANDLE printer, const WCHAR* printerName, WCHAR* model);
// "QZCFileName" from the model's store section, when absent.
int VerifyQZCFileNameIsInRegistry(HANDLE printer, const WCHAR* model);
// 1 when the stored DEVMODE is valid or was replaced by the default.
int CheckDevMode(const WCHAR* printerName);
