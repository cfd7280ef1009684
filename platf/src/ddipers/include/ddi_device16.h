// The Win16-style device entry points that the drawing-call mapping calls,
// as one interface, with the records they take.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include <band_records.h>  // QZPOINT, QZRECT, DRAWMODE, _tagQZPENSTYLE

struct DeviceContext;
struct OURCLIPOBJ;

// Windows bitmap-information header fields as the mapping builds them.
struct DdiBitmapInfo {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t imageSize;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
  uint32_t colors[1];
};

// Output styles.
inline constexpr int kOsRectangle = 6;
inline constexpr int kOsPolyline = 18;
inline constexpr int kOsWindingPolygon = 20;
inline constexpr int kOsAltPolygon = 22;
// RealizeObject styles and its "cannot" answer.
inline constexpr int kObjPen = 1;
inline constexpr int kObjBrush = 2;
inline constexpr uint32_t kRealizeFailed = 0x80000000u;

namespace ddi {

class Device16 {
 public:
  virtual ~Device16() = default;
  virtual int Output(DeviceContext* dc, int style, int count, const QZPOINT* points, void* pen,
                     void* brush, const DRAWMODE* mode, const QZRECT* clip,
                     const _tagQZPENSTYLE* penStyle) = 0;
  virtual int StretchDIBitsWin16(DeviceContext* dc, int flags, int16_t dx, int16_t dy, int16_t dw,
                                 int16_t dh, int16_t sx, int16_t sy, int16_t sw, int16_t sh,
                                 const void* bits, const DdiBitmapInfo* info, void* reserved,
                                 uint32_t rop, void* brush, const DRAWMODE* mode,
                                 const QZRECT* clip, int extra) = 0;
  // Style 1 pen, 2 brush, -1/-2 free; with a null out the size it needs.
  virtual uint32_t RealizeObject(DeviceContext* dc, int style, const void* logical, void* out,
                                 int flags) = 0;
  virtual int NTTextOut(DeviceContext* dc, const uint8_t* packet, OURCLIPOBJ* clip) = 0;
};

}  // namespace ddi
