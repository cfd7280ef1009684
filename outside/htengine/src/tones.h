// From ink amounts to plane tones: the light and dark dye split of six-plane
// layouts and the ink limit of the media.
#pragma once

#include <array>
#include <cstdint>

namespace htengine {

using ToneTable = std::array<uint8_t, 256>;

// Largest share of ink, in percent, that a colour plane may lay down on a
// media type (0..9) at a density code (0 most ink .. 4 least). 100 = no limit.
// Unknown media types have no limit; density codes above 4 count as 2. The
// black plane is never limited.
int InkLimitPercent(uint32_t mediaType, uint32_t densityCode);

enum class DyeShare { kWhole, kDark, kLight };

// The light dye has a third of the dark dye's strength: it carries the tones
// up to 85 alone, and above that light + dark share them so that light / 3 +
// dark = tone (dark = (tone - 85) * 1.5, light = 255 - dark).
// The table maps an ink amount to the plane's tone, scaled by the limit.
ToneTable MakeToneTable(DyeShare share, int limitPercent);

}  // namespace htengine
