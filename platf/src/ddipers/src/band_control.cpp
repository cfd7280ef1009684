// NEXTBAND and the resets of the driver data.
#include "ddi_bandcontrol.h"

uint16_t ControlNEXTBAND(DeviceContext*, char*, char*) { return 1; }
LONG ResetDriverData(DeviceContext*) { return 0; }
LONG ResetPageData(DeviceContext*) { return 0; }
int16_t NextBandAnswer(DeviceContext*, LONG result) { return result == 0 ? 1 : -1; }
