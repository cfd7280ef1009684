// The device entry points of the Win16-style interface: the job's
// DeviceContext is the device of each.
#pragma once

#include <cstdint>

#include "ddi_device16.h"

struct DeviceContext;

// 1 done, 0 failed, 0xFFFF when the page has no plane.
int Output(DeviceContext* dc, int style, int count, const QZPOINT* points, void* pen, void* brush,
           const DRAWMODE* mode, const QZRECT* clip, const _tagQZPENSTYLE* penStyle);
// Nonzero when done (see the interface's answers); 0 on failure, 0xFFFF for
// a negative destination size.
uint16_t StretchDIBitsWin16(DeviceContext* dc, int fGet, int16_t dx, int16_t dy, int16_t dw, int16_t dh,
                            int16_t sx, int16_t sy, int16_t sw, int16_t sh, const void* bits,
                            const DdiBitmapInfo* info, const void* translate, uint32_t rop, void* brush,
                            const DRAWMODE* mode, const QZRECT* clip, int extra);
uint32_t ColorInfo(DeviceContext* dc, uint32_t colour, uint32_t* physical);
int EnumObj(DeviceContext* dc);
int DeviceBitmap(DeviceContext* dc);
int ScanLR(DeviceContext* dc);
int SetAttribute(DeviceContext* dc);
// Ends the job: called when the spooler closes it. 1.
int Disable(DeviceContext* dc);

namespace ddi {

// The device layer the jobs use unless a test installs another.
Device16* DefaultDevice();

}  // namespace ddi
