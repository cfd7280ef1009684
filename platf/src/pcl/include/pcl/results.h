// Result codes of the encapsulator, by name. The values are the ones the
// core, its callers and the error messages know; they never change.
#pragma once

#include <cstdint>

namespace pcl {

inline constexpr int32_t kNoMemory = -3;
inline constexpr int32_t kBadArgument = -4;  // a null record, row or out word
inline constexpr int32_t kBadPlaneRow = kBadArgument;  // a plane without buffers, or no row
inline constexpr int32_t kStoredJobMissing = -8;
inline constexpr int32_t kJobPathOpen = -900;  // a job's path is open: no path of its own
inline constexpr int32_t kWrongPen = -905;

// Refusals of the page set-up and the raster commands; these are recorded in
// the shared error log.
inline constexpr int32_t kVerticalMoveRefused = -1200;
inline constexpr int32_t kBadRowResolution = -1201;
inline constexpr int32_t kNoCompressionMethod = -1202;
inline constexpr int32_t kRasterFormatUnsupported = -1203;
inline constexpr int32_t kNegativeMoveRefused = -1204;
inline constexpr int32_t kTopOfPageRefused = -1206;
inline constexpr int32_t kBadQuality = -1208;
inline constexpr bool IsRecordedFailure(int32_t code) { return code <= kVerticalMoveRefused && code >= kBadQuality; }

}  // namespace pcl
