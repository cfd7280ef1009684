/*
 * Lists the machine's outline fonts by asking fontconfig for family, weight, slant and spacing and
 * reducing these to plain values. ScalableFonts queries one configuration shared by the process,
 * turns each listed pattern into a FontStyle through the small helpers, and sorts the result by
 * family, weight and slant. A failure before the listing gives an empty vector, not an error.
 */
#include "font_faces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

#include <plat/text.h>

namespace plat::gdi {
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

// FcPatternGetInteger writes only when the property is there, so a font without a weight counts as
// regular. Demibold stays below the bold threshold and gives 400; black lies above it and gives
// 700.
int WeightOf(FcPattern* font) {
  int weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
  return weight >= FC_WEIGHT_BOLD ? 700 : 400;
}

bool ItalicOf(FcPattern* font) {
  int slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(font, FC_SLANT, 0, &slant);
  return slant != FC_SLANT_ROMAN;
}

// Character-cell fonts rank above FC_MONO and count as fixed; dual-width ones rank below it and do
// not.
bool FixedOf(FcPattern* font) {
  int spacing = FC_PROPORTIONAL;
  FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
  return spacing >= FC_MONO;
}

}  // namespace

std::vector<FontStyle> ScalableFonts() {
  std::vector<FontStyle> out;
  // One configuration for every listing of the process, destroyed at its
  // end: each load of one reads every font's metadata again.
  struct Holder {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~Holder() {
      if (config) FcConfigDestroy(config);
    }
  };
  static Holder holder;
  // Each call takes its own reference, which ConfigFree drops on return, while Holder keeps the
  // one that lets the configuration live on.
  std::unique_ptr<FcConfig, ConfigFree> config(holder.config ? FcConfigReference(holder.config) : nullptr);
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
    std::u16string name = ToUtf16(reinterpret_cast<const char*>(family));
    if (name.empty()) continue;
    out.push_back({std::move(name), WeightOf(fonts->fonts[i]), ItalicOf(fonts->fonts[i]), FixedOf(fonts->fonts[i])});
  }
  std::stable_sort(out.begin(), out.end(), [](const FontStyle& a, const FontStyle& b) {
    int c = CompareNoCase(a.family, b.family);
    if (c != 0) return c < 0;
    if (a.weight != b.weight) return a.weight < b.weight;
    return a.italic < b.italic;
  });
  return out;
}

}  // namespace plat::gdi
