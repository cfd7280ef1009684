// Brushes and pens of the drawing-call mapping: the brush list, brush
// references in packet headers, and the logical objects the device layer
// realises.
#pragma once

#include <cstdint>

#include "ddi_objects.h"

class BITMAP_OBJ;
struct DeviceContext;

struct GOPBRUSH;
struct GOPPEN;

// Logical brush (RealizeObject style 2). A pattern brush's bitmap header
// travels as a native pointer after the 16-bit fields.
#pragma pack(push, 2)
struct LOGBRUSH16 {
  uint16_t style;  // 0 solid, 2 hatched, 3 pattern
  uint32_t color;
  uint16_t hatch;
  uint32_t background;
  const void* patternHeader;
};
// Logical pen (RealizeObject style 1).
struct LOGPEN16 {
  uint32_t style;
  int32_t widthX;
  int32_t widthY;
  uint32_t color;
};
#pragma pack(pop)

// A brush reference of a packet header: solid colours are filled into the
// caller's holder; false when a realised-brush position names no brush.
bool ResolveBrushRef(DeviceContext* dc, uint32_t kind, uint32_t value, OURBRUSHOBJ* solidHolder,
                     OURBRUSHOBJ** out);

void GetBrush16(DeviceContext* dc, OURBRUSHOBJ* brush, GOPBRUSH** out);
void FreeBrush16(DeviceContext* dc, OURBRUSHOBJ* brush, GOPBRUSH** object);
void GetPen16(DeviceContext* dc, OURBRUSHOBJ* brush, GOPPEN** out);
void FreePen16(DeviceContext* dc, OURBRUSHOBJ* brush, GOPPEN** object);
// The 8 x 8 pattern bitmap of a pattern brush, or null; the caller deletes it.
BITMAP_OBJ* GetNTBrushBitmap(DeviceContext* dc, OURBRUSHOBJ* brush);
