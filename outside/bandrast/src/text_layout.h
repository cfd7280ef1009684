// Text packets laid out in a plane's pixels: positions, sizes, the text
// rectangle and the clip scaled from the device resolution, the face found
// and every glyph placed, with the box the glyphs cover.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry.h"
#include "glyphs.h"
#include "kmhalf_text.h"
#include "text_record.h"

namespace bandrast {

struct Resolution {
  uint32_t x = 0;
  uint32_t y = 0;
};

struct LaidText {
  TextRecord record;  // without its lines; path points into `path`
  std::string path;
  std::vector<PlacedGlyph> glyphs;
  Box covered;        // glyphs and the opaque box, before the clip
};

// False when the resolutions are unusable or no font can be opened.
bool LayOutText(const kmhalf::TextPacketView& text, Resolution device, Resolution plane, const QZRECT* clip,
                GlyphCache& cache, LaidText* out);

// v x plane / device, rounded towards minus infinity.
int64_t ScaleToPlane(int64_t v, uint32_t plane, uint32_t device);

}  // namespace bandrast
