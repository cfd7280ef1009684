// The module's entry: the library start-up of drvui_module.cpp.
#include <nt/module.h>

#include "drvui_module.h"

BREVANT_DLLMAIN(DllInitialize)
