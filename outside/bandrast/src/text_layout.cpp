/*
 * Converts a text packet from device resolution to plane pixels and places each glyph. LayOutText
 * opens the face through the cache, scales the rectangles and the em size, then walks the glyphs
 * with a pen kept in 1/64 pixel, while Cover grows the box they touch. The result is built in a
 * local and moved out at the end, so a failure leaves `out` alone.
 */
#include "text_layout.h"

#include <algorithm>

namespace bandrast {

namespace {

int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

QZRECT ScaleRect(int64_t left, int64_t top, int64_t right, int64_t bottom, Resolution device, Resolution plane) {
  return QZRECT{Clamp16(ScaleToPlane(left, plane.x, device.x)), Clamp16(ScaleToPlane(top, plane.y, device.y)),
                Clamp16(ScaleToPlane(right, plane.x, device.x)), Clamp16(ScaleToPlane(bottom, plane.y, device.y))};
}

// Round half up of a 26.6 value.
int32_t Pixel(int64_t v64) {
  // 96 (1.5 pixels) gives 2 and -96 gives -1.
  return int32_t(std::clamp<int64_t>((v64 + 32) >> 6, -(int64_t(1) << 30), int64_t(1) << 30));
}

// An empty box must not take part in the min and max, or its corner would stretch the result.
void Cover(Box& box, const Box& more) {
  if (more.Empty()) return;
  if (box.Empty()) {
    box = more;
    return;
  }
  box = Box{std::min(box.left, more.left), std::min(box.top, more.top), std::max(box.right, more.right),
            std::max(box.bottom, more.bottom)};
}

}  // namespace

// `device` must not be 0. Plain division would round negative values towards zero, so these are
// rounded up in size first: -5 from 600 to 300 is -2.5 and gives -3.
int64_t ScaleToPlane(int64_t v, uint32_t plane, uint32_t device) {
  const int64_t n = v * int64_t(plane);
  const int64_t d = int64_t(device);
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}

bool LayOutText(const kmhalf::TextPacketView& text, Resolution device, Resolution plane, const QZRECT* clip,
                GlyphCache& cache, LaidText* out) {
  if (!device.x || !device.y || !plane.x || !plane.y) return false;
  FontFile file;
  if (!cache.FindFont(text.run.face, &file)) return false;
  const int font = cache.Open(file);
  if (font < 0) return false;

  LaidText laid;
  laid.path = file.path;
  TextRecord& r = laid.record;
  r.opaque = text.opaque != 0;
  r.box = ScaleRect(text.left, text.top, text.right, text.bottom, device, plane);
  r.foreground = text.foreground;
  r.background = text.background;
  if (clip) {
    r.hasClip = true;
    r.clip = ScaleRect(clip->left, clip->top, clip->right, clip->bottom, device, plane);
  }
  // Both sizes come from the one em height; they differ when the plane's scale differs by axis.
  r.sizeX64 = uint32_t(std::clamp<int64_t>(ScaleToPlane(text.run.emHeight64, plane.x, device.x), 0, 0x7FFFFFFF));
  r.sizeY64 = uint32_t(std::clamp<int64_t>(ScaleToPlane(text.run.emHeight64, plane.y, device.y), 0, 0x7FFFFFFF));
  r.escapement = text.run.escapement % 3600;
  r.faceIndex = uint16_t(file.index);
  // The record holds the path length in 16 bits, so a longer path is refused rather than cut.
  if (laid.path.size() > 0xFFFF) return false;
  r.pathLength = uint16_t(laid.path.size());

  if (r.opaque) laid.covered = Box{r.box.left, r.box.top, r.box.right, r.box.bottom};
  const bool indices = text.run.flags & kmhalf::kTextGlyphIndices;
  const bool advance = text.run.flags & kmhalf::kTextAutoAdvance;
  int64_t penX = 0, penY = 0;
  laid.glyphs.reserve(text.run.glyphs.size());
  for (size_t i = 0; i < text.run.glyphs.size(); ++i) {
    const kmhalf::TextGlyph& g = text.run.glyphs[i];
    // With auto advance only the first glyph's position counts, and later ones follow from the
    // advances. The pen itself is never rounded, so rounding errors do not add up along the line.
    if (i == 0 || !advance) {
      penX = ScaleToPlane(int64_t(g.x) * 64, plane.x, device.x);
      penY = ScaleToPlane(int64_t(g.y) * 64, plane.y, device.y);
    }
    PlacedGlyph placed{indices ? g.code : cache.GlyphIndex(font, g.code), Pixel(penX), Pixel(penY)};
    const GlyphBitmap* bitmap = cache.Glyph(font, r.sizeX64, r.sizeY64, r.escapement, placed.index);
    // A glyph without a bitmap is still placed, but neither widens the box nor moves the pen.
    if (bitmap) {
      const int64_t left = int64_t(placed.x) + bitmap->left, top = int64_t(placed.y) - bitmap->top;
      Cover(laid.covered, Box{int(std::clamp<int64_t>(left, -32768, 32767)), int(std::clamp<int64_t>(top, -32768, 32767)),
                              int(std::clamp<int64_t>(left + bitmap->width, -32768, 32767)),
                              int(std::clamp<int64_t>(top + bitmap->rows, -32768, 32767))});
      penX += bitmap->advanceX;
      penY += bitmap->advanceY;
    }
    laid.glyphs.push_back(placed);
  }
  *out = std::move(laid);
  // Set after the move, because moving a short string can change where its characters lie. Moving
  // or copying the LaidText again would need this again.
  out->record.path = reinterpret_cast<const uint8_t*>(out->path.data());
  return true;
}

}  // namespace bandrast
