// Display text: FreeType glyphs of the face the font names (found through
// the shared face lookup), rendered 1 bit deep so every pixel is exact.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <faces/faces.h>
#include <plat/text.h>

#include "objects.h"

namespace plat::gdi {
namespace {

constexpr char kFallbackFamily[] = "DejaVu Sans";
constexpr int kMaxPixels = 512;  // larger text is drawn at this size

// State shared by measuring and drawing. The lock covers the FT_Face objects as well as the maps,
// because sizing a face or loading a glyph changes the face itself.
struct FaceCache {
  std::mutex mu;
  FT_Library library = nullptr;
  // Open faces by file path and index, so several names that resolve to the same file share one
  // FT_Face.
  std::map<std::pair<std::string, int>, FT_Face> faces;
  // Faces by upper-cased name, weight and italic flag. A name served by the fallback is stored
  // here too, which spares later calls the family search.
  std::map<std::tuple<std::u16string, int, bool>, FT_Face> byName;
};

// Built once on first use and never deleted, so references to it stay valid until the process
// ends. If FreeType fails to start, library stays null and FaceOf returns null each time.
FaceCache& C() {
  static auto* c = [] {
    auto* cache = new FaceCache();
    if (FT_Init_FreeType(&cache->library)) cache->library = nullptr;
    return cache;
  }();
  return *c;
}

// The face of a font, sized; null when not even the fallback is installed.
// Called with the cache's lock held.
FT_Face FaceOf(const LOGFONTW& font) {
  FaceCache& c = C();
  if (!c.library) return nullptr;
  std::u16string name(WideView(font.lfFaceName));
  // Requests collapse to two weights: 600 and above become 700, the rest, including 0, become 400.
  const int weight = font.lfWeight >= 600 ? 700 : 400;
  const bool italic = font.lfItalic != 0;
  auto key = std::make_tuple(UpperCase(name), weight, italic);
  auto known = c.byName.find(key);
  FT_Face face = known == c.byName.end() ? nullptr : known->second;
  if (!face) {
    faces::File file;
    if ((name.empty() || !faces::FindFamily(ToUtf8(name), weight, italic, &file)) &&
        !faces::FindFamily(kFallbackFamily, weight, italic, &file))
      return nullptr;
    auto& open = c.faces[{file.path, file.index}];
    // FT_New_Face writes straight into the map slot. A failed open leaves the slot null and adds
    // nothing to byName, so the next request tries again.
    if (!open && FT_New_Face(c.library, file.path.c_str(), file.index, &open)) open = nullptr;
    if (!open) return nullptr;
    face = c.byName[key] = open;
  }
  // A negative height is the em size, a positive one the cell height.
  int pixels = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
  if (pixels == 0) pixels = -DefaultFont().lfHeight;
  // Scales a cell height down to an em size. With 1000 units per em, ascender 900 and descender
  // -300, a height of 12 becomes 12 * 1000 / 1200 = 10 pixels. The 64-bit product avoids overflow,
  // and max keeps tiny results at 1.
  if (font.lfHeight > 0 && face->units_per_EM && face->ascender - face->descender > 0)
    pixels = std::max(1, int(int64_t(pixels) * face->units_per_EM / (face->ascender - face->descender)));
  // Set on every call, because the cached face may still carry the size of another font. Callers
  // must therefore keep the lock until they have finished with the face.
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::min(pixels, kMaxPixels)));
  return face;
}

// FreeType's metrics are in 1/64 pixel, hence the shifts by 6: an advance of 640 is 10 pixels. A
// character that fails to load adds no width, and DrawTextRun skips it likewise, so measured and
// drawn widths agree.
bool Layout(FT_Face face, std::u16string_view text, TextLayout* out) {
  out->ascent = int(face->size->metrics.ascender >> 6);
  out->height = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
  out->width = 0;
  for (char16_t c : text) {
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO)) continue;
    out->width += int(face->glyph->advance.x >> 6);
  }
  return true;
}

}  // namespace

// Takes the cache lock, which is not recursive, so it must not be called with that lock held.
// Without a face it returns false and leaves out unchanged.
bool MeasureText(const LOGFONTW& font, std::u16string_view text, TextLayout* out) {
  std::lock_guard<std::mutex> lock(C().mu);
  FT_Face face = FaceOf(font);
  return face && Layout(face, text, out);
}

