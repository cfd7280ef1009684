// Glyphs for text records: faces found by name (faces/faces.h) (DejaVu
// Sans when the name names no installed family), rendered by FreeType as
// 1-bit coverage at the plane's pixel size and kept for the page's life.
// Sizes are in 1/64 pixel; an escapement turns the glyphs counter-clockwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kmhalf_text.h"

namespace bandrast {

inline constexpr const char* kDefaultFamily = kmhalf::kDefaultFace;

// One rendered glyph: its rows of 1-bit coverage, most significant bit
// first; the bitmap's top-left pixel is (origin x + left, origin y - top).
struct GlyphBitmap {
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  int pitch = 0;
  const uint8_t* bits = nullptr;
  // The unhinted advance along the escapement, 1/64 pixel: the same at every
  // resolution, so planes of different resolutions lay text out alike.
  int64_t advanceX = 0;
  int64_t advanceY = 0;
  bool Covered(int x, int y) const { return (bits[size_t(y) * pitch + (x >> 3)] >> (7 - (x & 7))) & 1; }
};

// A font file and the face in it.
struct FontFile {
  std::string path;
  int index = 0;
};

class GlyphCache {
 public:
  GlyphCache();
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // The font of a face name (UTF-16, empty for the default); false when not
  // even the default family is installed. Faces are found through the
  // process's one font configuration (faces/faces.h).
  bool FindFont(const std::u16string& face, FontFile* out);

  // A font id for the file, -1 when FreeType cannot open it.
  int Open(const FontFile& file);
  uint32_t GlyphIndex(int font, uint32_t codePoint);
  // The glyph at the size and escapement; null when it cannot be rendered.
  const GlyphBitmap* Glyph(int font, uint32_t sizeX64, uint32_t sizeY64, int32_t escapement, uint32_t glyph);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace bandrast
