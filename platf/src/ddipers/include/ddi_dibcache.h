// The DIB band cache: consecutive unscaled bands of one image, sent one
// above or below the other, merge into one bottom-up DIB that is recorded
// as a single image when something else is drawn or the page ends.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "ddi_device16.h"
#include "ddi_goobjects.h"

struct DeviceContext;

inline constexpr unsigned long kDibCacheSize = 0x40000;
// A bitmap-information header without its colour table.
inline constexpr uint32_t kDibHeaderBytes = 40;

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
                    const DdiBitmapInfo* info, void* translate, uint32_t rop, GOPBRUSH* brush,
                    const DRAWMODE* mode, const QZRECT* clip, int extra);
  // Records what is held and empties the cache.
  void Flush();

  bool Holding() const { return rows_ != nullptr; }
  uint16_t HeldRows() const { return uint16_t(header_.info.height); }
  unsigned long Size() const { return size_; }

 private:
  // The held image's header and its colour table (256 entries at most).
  struct Header {
    DdiBitmapInfo info;
    uint32_t moreColours[255];
  };
  uint8_t* Colours() { return reinterpret_cast<uint8_t*>(&header_) + kDibHeaderBytes; }
  const uint8_t* Colours() const { return reinterpret_cast<const uint8_t*>(&header_) + kDibHeaderBytes; }

  void Empty();
  bool Compatible(int16_t dx, int16_t dy, int16_t dw, int16_t sx, const DdiBitmapInfo* info, uint32_t rop,
                  const GOPBRUSH* brush, const DRAWMODE* mode, bool* above) const;
  bool Clipped(const QZRECT* clip, int16_t dx, int16_t dy, int16_t dw, int16_t dh) const;

  DeviceContext* dc_;
  uint8_t* buffer_ = nullptr;
  unsigned long size_ = 0;
  int32_t growth_ = 0;
  int16_t sourceX_ = 0;
  uint16_t width_ = 0;
  int16_t destX_ = 0;
  int16_t destY_ = 0;  // the held image's top edge
  Header header_ = {};
  uint8_t* rows_ = nullptr;
  DRAWMODE mode_ = {};
  uint32_t rop_ = 0;
  // The caller's brush is gone once its call returns: the held image draws
  // with a copy of its own.
  GOPBRUSH brush_ = {};
  bool hasBrush_ = false;
  bool flushing_ = false;
};

// Flushes the job's DIB cache when it has one.
void FlushDIBCache(DeviceContext* dc);

// Copies in pieces that never cross a 64 KB boundary of either address.
void HugeCopy(const void* source, void* destination, unsigned long length);
