/*
 * Turns page settings and their embedded print mode into the plane layout, halftone configuration
 * and graphics mode record. ConfigurePage rebuilds the mode through PageMode, picks the planes
 * from the pens in use, then fills the configuration. That configuration points into the layout's
 * own plane array, so the layout must stay in place for as long as the configuration is used.
 */
#include "render_config.h"

#include <cstring>

#include "cap_format.h"
#include "page_data.h"
#include "printmode.h"
#include "qzbitmap.h"

namespace {

constexpr uint32_t kBlack = 0, kCyan = 2, kCyan2 = 3, kMagenta = 4, kMagenta2 = 5, kYellow = 6;
constexpr uint32_t kPrinterOverride = 12;
constexpr int kDensityLevels = 5;
constexpr uint32_t kNormalDensity = 2;

PlaneDescriptor Plane(uint32_t code, int depth, uint16_t x, uint16_t y) {
  return PlaneDescriptor{code, PrintModeTypeMapper::levelsPerPixel(depth), x, y};
}

}  // namespace

PrintMode PageMode(const PUBLICPAGEDATA& page) {
  // The page keeps the mode in two fields; this check ensures that the two copies below fill the
  // record exactly.
  static_assert(sizeof(page.printMode) + sizeof(page.printModeTail) == PrintMode::kSize);
  PrintMode mode;
  std::memcpy(mode.data(), page.printMode, sizeof(page.printMode));
  std::memcpy(mode.data() + sizeof(page.printMode), &page.printModeTail, sizeof(page.printModeTail));
  return mode;
}

void ConfigurePage(const PUBLICPAGEDATA& page, const _tagQZBITMAP* colourBand, ULONG printerCode, PlaneLayout* layout,
                   HalftoneConfig* config) {
  const PrintMode mode = PageMode(page);
  const int k = mode.getDyeInfoKBitDepth(), c = mode.getDyeInfoCMYBitDepth();
  const TQZPensInUse pens = mode.getPensInUse();
  *layout = PlaneLayout{};
  // -1 means the plane is absent. Both stay -1 for a four-pen mode with black, or a six-pen mode,
  // when there is no colour band.
  layout->blackPlane = layout->firstColourPlane = -1;
  PlaneDescriptor* p = layout->planes;
  if (pens == TQZPensBlack) {
    p[0] = Plane(kBlack, k, mode.U16(capfmt::kModeGdiRes), mode.U16(capfmt::kModeGdiRes + 2));
    layout->blackPlane = 0;
  } else if (pens == TQZPensThree || (pens == TQZPensFour && k == 0)) {
    // Four pens with no black depth in plane 0 also land here, and the three colours share one
    // resolution pair.
    const uint16_t x = mode.U16(capfmt::kModeRes2), y = mode.U16(capfmt::kModeRes2 + 2);
    p[0] = Plane(kCyan, c, x, y);
    p[1] = Plane(kMagenta, c, x, y);
    p[2] = Plane(kYellow, c, x, y);
    layout->firstColourPlane = 0;
  } else if (colourBand != nullptr) {
    static constexpr uint32_t kFour[] = {kBlack, kCyan, kMagenta, kYellow};
    static constexpr uint32_t kSix[] = {kBlack, kCyan, kCyan2, kMagenta, kMagenta2, kYellow};
    const uint32_t* codes = pens == TQZPensSix ? kSix : kFour;
    const uint32_t n = pens == TQZPensSix ? 6 : 4;
    // Resolution is read per plane, but every colour plane takes the depth of the first one.
    for (uint32_t i = 0; i < n; ++i) p[i] = Plane(codes[i], i == 0 ? k : c, mode.planeXRes(i), mode.planeYRes(i));
    layout->blackPlane = 0;
    layout->firstColourPlane = 1;
  }

  *config = HalftoneConfig{};
  config->planes = layout->planes;
  config->planeCount = uint16_t(mode.planeCount());
  config->inputFormat = uint32_t(PrintModeTypeMapper::inputRasterType(mode.U16(capfmt::kModeSourceRaster)));
  config->xRes = page.colourRes[0];
  config->yRes = page.colourRes[1];
  // Rounds up to whole bytes: 13 pixels of 1 bit give (13 + 7) / 8 = 2. Without a band the value
  // stays 0.
  if (colourBand != nullptr)
    config->bytesPerRow = uint16_t((uint32_t(colourBand->bitsPerPixel) * colourBand->width + 7) / 8);
  config->options = page.colourRendering;
  config->mediaType = uint32_t(PrintModeTypeMapper::mediaType(page.media));
  config->printerCode = page.modelOption ? kPrinterOverride : printerCode;
  config->qualityType = uint32_t(PrintModeTypeMapper::qualityType(page.quality));
  // Reverses the scale: level 0 becomes 4, level 4 becomes 0, and 5 or more falls back to 2.
  config->densityCode = page.colourLevel < kDensityLevels ? uint32_t(kDensityLevels - 1 - page.colourLevel)
                                                          : kNormalDensity;
  config->grey = page.grayscale ? 1 : 0;
}

void BuildGraphicsModeRecord(const PrintMode& mode, bool anyBand, USHORT firstX, USHORT firstY, USHORT secondX,
                             USHORT secondY, GraphicsModeRecord* out) {
  *out = GraphicsModeRecord{};
  // With no band the plane count stays 0, and a resolution pair is skipped only if both its values
  // are zero.
  if (!anyBand) {
    if (firstX || firstY) out->entries[0] = {firstX, firstY, 1};
    if (secondX || secondY)
      for (int i = 1; i <= 3; ++i) out->entries[i] = {secondX, secondY, 1};
    return;
  }
  const uint32_t n = mode.planeCount();
  out->planeCount = uint16_t(n);
  if (n == 0) return;
  const uint32_t dye0 = mode.planeDye(0);
  out->entries[0] = {mode.planeXRes(0), mode.planeYRes(0),
                     uint32_t(dye0 == 0 || dye0 == 1 ? mode.planeDepth(0) : mode.getDyeInfoCMYBitDepth())};
  // Later entries repeat the first colour plane's values, not their own: with dyes 0, 2, 4, 6,
  // entries 1 to 3 describe plane 1.
  for (uint32_t i = 1; i < n; ++i)
    out->entries[i] = {mode.getDyeInfoCMYXRes(), mode.getDyeInfoCMYYRes(), mode.getDyeInfoCMYBitDepth()};
}