bool DrawTextRun(Dc& dc, const LOGFONTW& font, int x, int y, std::u16string_view text) {
  std::lock_guard<std::mutex> lock(C().mu);
  FT_Face face = FaceOf(font);
  if (!face) return false;
  TextLayout layout;
  Layout(face, text, &layout);
  // The whole text box is filled before the first glyph, so that no background covers ink already
  // drawn.
  if (dc.bkMode == OPAQUE) {
    const uint32_t bk = Pixel(dc.bkColor);
    for (int j = 0; j < layout.height; ++j)
      for (int i = 0; i < layout.width; ++i) dc.Put(x + i, y + j, bk);
  }
  const uint32_t ink = Pixel(dc.textColor);
  int penX = x;
  const int baseline = y + layout.ascent;
  for (char16_t c : text) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) continue;
    const FT_Bitmap& b = face->glyph->bitmap;
    // bitmap_top counts upwards from the baseline while y grows downwards: baseline 20 and top 9
    // put the first row at 11.
    const int left = penX + face->glyph->bitmap_left, top = baseline - face->glyph->bitmap_top;
    for (unsigned row = 0; row < b.rows; ++row) {
      // The pitch is a signed byte count per row. The cast keeps the product signed; multiplying
      // by the unsigned row directly would wrap a negative pitch.
      const uint8_t* bits = b.buffer + ptrdiff_t(row) * b.pitch;
      // Pixels are packed eight to a byte, leftmost in the high bit: column 10 is bit 5 of byte 1.
      for (unsigned col = 0; col < b.width; ++col)
        if ((bits[col >> 3] >> (7 - (col & 7))) & 1) dc.Put(left + int(col), top + int(row), ink);
    }
    penX += int(face->glyph->advance.x >> 6);
  }
  return true;
}

// The font a DC draws with.
LOGFONTW FontOfDc(const Dc& dc) {
  return dc.font.object ? dc.font.object->font : DefaultFont();
}

}  // namespace plat::gdi

using namespace plat::gdi;

namespace {

// A negative count means the text ends at its null character. Otherwise the count is taken as
// given, without looking for a terminator.
std::u16string_view Run(LPCWSTR text, int count) {
  if (!text) return {};
  return count < 0 ? std::u16string_view(text) : std::u16string_view(text, size_t(count));
}

}  // namespace

BOOL WINAPI TextOutW(HDC handle, int x, int y, LPCWSTR text, int count) {
  auto dc = DcOf(handle);
  // Null text passes only with a count of 0, which then draws an empty run.
  if (!dc || (!text && count)) return FALSE;
  return DrawTextRun(*dc, FontOfDc(*dc), x, y, Run(text, count)) ? TRUE : FALSE;
}

BOOL WINAPI GetTextExtentPoint32W(HDC handle, LPCWSTR text, int count, LPSIZE size) {
  auto dc = DcOf(handle);
  TextLayout layout;
  if (!dc || !size || !MeasureText(FontOfDc(*dc), Run(text, count), &layout)) return FALSE;
  *size = SIZE{layout.width, layout.height};
  return TRUE;
}

BOOL WINAPI GetTextMetricsW(HDC handle, LPTEXTMETRICW metrics) {
  auto dc = DcOf(handle);
  TextLayout layout;
  // The empty font only stands in when there is no DC; the next test returns before it is used.
  LOGFONTW font = dc ? FontOfDc(*dc) : LOGFONTW{};
  if (!dc || !metrics || !MeasureText(font, u"x", &layout)) return FALSE;
  TextLayout wide;
  MeasureText(font, u"W", &wide);
  *metrics = TEXTMETRICW{};
  metrics->tmHeight = layout.height;
  metrics->tmAscent = layout.ascent;
  // Derived by subtraction, so ascent and descent add up to the height even though each measure
  // was cut to whole pixels.
  metrics->tmDescent = layout.height - layout.ascent;
  // The width of "x" serves as the average and that of "W" as the maximum; no other glyphs are
  // measured.
  metrics->tmAveCharWidth = layout.width;
  metrics->tmMaxCharWidth = wide.width;
  metrics->tmWeight = font.lfWeight;
  metrics->tmItalic = font.lfItalic;
  metrics->tmFirstChar = u' ';
  metrics->tmLastChar = 0xFFFD;
  metrics->tmDefaultChar = u'?';
  metrics->tmBreakChar = u' ';
  metrics->tmDigitizedAspectX = 96;
  metrics->tmDigitizedAspectY = 96;
  metrics->tmCharSet = DEFAULT_CHARSET;
  return TRUE;
}

