// Page geometry of a plane and the band formats.
#pragma once

#include <cstdint>

#include "bandrast.h"

namespace bandrast {

// Band formats: the renderer ids.
enum class Format : uint8_t { Black1 = 0, Rgb1 = 4, Palette8 = 10, Rgb8 = 15 };

// Drawing happens in the page's logical coordinates (width x height). A page
// that is not rotated has band lines = y and band columns = x; a rotated one
// is turned by 90 degrees counter-clockwise: line = width - 1 - x, column = y.
struct Geometry {
  Format format = Format::Black1;
  uint8_t rotated = 0;
  int16_t width = 0;
  int16_t height = 0;
  uint16_t bands = 0;
  uint16_t bandHeight = 0;
  uint16_t lastBandHeight = 0;
  uint8_t xFactor = 1;
  uint8_t yFactor = 1;
  uint16_t planeCode = 0;

  int BandWidth() const { return rotated ? height : width; }
  int Lines() const { return rotated ? width : height; }
};

// Logical rectangle, half-open.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return left >= right || top >= bottom; }
};

Box Intersect(const Box& a, const Box& b);

// False for a descriptor the engine cannot draw.
bool GeometryFromPage(const PAGESTUFFtag& page, uintptr_t renderer, Geometry* out);

// The band lines [first, end) a logical box covers.
void LinesOfBox(const Geometry& g, const Box& box, int* first, int* end);

// The logical part of the page that band lines [first, end) show.
Box BoxOfLines(const Geometry& g, int first, int end);

int PlanesOf(Format f);
int BitsOf(Format f);

}  // namespace bandrast
