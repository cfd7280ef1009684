/*
 * Converts between a page's logical coordinates and its band lines, using a Geometry that
 * GeometryFromPage fills from the page's descriptor once it passes the checks. LinesOfBox and
 * BoxOfLines are opposite directions and must agree on how a rotated page is turned.
 */
#include "geometry.h"

#include <algorithm>

namespace bandrast {

// Disjoint boxes give crossed edges, which Empty() reports: x 0..10 with 20..30 makes left 20,
// right 10.
Box Intersect(const Box& a, const Box& b) {
  return Box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
}

bool GeometryFromPage(const PAGESTUFFtag& page, uintptr_t renderer, Geometry* out) {
  Geometry g;
  switch (renderer) {
    case kRendererBlack: g.format = Format::Black1; break;
    case kRendererRgb1: g.format = Format::Rgb1; break;
    case kRendererPalette: g.format = Format::Palette8; break;
    default: g.format = Format::Rgb8; break;  // 15, or the external 24-bit renderer's name
  }
  g.rotated = page.rotated ? 1 : 0;
  g.width = page.printableWidth;
  g.height = page.printableHeight;
  g.bands = page.bands;
  g.bandHeight = page.bandHeight;
  g.lastBandHeight = page.lastBandHeight;
  g.xFactor = page.xPatternFactor ? page.xPatternFactor : 1;
  g.yFactor = page.yPatternFactor ? page.yPatternFactor : 1;
  g.planeCode = uint16_t(page.planeCode);
  if (g.width <= 0 || g.height <= 0 || g.bands == 0 || g.bandHeight == 0) return false;
  if (uint32_t(g.bands) * g.bandHeight > 32767u + g.bandHeight) return false;
  *out = g;
  return true;
}

void LinesOfBox(const Geometry& g, const Box& box, int* first, int* end) {
  if (g.rotated) {
    *first = g.width - box.right;
    *end = g.width - box.left;
  } else {
    *first = box.top;
    *end = box.bottom;
  }
}

Box BoxOfLines(const Geometry& g, int first, int end) {
  if (g.rotated) return Box{g.width - end, 0, g.width - first, g.height};
  return Box{0, first, g.width, end};
}

int PlanesOf(Format f) { return (f == Format::Rgb1 || f == Format::Rgb8) ? 3 : 1; }
int BitsOf(Format f) { return (f == Format::Palette8 || f == Format::Rgb8) ? 8 : 1; }

}  // namespace bandrast
