// Row loops that send band rows to the encapsulator without halftoning: the
// black-only band, the single 8-bit plane, the black pair, and the raw
// five-plane rows of ReceiveRaster. Every output row is one BeginRasterRow
// and, unless the row is blank (last slot -1), one SendPlaneRow per slot up
// to the last. Rows are inverted and sent in place in the band memory.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "vp_results.h"
#include "vpcore_api.h"

class BITMAP_OBJ;
class VPDataEncapsulator;
struct DeviceContext;
struct PUBLICPAGEDATA;

enum class DirectPath { BlackOnly, SinglePlane, BlackPair, OneBitColour };

// The path for the black (K) and colour (C) bit-depth codes; -1500 when the
// direct paths cannot send them.
VPCORE_API LONG SelectDirectPath(int blackDepth, int colourDepth, DirectPath* path);

struct DirectRasterTarget {
  VPDataEncapsulator* encapsulator;
  DeviceContext* dc;  // for the yields
  ULONG rowFlags;     // the last argument of every BeginRasterRow
};

// Black depth 2: 1 = ink; 1: 0 = ink (inverted before sending).
VPCORE_API LONG SendBlackOnlyBand(const DirectRasterTarget& target, BITMAP_OBJ* blackBand, int blackDepth);
// One 8-bit plane, sent unchanged; 0xFF is no ink.
VPCORE_API LONG SendSinglePlaneBand(const DirectRasterTarget& target, BITMAP_OBJ* colourBand);
// Per colour row two black rows (1 = ink) and the 8-bit colour row.
VPCORE_API LONG SendBlackPairBand(const DirectRasterTarget& target, BITMAP_OBJ* blackBand, BITMAP_OBJ* colourBand);

// One-bit colour band (three planes, 0 = ink; the band's rows are the output
// rows), with black slots when there is a black band or a black depth: the
// black bitmap's rows (1 = ink) with the black band's rows (0 = ink) ORed in.
// A missing black bitmap row is sent as a zero row. With the raster filter
// every row goes through it and the row it gives back is sent; in carry mode
// the black band lags one row behind (the band's first row takes the carry
// rows) and is ORed in after the filter.
struct OneBitColourBand {
  BITMAP_OBJ* colourBand;
  BITMAP_OBJ* blackBand;    // null: none
  BITMAP_OBJ* blackBitmap;  // null: none
  int blackDepth;
  int blackRows;              // black source rows per output row, 1 or 2
  void* filter;               // raster filter memory, or null
  const BYTE* carryRows;      // carry mode: the black rows kept from the previous band
  bool mergeBeforeFilter;
  int32_t* filterHolds;       // set when the filter is fed
  void* renderer;             // handed to the filter
};
VPCORE_API LONG SendOneBitColourBand(const DirectRasterTarget& target, const OneBitColourBand& band);

// Raw rows: each black row starts 4 bytes into its stride of blackBits / 8
// bytes (two black rows per output row), each colour row 2 bytes into its
// stride of colourBits / 8. Row lengths are limited to the printable width
// and to what the stride holds; a null colour plane is sent as a zero row.
VPCORE_API LONG SendRawRaster(const DirectRasterTarget& target, const PUBLICPAGEDATA* page, BYTE* black, BYTE* cyan,
                              BYTE* magenta, BYTE* yellow, ULONG blackBits, ULONG rows, ULONG colourBits,
                              ULONG blackRows);
