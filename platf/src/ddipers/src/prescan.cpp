#include "ddi_prescan.h"

uint16_t PSOutput(DDIPage*, DeviceContext*, int, int, const QZPOINT*, void*, void*, const DRAWMODE*,
                  const QZRECT*, const _tagQZPENSTYLE*, const int16_t*, PSObject*) {
  return 1;
}

uint16_t PSStretchDIBits(DDIPage*, DeviceContext*, int, int16_t, int16_t, int16_t, int16_t, int16_t,
                         int16_t, int16_t, int16_t sh, const void*, const DdiBitmapInfo*, void*,
                         uint32_t, void*, const DRAWMODE*, const QZRECT*, int, PSObject*) {
  return uint16_t(sh);
}

