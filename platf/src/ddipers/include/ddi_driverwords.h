// The driver's own words inside the DeviceContext's driver stretches, and
// the job-level questions every part of the driver asks of them.
#pragma once

#include <cstdint>
#include <cstring>

#include <nt/base.h>

#include "ddi_context.h"

// Where the words sit: the stretch after the band bitmaps holds the page
// state. The page counter and the resolution-synthesis binding are kept in
// the job block.
inline constexpr size_t kDwStickyError = 0;  // driver5: i32
inline constexpr size_t kDwCancelState = 4;  // driver5: i32, 2 = cancelled by the user

namespace ddi_words {
template <typename T, size_t N>
T Get(const uint8_t (&stretch)[N], size_t at) {
  static_assert(sizeof(T) <= N);
  T v;
  std::memcpy(&v, stretch + at, sizeof v);
  return v;
}
template <typename T, size_t N>
void Put(uint8_t (&stretch)[N], size_t at, T v) {
  std::memcpy(stretch + at, &v, sizeof v);
}
}  // namespace ddi_words

// The first negative result of the page or job: later drawing and pages fail fast.
inline LONG DdiStickyError(const DeviceContext* dc) { return ddi_words::Get<int32_t>(dc->driver5, kDwStickyError); }
inline void DdiSetStickyError(DeviceContext* dc, LONG code) { ddi_words::Put<int32_t>(dc->driver5, kDwStickyError, code); }
// Keeps the first failure: a negative code is stored only while none is.
inline void DdiKeepStickyError(DeviceContext* dc, LONG code) {
  if (code < 0 && DdiStickyError(dc) >= 0) DdiSetStickyError(dc, code);
}

inline int32_t DdiCancelState(const DeviceContext* dc) { return ddi_words::Get<int32_t>(dc->driver5, kDwCancelState); }
inline void DdiSetCancelState(DeviceContext* dc, int32_t state) { ddi_words::Put<int32_t>(dc->driver5, kDwCancelState, state); }

// Pages of the job so far.
inline uint16_t DdiPageCounter(const DeviceContext* dc) { return JobOf(dc)->pageCounter; }
inline void DdiSetPageCounter(DeviceContext* dc, uint16_t n) { JobOf(dc)->pageCounter = n; }

// The resolution-synthesis binding the band engine gets with images and text.
inline int32_t DdiResSynStarted(const DeviceContext* dc) { return JobOf(dc)->resSynStarted; }
inline uintptr_t DdiResSynHandle(const DeviceContext* dc) { return JobOf(dc)->resSynHandle; }

// A job without output: the output path's no-output flag or the no-document word.
inline bool DdiJobHasNoOutput(const DeviceContext* dc) { return dc->oldSpooler != 0 || dc->jobFlags != 0; }

inline DRIVERDATA* DriverDataOf(DeviceContext* dc) {
  return dc && JobOf(dc) ? JobOf(dc)->driverData : nullptr;
}
