#include "ddi_text.h"

int NTTextOut(DeviceContext*, const uint8_t*, OURCLIPOBJ*) { return 1; }
int PSNTTextOut(DDIPage*, DeviceContext*, const uint8_t*, PSObject*, const QZRECT*) { return 1; }
int DDINTTextOut(DDIPage*, DeviceContext*, const uint8_t*, const QZRECT*) { return 1; }
