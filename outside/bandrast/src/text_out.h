// Text of the render lists: RBNTTextOut records a text packet into the
// plane's list; playback draws text records through a sink that takes a
// colour and the covered spans.
#pragma once

#include <cstdint>

#include "geometry.h"
#include "glyphs.h"
#include "raster.h"
#include "text_record.h"

namespace bandrast {

// Frees a page's glyph cache and clears the pointer.
void ReleaseGlyphs(GlyphCache** glyphs);

class TextSink : public SpanSink {
 public:
  virtual void UseColour(uint32_t colour) = 0;
};

// The opaque box in the background colour, then every glyph's covered
// pixels in the foreground colour, within the window and the record's clip.
void DrawText(const TextRecord& record, const Box& window, GlyphCache& cache, TextSink& sink);

}  // namespace bandrast
