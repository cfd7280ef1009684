// Run-length encoded DIB rows (4 and 8 bits per pixel), decoded within the
// image size into one byte per pixel. Rows run from the bottom of the image;
// pixels a delta or an end of line skips keep index 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bandrast {

enum class RleResult : uint8_t {
  Ok,
  Truncated,  // the bytes end before the end-of-bitmap mark or inside a run
  Corrupt,    // a run, an absolute run or a delta leaves the image
};

// The window of the image the caller keeps: columns [left, right) of rows
// [top, bottom) counted from the top; out holds (right - left) x (bottom -
// top) bytes, row by row from the top. Nothing outside the window is written.
struct RleWindow {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  uint8_t* out = nullptr;
};

RleResult DecodeRle(const uint8_t* data, size_t size, bool fourBit, int32_t width, int32_t height,
                    const RleWindow& window);

}  // namespace bandrast
