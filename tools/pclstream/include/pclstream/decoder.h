// Decoder of a printer stream into raster rows and pages.
//
// Every plane keeps its own seed row: each transferred plane row, whatever its
// method, becomes that plane's seed. Seeds go back to zeros, as in the
// printer, at raster start and end (ESC*r#A, ESC*rB, ESC*rC), at vertical
// moves (ESC*b#Y and, in a raster, relative ESC*p#X moves of rotated pages),
// at a reset (ESC E) and at a page end; a plane the row does not transfer is
// a zero row. Rows are numbered from the top of the page, one per row
// transfer plus the rows of the moves. Pages end at a form feed, at ESC&l0H,
// and at ESC E or the stream's end when anything was printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pclstream/tokenizer.h"

namespace pclstream {

struct RasterComponent {
  uint16_t xResolution = 0;
  uint16_t yResolution = 0;
  uint16_t levels = 0;
};

// What the stream has said about the raster so far.
struct RasterSetup {
  uint8_t format = 0;                       // ESC*g#W format byte, 0 when none was sent
  std::vector<RasterComponent> components;  // ESC*g#W components, in command order
  int32_t planes = 0;                       // ESC*r#U value as sent, 0 when none
  int32_t sourceWidth = 0;                  // ESC*r#S, pixels
  int32_t resolution = 0;                   // ESC*t#R, dots per inch
  int32_t unitOfMeasure = 0;                // ESC&u#D, units per inch
  int32_t method = 0;                       // ESC*b#M
};

struct DecodedRow {
  uint32_t page = 0;
  uint32_t y = 0;
  // The row's planes in transfer order; each spans the plane's width: the
  // width the setup gives, or the widest row of that plane since raster start.
  std::span<const std::span<const uint8_t>> planes;
  const RasterSetup* setup = nullptr;
};

class DecodeListener {
 public:
  virtual ~DecodeListener() = default;
  virtual void OnToken(const Token& /*token*/) {}
  virtual void OnRow(const DecodedRow& /*row*/) {}
  virtual void OnPageEnd(uint32_t /*page*/) {}
};

struct DecodeResult {
  StreamError error = StreamError::kNone;
  size_t offset = 0;   // of the token that failed
  uint32_t pages = 0;  // pages ended
  uint64_t rows = 0;   // rows decoded
  bool ok() const { return error == StreamError::kNone; }
};

// Decodes the whole stream, or up to its first error, which is returned with
// its offset; the listener has then seen everything before it.
DecodeResult DecodeStream(std::span<const uint8_t> stream, DecodeListener& listener);

// Bytes of plane `plane`'s row under `setup`: the source width at that plane's
// component resolution (the source width counts pixels at the lowest x
// resolution of the components), 0 when the setup says nothing of widths.
size_t PlaneRowBytes(const RasterSetup& setup, size_t plane);

// Sample rows of `component` in one row transfer: its y resolution over the
// coarsest y resolution of the setup's components (a black component at 600
// beside colour at 300 sends two rows, each with all its bit planes), 1 when
// the setup gives no y resolutions.
size_t SampleRows(const RasterSetup& setup, const RasterComponent& component);

}  // namespace pclstream
