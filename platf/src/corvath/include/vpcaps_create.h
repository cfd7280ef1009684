// Capabilities of the printer an identity names.
#pragma once

#include "vpcore_api.h"

class PerPrinter;
class VPCapabilities;

// 0 with *out set; the constructor's code (logged, *out untouched), or -4
// when the object cannot be allocated.
VPCORE_CAPI int VPCapGetPtr2(VPCapabilities** out, PerPrinter* printer);
