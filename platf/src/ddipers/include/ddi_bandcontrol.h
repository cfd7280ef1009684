// Band control: the NEXTBAND packets that move a page through its prescan
// pass, its recording pass and its end, and the resets of the driver data.
#pragma once

#include <cstdint>

#include <nt/base.h>

struct DeviceContext;

// The answer to the kernel-mode half: 1 yes, else -1 .. -5. The position
// (two i16) and band rectangle (four i16) are written on the way.
uint16_t ControlNEXTBAND(DeviceContext* dc, char* position, char* bandRect);
// At job start and job end.
LONG ResetDriverData(DeviceContext* dc);
// At the end of every page (and from ResetDriverData).
LONG ResetPageData(DeviceContext* dc);
// The answer for an internal result (the table of the band control).
int16_t NextBandAnswer(DeviceContext* dc, LONG result);

// Flushes the job's DIB cache before a page ends (the cache's own code,
// ddi_dibcache).
LONG DdiFlushDibCache(DeviceContext* dc);
