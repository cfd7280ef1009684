// The ordered dither of the 1-bit planes.
#pragma once

#include <cstdint>

namespace bandrast {

// The 1-bit planes have no tone but their share of inked pixels: a solid
// colour or an image that is not pure there is an ordered dither, 8 x 8
// pixels anchored at the page's origin, in which each plane is inked on as
// many pixels as its channel asks for (a channel of 128: half of them); the
// black plane takes the luminance as its channel (beside a colour plane
// only black and white reach it, so there it has nothing to dither).
constexpr int kDitherSize = 8;
// A channel's value (255 no ink, 0 full ink) at page pixel x, y.
uint8_t Dithered(uint8_t channel, int x, int y);
// Dithers n values of row y in place, the first at page pixel x.
void DitherRow(uint8_t* values, int n, int x, int y);
// The black plane's channel of a colour (0x00BBGGRR).
uint8_t Luminance(uint32_t colour);

}  // namespace bandrast
