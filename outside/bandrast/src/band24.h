// Where a 24-bit band (format 15) is drawn. With the built-in renderer runs
// go straight to render24's scan-row primitive over the band. With the
// external renderer the engine loads render24 by the file name the renderer
// id points at and draws through the plug-in's entry points into the
// colour band of the job's DeviceContext, gathering the runs of one solid
// colour into one scan-row call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry.h"
#include "qzbitmap.h"
#include "raster.h"

namespace bandrast {

// Bytes of scratch Fill24 needs for runs of up to n pixels.
size_t Band24ScratchBytes(size_t n);

// Pixels col .. col + n - 1 of band row `row` under a two-operand code, the
// pixel values planar (red, green, blue rows of n bytes).
void Fill24(const QZBITMAP& band, int row, int col, int n, const uint8_t* const planes[3], uint8_t rop,
            uint8_t* scratch);

// Whether a renderer id names the external renderer's file.
bool IsExternalRenderer(uintptr_t renderer);

class Renderer24 {
 public:
  // The plug-in by its wide file name; null when it does not load, lacks
  // its capabilities or answers another brush-record size than ours.
  static Renderer24* Load(const char16_t* fileName);
  ~Renderer24();
  Renderer24(const Renderer24&) = delete;
  Renderer24& operator=(const Renderer24&) = delete;

  // Starts a band: the DeviceContext's colour band must show `band`; when
  // it shows another bitmap, this one takes its place until End.
  bool Begin(void* deviceContext, QZBITMAP* band);
  void End();

  // A run as Fill24 takes it; solid runs wait for Flush.
  void Run(int row, int col, int n, const uint8_t* const planes[3], uint8_t rop);
  // A run of one colour (its three plane values), as Run takes a uniform one.
  void Solid(int row, int col, int n, const uint8_t values[3], uint8_t rop);
  void Flush();

  // A block transfer of a 24-bit source (band layout) to band column x,
  // line y under a ternary operation; brushColour is the solid brush's
  // colour when hasBrush, text and background the draw mode's colours.
  void Blit(int x, int y, const QZBITMAP& source, uint8_t rop, bool hasBrush, uint32_t brushColour, uint32_t text,
            uint32_t background);

  // A one-pixel polyline as Polyline draws it, each line inside the window
  // as one run-slice record of the line primitive; a line too long for the
  // record goes to `spans` as Polyline would send it. colour 0x00BBGGRR.
  // True when a line primitive was called.
  bool Polyline(const Geometry& g, int firstLine, const Box& window, const PointList& points, bool closed,
                uint32_t colour, uint8_t rop, SpanSink& spans);

 private:
  bool Line(const Geometry& g, int firstLine, const Box& window, int x0, int y0, int x1, int y1, uint32_t colour,
            uint8_t rop, SpanSink& spans);

  Renderer24() = default;
  struct State;
  State* state_ = nullptr;
};

}  // namespace bandrast
