// Defaults for what the graphics-object cache and the DIB cache supply;
// their own definitions replace these at link time.
#include "ddi_bandcontrol.h"
#include "ddi_page.h"

__attribute__((weak)) void DdiDeleteGoCache(DeviceContext*) {}
__attribute__((weak)) LONG DdiFlushDibCache(DeviceContext*) { return 0; }