namespace {

// '&' marks the next character (drawn without the mark) unless DT_NOPREFIX.
std::u16string WithoutPrefixes(std::u16string_view line, UINT format) {
  if (format & DT_NOPREFIX) return std::u16string(line);
  std::u16string plain;
  for (size_t i = 0; i < line.size(); ++i) {
    // Skipping the mark and copying what follows turns "&File" into "File" and "A&&B" into "A&B".
    // A mark at the very end has nothing to skip to and is kept.
    if (line[i] == u'&' && i + 1 < line.size()) ++i;
    plain.push_back(line[i]);
  }
  return plain;
}

}  // namespace

namespace plat::gdi {

// The lines of a text as the format lays them out: one line for
// DT_SINGLELINE, else a line per line break, each broken between words to
// fit the width when DT_WORDBREAK asks.
std::vector<std::u16string> TextLines(const LOGFONTW& font, std::u16string_view text, UINT format, int width) {
  std::vector<std::u16string> out;
  std::u16string current;
  // Measured through MeasureText, which locks for itself, so TextLines must run without the cache
  // lock.
  auto fits = [&](const std::u16string& s) {
    TextLayout l;
    return MeasureText(font, s, &l) && l.width <= width;
  };
  auto flush = [&] {
    out.push_back(WithoutPrefixes(current, format));
    current.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // Dropping the carriage return makes CR LF a single break.
    if (c == u'\r') continue;
    if (c == u'\n') {
      // The break vanishes without leaving a space: "a\nb" becomes "ab".
      if (format & DT_SINGLELINE) continue;
      flush();
      continue;
    }
    current.push_back(c);
    // Marks are stripped before measuring since they take no room on screen; current keeps them
    // until flush.
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && !fits(WithoutPrefixes(current, format))) {
      size_t space = current.find_last_of(u' ');
      // Breaks at the last space and drops it: if "one tw" is too wide, "one" goes out and "tw"
      // starts the next line. A word with no space before it is left to overrun rather than split.
      if (space != std::u16string::npos && space > 0) {
        std::u16string rest = current.substr(space + 1);
        current.resize(space);
        flush();
        current = rest;
      }
    }
  }
  // Runs even when current is empty, so empty text gives one empty line and a final line break
  // adds one.
  flush();
  return out;
}

}  // namespace plat::gdi

// Lines placed in the rectangle as the format asks (vertical placement for
// a single line only), clipped to it unless DT_NOCLIP.
int WINAPI DrawTextW(HDC handle, LPCWSTR text, int count, LPRECT rect, UINT format) {
  auto dc = DcOf(handle);
  if (!dc || !rect) return 0;
  const LOGFONTW font = FontOfDc(*dc);
  const std::vector<std::u16string> lines = TextLines(font, Run(text, count), format, rect->right - rect->left);
  // Every line is measured before any is drawn, because DT_CALCRECT and the vertical placement
  // need the total height.
  std::vector<TextLayout> layouts(lines.size());
  int widest = 0, height = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!MeasureText(font, lines[i], &layouts[i])) return 0;
    widest = std::max(widest, layouts[i].width);
    height += layouts[i].height;
  }
  // Only right and bottom change, and the call returns without drawing.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  int y = rect->top;
  // With top 10, bottom 50 and a height of 16, y is 10 + (40 - 16) / 2 = 22.
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = rect->top + (rect->bottom - rect->top - height) / 2;
  else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = rect->bottom - height;
  RECT saved = dc->clip;
  // The rectangle is shifted by the DC's origin to match the clip, then intersected with it, so
  // the clip can shrink but not grow.
  if (!(format & DT_NOCLIP)) {
    dc->clip.left = std::max<LONG>(dc->clip.left, rect->left + dc->originX);
    dc->clip.top = std::max<LONG>(dc->clip.top, rect->top + dc->originY);
    dc->clip.right = std::min<LONG>(dc->clip.right, rect->right + dc->originX);
    dc->clip.bottom = std::min<LONG>(dc->clip.bottom, rect->bottom + dc->originY);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - layouts[i].width) / 2;
    else if (format & DT_RIGHT) x = rect->right - layouts[i].width;
    // The marks were already removed by TextLines, so an ampersand still in the line is drawn as
    // text.
    DrawTextRun(*dc, font, x, y, lines[i]);
    y += layouts[i].height;
  }
  // The clip belongs to the DC and outlives this call. A return added between the save and this
  // line would have to restore it too.
  dc->clip = saved;
  return height;
}
