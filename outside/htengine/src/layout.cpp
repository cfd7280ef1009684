/*
 * Turns a halftone configuration into a plan for the row kernels: each plane's levels, bit-row
 * slots, repeat factor, mask offset and tables. MakeLayout goes over the planes twice, because the
 * lowest resolutions and the light dyes found among all of them decide the choices for each one.
 * It returns 0 or HT_E_CONFIG, and after an error the layout may be half filled. KeyOf flattens a
 * configuration to bytes that depend on its content.
 */
#include "layout.h"

#include <algorithm>
#include <cstring>

namespace htengine {
namespace {

// The caller lays out its row slots by these rules; the engine follows them.
int BitsOfLevels(int levels) {
  if (levels < 3) return 1;
  if (levels < 5) return 2;
  if (levels == 8) return 3;
  return 1;
}

// A request for 6 levels gets one bit and so becomes 2 levels here; two bits keep the 3 or 4 asked
// for.
int LevelsOfBits(int bits, int levels) {
  if (bits == 1) return 2;
  if (bits == 2) return levels;
  return 8;
}

// Two codes share each ink, so the plan keeps colourCode as well to tell the light dyes apart. An
// unknown code leaves `ink` untouched.
bool InkOfCode(uint32_t code, Ink& ink) {
  switch (code) {
    case 0: case 1: ink = kBlack; return true;
    case 2: case 3: ink = kCyan; return true;
    case 4: case 5: ink = kMagenta; return true;
    case 6: case 7: ink = kYellow; return true;
    default: return false;
  }
}

}  // namespace

int32_t MakeLayout(const HalftoneConfig& config, Layout& layout) {
  layout = Layout();
  const int count = config.planeCount;
  if (!config.planes || count < 1 || count > 6) return HT_E_CONFIG;
  if (config.inputFormat != HT_INPUT_RGB8 && config.inputFormat != HT_INPUT_INDEX8 &&
      config.inputFormat != HT_INPUT_RGB1)
    return HT_E_CONFIG;
  layout.input = config.inputFormat;
  layout.diffusion = config.qualityType != HT_QUALITY_DRAFT;
  layout.inkLimit = InkLimitPercent(config.mediaType, config.densityCode);

  bool black = false, colour = false, lightCyan = false, lightMagenta = false;
  layout.planes.resize(count);
  for (int p = 0; p < count; ++p) {
    const PlaneDescriptor* d = config.planes + p;
    PlanePlan& plan = layout.planes[p];
    plan.colourCode = d->colourCode;
    plan.xRes = d->xRes;
    plan.yRes = d->yRes;
    if (!InkOfCode(plan.colourCode, plan.ink) || plan.xRes == 0 || plan.yRes == 0) return HT_E_CONFIG;
    plan.bits = BitsOfLevels(d->levels);
    plan.levels = LevelsOfBits(plan.bits, d->levels);
    (plan.ink == kBlack ? black : colour) = true;
    lightCyan |= plan.colourCode == HT_DYE_CYAN2;
    lightMagenta |= plan.colourCode == HT_DYE_MAGENTA2;
  }
  layout.separation.mode = !colour ? SeparationMode::kBlackOnly
                           : black ? SeparationMode::kBlackAndColour
                                   : SeparationMode::kColourOnly;
  layout.separation.grey = config.grey != 0;

  layout.minXRes = layout.minYRes = 65535;
  for (const PlanePlan& plan : layout.planes) {
    layout.minXRes = std::min(layout.minXRes, plan.xRes);
    layout.minYRes = std::min(layout.minYRes, plan.yRes);
    layout.maxYRes = std::max(layout.maxYRes, plan.yRes);
  }
  // A source resolution of 0 means that of the coarsest plane.
  layout.sourceXRes = config.xRes ? config.xRes : layout.minXRes;
  layout.sourceYRes = config.yRes ? config.yRes : layout.minYRes;
  // At most two source rows behind one output row: the row buffer holds four.
  if (layout.sourceYRes > 2 * layout.minYRes) return HT_E_CONFIG;

  int slot = 0;
  for (int p = 0; p < count; ++p) {
    PlanePlan& plan = layout.planes[p];
    plan.vertical = plan.yRes > layout.minYRes ? 2 : 1;
    plan.firstSlot = slot;
    // Slots run on from plane to plane: 4 levels (2 bits) at the finer vertical resolution take 2
    // * 2 = 4.
    slot += plan.vertical * plan.bits;
    plan.factor = 0;
    // 1200 over a source of 600 gives factor 2; 900 over 600 is no whole multiple and leaves 0.
    if (plan.xRes % layout.sourceXRes == 0 && plan.xRes / layout.sourceXRes <= 8)
      plan.factor = plan.xRes / layout.sourceXRes;
    // The offsets wrap within the 64-wide mask and differ between planes: plane 3 gets 69 & 63 = 5
    // across and 123 & 63 = 59 down.
    plan.maskX = (p * 23) & (kMaskWidth - 1);
    plan.maskY = (p * 41) & (kMaskWidth - 1);
    DyeShare share = DyeShare::kWhole;
    if ((plan.colourCode == HT_DYE_CYAN && lightCyan) || (plan.colourCode == HT_DYE_MAGENTA && lightMagenta))
      share = DyeShare::kDark;
    if (plan.colourCode == HT_DYE_CYAN2 || plan.colourCode == HT_DYE_MAGENTA2) share = DyeShare::kLight;
    plan.tones = MakeToneTable(share, plan.ink == kBlack ? 100 : layout.inkLimit);
    // True when the table changes no tone, the condition for RepeatPixels, which copies ink
    // without a look-up.
    plan.identity = true;
    for (int v = 0; v < 256; ++v) plan.identity = plan.identity && plan.tones[v] == v;
    MakeLevelTables(plan.levels, plan.levelTables);
  }
  layout.slots = slot;
  return 0;
}

// The `planes` pointer is left out and the descriptors behind it are appended, so equal planes at
// different addresses give equal keys. This relies on `planes` being the first member of
// HalftoneConfig.
ConfigKey KeyOf(const HalftoneConfig& config) {
  ConfigKey key;
  const size_t head = sizeof(HalftoneConfig) - sizeof(config.planes);
  const int count = config.planes ? std::min<int>(config.planeCount, 6) : 0;
  key.bytes.resize(head + count * sizeof(PlaneDescriptor));
  std::memcpy(key.bytes.data(), reinterpret_cast<const uint8_t*>(&config) + sizeof(config.planes), head);
  if (count) std::memcpy(key.bytes.data() + head, config.planes, count * sizeof(PlaneDescriptor));
  return key;
}

}  // namespace htengine
