// The page prescan and the page palette. In the prescan pass every shape
// and image becomes a scan object registered with the page's scan record
// and its colours enter the palette; in the recording pass the same calls
// only ask the scan what lies in an object's area (area out given).
#pragma once

#include <cstdint>

#include <nt/base.h>

#include <pagescan.h>

#include "ddi_device16.h"

class DDIPage;
struct DeviceContext;
struct GOPBRUSH;
struct GOPPEN;

// Flags of a scan object, in record order.
inline constexpr int kPsMono = 0;
inline constexpr int kPsColour = 1;
inline constexpr int kPsGrey = 2;
inline constexpr int kPsGraphics = 3;
inline constexpr int kPsKnockOut = 4;
inline constexpr int kPsNonCopyRop = 5;

// A palette index handed out is tagged.
inline constexpr uint32_t kPaletteTag = 0x11000000;
// Slots taken when the palette is full.
inline constexpr int16_t kPaletteFull = 128;

// Shapes. Returns 1.
uint16_t PSOutput(DDIPage* page, DeviceContext* dc, int style, int count, const QZPOINT* points,
                  GOPPEN* pen, GOPBRUSH* brush, const DRAWMODE* mode, const QZRECT* clip,
                  const _tagQZPENSTYLE* penStyle, const int16_t* polygonCounts, PSObject* area);

// Images, with the arguments of StretchDIBitsWin16 (source y bottom-up).
// Returns the source height.
uint16_t PSStretchDIBits(DDIPage* page, DeviceContext* dc, int flags, int16_t dx, int16_t dy,
                         int16_t dw, int16_t dh, int16_t sx, int16_t sy, int16_t sw, int16_t sh,
                         const void* bits, const DdiBitmapInfo* info, void* translate, uint32_t rop,
                         GOPBRUSH* brush, const DRAWMODE* mode, const QZRECT* clip, int extra,
                         PSObject* area);

// Enters a colour into the page palette: 0, 0xFFFFFF, a tagged index, or -1
// when the palette is full (collection then stops for the page).
LONG GetPaletteIndex(DeviceContext* dc, uint32_t colour);
// Looks a colour up: 0, 0xFFFFFF, a tagged index, or 0 when it is not in
// the palette.
LONG GetUsedPaletteIndex(DeviceContext* dc, uint32_t colour);

// Sets the out flag of the colour's class to 1 and leaves the others.
void AnalyzeColor(uint32_t colour, int32_t* mono, int32_t* grey, int32_t* colourOut);
