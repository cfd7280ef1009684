/*
 * Lists the outline fonts known to fontconfig and finds the file for a given family, weight and
 * slant. Both entry points take a counted reference to one configuration, which is loaded on first
 * use, and build a pattern restricted to outline fonts. The listing converts each result to a
 * UTF-16 name with simple weight, italic and pitch values, then sorts them. The lookup lets
 * fontconfig pick the best match but accepts it only if its family name is the one asked for. The
 * small deleter types release the fontconfig objects on every return path.
 */
#include "faces/faces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace faces {
namespace {

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetFree {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct ConfigFree {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

// One configuration for the process: loading one reads every font's
// metadata, which a listing or a page's text must not pay each time.
std::unique_ptr<FcConfig, ConfigFree> Config() {
  // The static holder keeps one reference until the process ends, and its initialisation runs once
  // even with several threads. If loading fails, the null stays and later calls do not try again.
  struct Holder {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~Holder() {
      if (config) FcConfigDestroy(config);
    }
  };
  static Holder holder;
  // Each caller gets a reference of its own, so its FcConfigDestroy only lowers the count and the
  // shared configuration lives on.
  return std::unique_ptr<FcConfig, ConfigFree>(holder.config ? FcConfigReference(holder.config) : nullptr);
}

// Reduces fontconfig's scale to two weights: semibold (180) gives 400, bold (200) and black (210)
// give 700. A font without the property counts as regular.
int WeightOf(FcPattern* font) {
  int weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
  return weight >= FC_WEIGHT_BOLD ? 700 : 400;
}

bool ItalicOf(FcPattern* font) {
  int slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(font, FC_SLANT, 0, &slant);
  // Oblique counts as italic too.
  return slant != FC_SLANT_ROMAN;
}

bool FixedOf(FcPattern* font) {
  int spacing = FC_PROPORTIONAL;
  FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
  // Character-cell fonts rank above FC_MONO and count as fixed; dual-width ones rank below it and
  // do not.
  return spacing >= FC_MONO;
}

std::u16string Utf16(const char* s) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    uint32_t cp = *p++;
    // The lead byte tells how many continuation bytes follow, and the mask below keeps its payload
    // bits: C3 A9 gives 3 << 6 | 29 hex, which is U+00E9.
    int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    cp &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
    // Stops at the first byte that is not a continuation, the terminator included, so a cut-off
    // sequence cannot run past the end; it becomes U+FFFD.
    for (; extra > 0 && (*p & 0xC0) == 0x80; --extra) cp = cp << 6 | (*p++ & 0x3F);
    if (extra) cp = 0xFFFD;
    if (cp >= 0x10000) {
      // Beyond 16 bits the value splits into a surrogate pair: U+1F600 leaves F600 hex, giving
      // D83D and DE00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

// Folds only ASCII letters, so the order does not depend on the locale. When one name begins the
// other, the shorter comes first.
int CompareNoCase(const std::u16string& a, const std::u16string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = a[i] >= u'a' && a[i] <= u'z' ? char16_t(a[i] - 32) : a[i];
    char16_t y = b[i] >= u'a' && b[i] <= u'z' ? char16_t(b[i] - 32) : b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::vector<Style> ScalableFonts() {
  std::vector<Style> out;
  auto config = Config();
  if (!config) return out;
  std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  if (!pattern) return out;
  // Outline fonts: the ones the band engine opens for text.
  FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
  std::unique_ptr<FcObjectSet, ObjectSetFree> objects(
      FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_SPACING, static_cast<char*>(nullptr)));
  if (!objects) return out;
  std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(config.get(), pattern.get(), objects.get()));
  if (!fonts) return out;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // The first family name is the font's own; later ones are aliases.
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
    std::u16string name = Utf16(reinterpret_cast<const char*>(family));
    if (name.empty()) continue;
    out.push_back({std::move(name), WeightOf(fonts->fonts[i]), ItalicOf(fonts->fonts[i]), FixedOf(fonts->fonts[i])});
  }
  std::stable_sort(out.begin(), out.end(), [](const Style& a, const Style& b) {
    int c = CompareNoCase(a.family, b.family);
    if (c != 0) return c < 0;
    if (a.weight != b.weight) return a.weight < b.weight;
    return a.italic < b.italic;
  });
  return out;
}

bool FindFamily(std::string_view family, int weight, bool italic, File* out) {
  auto config = Config();
  if (!config || family.empty()) return false;
  // A string_view need not end in a null, which fontconfig's C strings require.
  const std::string name(family);
  std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  if (!pattern) return false;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
  // Requests from 600 up look for a bold face.
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Both substitutions must come before FcFontMatch. They can add other family names to the
  // pattern, one reason the matched name is checked afterwards.
  FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, PatternFree> match(FcFontMatch(config.get(), pattern.get(), &result));
  if (!match) return false;
  FcChar8* file = nullptr;
  FcChar8* matched = nullptr;
  int index = 0;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &matched) != FcResultMatch ||
      FcStrCmpIgnoreCase(matched, reinterpret_cast<const FcChar8*>(name.c_str())) != 0 ||
      FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
    return false;
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
  // The file string belongs to the match pattern, so it is copied before that is released. On
  // every false return *out is left untouched.
  out->path = reinterpret_cast<const char*>(file);
  out->index = index;
  return true;
}

}  // namespace faces
