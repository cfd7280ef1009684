// The library's start-up, and its module handle for the sheets' headers.
#pragma once

#include <nt/base.h>

#include "drvui_api.h"

DRVUI_API BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved);
// Null outside the library's life.
HINSTANCE DrvuiModule();
