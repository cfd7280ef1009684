// Paths to 16-bit polygons, and segments brought into the 16-bit square.
#pragma once

#include <cstdint>

#include "ddi_device16.h"
#include "ddi_objects.h"

class CSMemCollection;

struct POINTL {
  int32_t x;
  int32_t y;
};
typedef POINTL POINTFIX;

struct LINESEG {
  POINTL start;
  POINTL end;
};

// Point and count arrays come from the pool; the caller frees both. A
// failed allocation leaves the polygon count 0.
void ProcessPathObj(OURPATHOBJ* path, int* polygons, int** counts, QZPOINT** points, CSMemCollection* pool);
void ClipLineSegment32To16(const POINTL* a, const POINTL* b, QZPOINT* out, int* count);
void ClipLineSegment28_4To16(const POINTFIX* a, const POINTFIX* b, QZPOINT* out, int* count);
int FindIntersections(const LINESEG* segment, POINTL* out);
int DoesIntersect(const LINESEG* s, const LINESEG* t);
int DirectionTo(const POINTL* p0, const POINTL* p1, const POINTL* p2);
int Round28_4to32(int v);
