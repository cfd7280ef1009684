// The inks of a decoded row: its components, their planes and levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pclstream/decoder.h"

namespace pclpages {

enum Ink : uint8_t { kCyan, kMagenta, kYellow, kBlack, kLightCyan, kLightMagenta };

// One ink of the raster: its bit planes (lowest bit first) and levels, and
// its sample rows per row transfer (2 for a component at twice the coarsest
// y resolution). A transfer carries the sample rows one after the other,
// each with all its bit planes.
struct Component {
  Ink ink;
  size_t planes;
  uint32_t levels;
  size_t rows = 1;
  size_t PlaneCount() const { return planes * rows; }
};

// The inks of a row in the order the setup sends them: from the ESC*g#W
// components (format 2: black first; format 1: black last), else from
// ESC*r#U, else from the plane count.
std::vector<Component> Components(const pclstream::RasterSetup& setup, size_t planeCount);

// The level of pixel x in sample row `sample` of a component whose first
// plane is the row's plane `firstPlane`; planes the row lacks count as zero
// bits.
uint32_t Level(const pclstream::DecodedRow& row, const Component& component, size_t firstPlane, size_t x,
               size_t sample = 0);

}  // namespace pclpages
