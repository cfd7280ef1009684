#include "ddi_dibcache.h"

#include <cstring>

#include "ddi_bandcontrol.h"
#include "ddi_context.h"

DIBCACHE::DIBCACHE(DeviceContext* dc, unsigned long, LONG* result) : dc_(dc) {
  if (result) *result = 0;
}

DIBCACHE::~DIBCACHE() { Flush(); }

int DIBCACHE::StretchDIBits(DeviceContext*, int, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t,
                            int16_t, int16_t, const void*, const DdiBitmapInfo*, void*, uint32_t,
                            void*, const DRAWMODE*, const QZRECT*, int) {
  return 0;
}

void DIBCACHE::Flush() { Empty(); }

void DIBCACHE::Empty() { rows_ = nullptr; }

void FlushDIBCache(DeviceContext* dc) {
  if (!dc || !JobOf(dc) || !JobOf(dc)->driverData) return;
  if (auto* cache = static_cast<DIBCACHE*>(JobOf(dc)->driverData->dibCache)) cache->Flush();
}

LONG DdiFlushDibCache(DeviceContext* dc) {
  FlushDIBCache(dc);
  return 0;
}

void HugeCopy(const void* source, void* destination, unsigned long length) {
  std::memmove(destination, source, length);
}
