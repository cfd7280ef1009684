// The DIB band cache: consecutive unscaled bands of one image, sent one
// above or below the other, merge into one bottom-up DIB that is recorded
// as a single image when something else is drawn or the page ends.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "ddi_device16.h"

struct DeviceContext;

inline constexpr unsigned long kDibCacheSize = 0x40000;

class DIBCACHE {
 public:
  // Takes the buffer from the job's general pool; *result is the pool's.
  DIBCACHE(DeviceContext* dc, unsigned long size, LONG* result);
  // Flushes, then gives the buffer back.
  ~DIBCACHE();
  DIBCACHE(const DIBCACHE&) = delete;
  DIBCACHE& operator=(const DIBCACHE&) = delete;

  // A band with the arguments of StretchDIBitsWin16, source y already in
  // bottom-up rows: 1 when the cache took it, 0 when the caller records it.
  int StretchDIBits(DeviceContext* dc, int flags, int16_t dx, int16_t dy, int16_t dw, int16_t dh,
                    int16_t sx, int16_t sy, int16_t sw, int16_t sh, const void* bits,
                    const DdiBitmapInfo* info, void* translate, uint32_t rop, void* brush,
                    const DRAWMODE* mode, const QZRECT* clip, int extra);
  // Records what is held and empties the cache.
  void Flush();

  bool Holding() const { return rows_ != nullptr; }
  uint16_t HeldRows() const { return uint16_t(header_.height); }
  unsigned long Size() const { return size_; }

 private:
  struct Header {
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
    uint32_t colors[256];
  };

  void Empty();

  DeviceContext* dc_;
  uint8_t* buffer_ = nullptr;
  unsigned long size_ = 0;
  int32_t growth_ = 0;
  int16_t sourceX_ = 0;
  uint16_t width_ = 0;
  uint16_t destX_ = 0;
  uint16_t destY_ = 0;
  Header header_ = {};
  uint8_t* rows_ = nullptr;
  DRAWMODE mode_ = {};
  uint32_t rop_ = 0;
  void* brush_ = nullptr;
};

// Flushes the job's DIB cache when it has one.
void FlushDIBCache(DeviceContext* dc);

// Copies in pieces that never cross a 64 KB boundary of either address.
void HugeCopy(const void* source, void* destination, unsigned long length);
