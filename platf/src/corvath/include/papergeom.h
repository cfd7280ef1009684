// Paper codes and paper bit fields, and the consistency test of paper formats.
#pragma once

#include <nt/base.h>

#include "vpcaps_records.h"
#include "vpcore_api.h"

VPCORE_CAPI int PaperSizeIndextoBitfield(int code, ULONG bitfield[2]);
VPCORE_CAPI int PaperSizeBitfieldtoIndex(unsigned short* code, PapersSupported bits);
// Each resolution word holds x in its low and y in its high 16 bits.
VPCORE_CAPI int IsPFInvariant(short orientation, PAPERFORMAT* a, ULONG* resA, PAPERFORMAT* b,
                              ULONG* resB);

enum : int32_t { kCapUnknownPaper = -801 };
