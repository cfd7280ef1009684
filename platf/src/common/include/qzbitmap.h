// The band-bitmap header shared by the graphics driver, the band engine, the
// raster primitives and the core library: the device-bitmap layout of the
// 16-bit device interface. The bits hold the planes interleaved by scan line:
// the row of plane p of line k begins at bits + (k * planes + p) * widthBytes.
// The original fields at offsets 10 and 18 are 32-bit addresses; here they
// are native pointers in the same order, so the header's size is sizeof.
#pragma once

#include <cstdint>

#pragma pack(push, 2)
struct _tagQZBITMAP {
  uint16_t type;           // 0
  uint16_t width;          // pixels
  uint16_t height;         // scan lines
  uint16_t widthBytes;     // bytes per row of one plane, a multiple of 4
  uint8_t planes;
  uint8_t bitsPerPixel;
  void* bits;
  uint32_t planeBytes;     // height * widthBytes
  void* device;            // the job's DeviceContext, or null
  uint16_t segmentIndex;   // 0
  uint16_t scansPerSegment;  // 0 in a built bitmap
  uint16_t fillBytes;      // 0
  uint16_t reserved1;
  uint16_t reserved2;
};
#pragma pack(pop)

typedef _tagQZBITMAP QZBITMAP;

// Bytes per row of one plane: (width * bits + 7) / 8 rounded up to 4.
inline uint16_t QZBitmapWidthBytes(uint16_t width, uint8_t bitsPerPixel) {
  uint32_t bytes = (uint32_t(width) * bitsPerPixel + 7) / 8;
  return uint16_t((bytes + 3) & ~3u);
}
