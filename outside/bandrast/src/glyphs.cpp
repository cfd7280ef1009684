/*
 * Finds font files by face name, opens each once and renders glyphs on demand into a cache.
 * FindFont yields a file, Open turns it into a font id, and GlyphIndex and Glyph take that id. The
 * FreeType faces, the size and rotation last set on them and the rendered bitmaps are shared state
 * without a lock, so calls on one cache must not overlap.
 */
#include "glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <faces/faces.h>
#include <plat/text.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>
#include <vector>

namespace bandrast {

namespace {

// Larger glyphs than this are not rendered: a page's text stays within
// bounded memory whatever size a packet asks for.
constexpr uint32_t kMaxSize64 = 64u * 2048;

// Holds everything that changes a glyph's pixels or advance; a new rendering parameter has to join
// both this and the hash.
struct Key {
  int font;
  uint32_t sizeX, sizeY;
  int32_t escapement;
  uint32_t glyph;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  size_t operator()(const Key& k) const {
    uint64_t h = uint64_t(k.font) * 0x9E3779B97F4A7C15ull;
    for (uint64_t v : {uint64_t(k.sizeX), uint64_t(k.sizeY), uint64_t(uint32_t(k.escapement)), uint64_t(k.glyph)})
      h = (h ^ v) * 0x100000001B3ull;
    return size_t(h ^ (h >> 29));
  }
};

// glyph.bits points into the bits vector beside it. The map never moves its entries when it grows,
// so pointers handed out by Glyph stay valid as long as the cache.
struct Entry {
  GlyphBitmap glyph;
  std::vector<uint8_t> bits;
  bool ok = false;
};

// The size and escapement mirror what was last set on the face, so that Glyph calls FreeType only
// when they change.
struct Font {
  FontFile file;
  FT_Face face = nullptr;
  uint32_t sizeX = 0, sizeY = 0;
  int32_t escapement = 0;
};

}  // namespace

struct GlyphCache::State {
  FT_Library library = nullptr;
  std::vector<Font> fonts;
  std::unordered_map<Key, Entry, KeyHash> glyphs;
  // Faces already looked up: a match costs more than drawing a line of text.
  std::vector<std::pair<std::u16string, FontFile>> found;
};

GlyphCache::GlyphCache() : state_(std::make_unique<State>()) {
  if (FT_Init_FreeType(&state_->library)) state_->library = nullptr;
}

// Faces go before the library, because closing the library destroys any face still open in it.
GlyphCache::~GlyphCache() {
  for (Font& f : state_->fonts)
    if (f.face) FT_Done_Face(f.face);
  if (state_->library) FT_Done_FreeType(state_->library);
}

bool GlyphCache::FindFont(const std::u16string& face, FontFile* out) {
  for (const auto& [name, file] : state_->found)
    if (name == face) {
      *out = file;
      return true;
    }
  faces::File file;
  // An empty name goes straight to the default family, an unknown one falls back to it.
  if ((face.empty() || !faces::FindFamily(plat::ToUtf8(face), 400, false, &file)) &&
      !faces::FindFamily(kDefaultFamily, 400, false, &file))
    return false;
  out->path = file.path;
  out->index = file.index;
  // Stored under the requested name even when the default family answered, so an unknown name is
  // searched for only once. A complete failure is not remembered.
  state_->found.emplace_back(face, *out);
  return true;
}

// Ids are positions in fonts, which only grows, so an id stays valid for the cache's life.
int GlyphCache::Open(const FontFile& file) {
  for (size_t i = 0; i < state_->fonts.size(); ++i)
    if (state_->fonts[i].file.path == file.path && state_->fonts[i].file.index == file.index) return int(i);
  // The path comes back from the spool file: only a regular file is a font.
  struct stat info {};
  if (!state_->library || stat(file.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  Font font;
  font.file = file;
  if (FT_New_Face(state_->library, file.path.c_str(), file.index, &font.face)) return -1;
  // Glyph sets arbitrary sizes and rotations, which need outlines; a face with only fixed bitmaps
  // is refused.
  if (!FT_IS_SCALABLE(font.face)) {
    FT_Done_Face(font.face);
    return -1;
  }
  state_->fonts.push_back(font);
  return int(state_->fonts.size() - 1);
}

uint32_t GlyphCache::GlyphIndex(int font, uint32_t codePoint) {
  if (font < 0 || size_t(font) >= state_->fonts.size()) return 0;
  return FT_Get_Char_Index(state_->fonts[size_t(font)].face, codePoint);
}

const GlyphBitmap* GlyphCache::Glyph(int font, uint32_t sizeX64, uint32_t sizeY64, int32_t escapement,
                                     uint32_t glyph) {
  if (font < 0 || size_t(font) >= state_->fonts.size()) return nullptr;
  // Escapement is in tenths of a degree, so whole turns share an entry: 4500 becomes 900. The
  // remainder keeps its sign, so -900 stays -900.
  const Key key{font, sizeX64, sizeY64, escapement % 3600, glyph};
  // The entry exists before rendering and ok is set last, so each early return below leaves a
  // remembered failure and the same request is not tried again.
  auto [it, fresh] = state_->glyphs.try_emplace(key);
  Entry& entry = it->second;
  if (!fresh) return entry.ok ? &entry.glyph : nullptr;
  if (sizeX64 < 1 || sizeY64 < 1 || sizeX64 > kMaxSize64 || sizeY64 > kMaxSize64) return nullptr;

  Font& f = state_->fonts[size_t(font)];
  if (f.sizeX != sizeX64 || f.sizeY != sizeY64) {
    // At 72 dpi a point is one pixel, so the 1/64 pixel sizes pass through unchanged.
    if (FT_Set_Char_Size(f.face, FT_F26Dot6(sizeX64), FT_F26Dot6(sizeY64), 72, 72)) return nullptr;
    f.sizeX = sizeX64, f.sizeY = sizeY64;
  }
  const double angle = key.escapement / 10.0 * std::numbers::pi / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  if (f.escapement != key.escapement) {
    FT_Matrix m{FT_Fixed(std::lround(c * 65536)), FT_Fixed(std::lround(-s * 65536)), FT_Fixed(std::lround(s * 65536)),
                FT_Fixed(std::lround(c * 65536))};
    // The transform stays on the face between glyphs, so escapement 0 must clear it with null.
    FT_Set_Transform(f.face, key.escapement ? &m : nullptr, nullptr);
    f.escapement = key.escapement;
  }
  if (FT_Load_Glyph(f.face, glyph, FT_LOAD_TARGET_MONO) ||
      FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_MONO))
    return nullptr;
  const FT_GlyphSlot slot = f.face->glyph;
  const FT_Bitmap& b = slot->bitmap;
  // Only 1-bit rows can be copied below. A glyph without pixels, such as a space, passes and keeps
  // just its advance.
  if (b.pixel_mode != FT_PIXEL_MODE_MONO && b.rows && b.width) return nullptr;
  GlyphBitmap& g = entry.glyph;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = int(b.width);
  g.rows = int(b.rows);
  g.pitch = int((b.width + 7) / 8);
  entry.bits.resize(size_t(g.pitch) * g.rows);
  for (int y = 0; y < g.rows; ++y) {
    // A negative pitch means the buffer starts with the bottom row, so rows are picked from the
    // end to store them top first.
    const uint8_t* row = b.pitch >= 0 ? b.buffer + size_t(y) * b.pitch : b.buffer + size_t(g.rows - 1 - y) * -b.pitch;
    std::memcpy(entry.bits.data() + size_t(y) * g.pitch, row, size_t(g.pitch));
  }
  g.bits = entry.bits.data();
  // 16.16 pixels to 26.6; page y grows downwards.
  const double advance = double(slot->linearHoriAdvance) / 1024.0;
  // An advance of 10 pixels is 640 here; at escapement 900 it becomes (0, -640), up the page.
  g.advanceX = std::llround(advance * c);
  g.advanceY = std::llround(-advance * s);
  entry.ok = true;
  return &g;
}

}  // namespace bandrast
