/*
 * Both data callbacks refuse with -5, whatever arguments they get.
 */
#include "htcb_data.h"

namespace {
constexpr LONG kNotSupported = -5;
}

LONG HTCBSaveData(void*, ULONG, LONG) { return kNotSupported; }
LONG HTCBRestoreData(void*, ULONG, LONG) { return kNotSupported; }
