// Routing of shapes and images to the black and colour planes of the
// current page, and scaling from the device resolution to each plane's.
#pragma once

#include <cstdint>

#include "ddi_device16.h"

class DDIPage;
struct DeviceContext;
struct GOPBRUSH;
struct GOPPEN;
struct PUBLICPAGEDATA;

inline constexpr uint16_t kNoPlane = 0xFFFF;

// The result of the last recording call; 0xFFFF when the page has no plane.
uint16_t DDIOutput(DDIPage* page, DeviceContext* dc, int style, int count, const QZPOINT* points, GOPPEN* pen,
                   GOPBRUSH* brush, DRAWMODE* mode, const QZRECT* clip, const _tagQZPENSTYLE* penStyle,
                   const int16_t* polygonCounts);

// planeRes: x in the low word, y in the high word.
uint16_t ScaleAndSendOutput(DeviceContext* dc, int style, int count, const QZPOINT* points, GOPPEN* pen,
                            GOPBRUSH* brush, DRAWMODE* mode, const QZRECT* clip, const _tagQZPENSTYLE* penStyle,
                            const int16_t* polygonCounts, int planeIndex, void* rbHandle, int planeKind,
                            uint32_t planeRes, PUBLICPAGEDATA* page, int whiteBrush, int whitePen);

// Source y in bottom-up rows, as StretchDIBitsWin16 hands it on.
uint16_t DDIStretchDIBits(DDIPage* page, DeviceContext* dc, int fGet, int16_t dx, int16_t dy, int16_t dw,
                          int16_t dh, int16_t sx, int16_t sy, int16_t sw, int16_t sh, const void* bits,
                          const DdiBitmapInfo* info, const void* translate, uint32_t rop, GOPBRUSH* brush,
                          DRAWMODE* mode, const QZRECT* clip, int extra);

// factor x value, clamped to the 16-bit range.
int16_t SafeScaleSigned16(int16_t factor, int16_t value);
// value x numerator / denominator (rounded towards minus infinity), clamped.
int16_t SafeScaleRatio16(int32_t value, uint32_t numerator, uint32_t denominator);
