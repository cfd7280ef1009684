// The halftoned path of the renderer: the row-slot layout of a band, the
// output raster handed to the engine, the output row (black merge, raster
// filter, six-plane reorder, sending) and the raster filter's flushes.
#pragma once

#include <cstdint>
#include <vector>

#include <nt/base.h>

#include "qzraster.h"
#include "render_config.h"
#include "vp_results.h"
#include "vpcore_api.h"

class VPRenderer;
class BITMAP_OBJ;

inline constexpr int kMaxRowSlots = 18;

// One output row as row slots, plane after plane.
struct SlotLayout {
  int slotCount = 0;
  int planeCount = 0;
  uint16_t minXRes = 0, minYRes = 0;
  int16_t firstSlot[kRenderPlanes] = {};
  uint16_t planeRowBytes[kRenderPlanes] = {};
  uint16_t planeBits[kRenderPlanes] = {};
  uint16_t planeFactor[kRenderPlanes] = {};
  uint16_t slotBytes[kMaxRowSlots] = {};
  uint32_t slotOffset[kMaxRowSlots] = {};
  uint32_t totalBytes = 0;
  int16_t blackPlane = -1, firstColourPlane = -1;
};

// Bits per pixel of a plane of `levels` levels.
VPCORE_API uint16_t SlotBitsForLevels(uint16_t levels);
// Lays out planes[0..count) with their row bytes; kHalftoneLayoutTooLarge
// past 6 planes or 18 slots.
VPCORE_API LONG LayOutSlots(const PlaneDescriptor* planes, int count, const uint16_t* bitsPerPixel, const uint16_t* rowBytes,
                            int16_t blackPlane, int16_t firstColourPlane, SlotLayout* out);
// The slot count the page's print mode needs at most, checked when the page
// starts.
VPCORE_API LONG CheckPageSlots(const PlaneLayout& layout);

class HalftonedPath {
 public:
  static LONG Band(VPRenderer& r);
  static LONG GetRaster(VPRenderer& r, QZRaster** out);
  static LONG SendRaster(VPRenderer& r, QZRaster* raster);
  // True when the page's rows went through the halftoned layout, so that
  // its flushes run here rather than in the direct paths' flush.
  static bool Holds(const VPRenderer& r);
  // Page end (pageEnd) or a blank band while the filter holds a row.
  static LONG FlushFilter(VPRenderer& r, bool pageEnd);
  static LONG InputChunky(VPRenderer& r, RasterRow rows[3]);
  static LONG InputIndex8(VPRenderer& r, RasterRow* row);
  static ULONG IndexColor(const VPRenderer& r, ULONG index);

  ~HalftonedPath();
  void Release();

  SlotLayout layout;
  uint8_t* buffer = nullptr;
  QZRaster raster{};
  RasterRow slots[kMaxRowSlots] = {};
  int currentRow = 0;
  int rowsPerOutput = 1;  // black source rows per output row
  uint16_t blackSourceX = 0, blackSourceY = 0;
  int bandHeight = 0;
  // The black band's rows of one output row, inverted (1 = ink).
  std::vector<uint8_t> blackRows;
  class CSMemCollection* pool = nullptr;

 private:
  LONG SetUp(VPRenderer& r);
  LONG OutputRow(VPRenderer& r, QZRaster* raster, int firstColourSlot, int blackSlots);
};
