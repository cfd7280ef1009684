// The engine's state save and restore callbacks; the core keeps no engine
// state, so both answer -5.
#pragma once

#include <nt/base.h>

#include "vpcore_api.h"

VPCORE_CAPI LONG HTCBSaveData(void* data, ULONG size, LONG value);
VPCORE_CAPI LONG HTCBRestoreData(void* data, ULONG size, LONG value);
