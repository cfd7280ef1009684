/*
 * Builds the table from ink amount to plane tone, splitting the amount between dyes first and
 * scaling by a percentage last, and looks up such percentages by media and density.
 */
#include "tones.h"

namespace htengine {
namespace {

// Rows: media type 0..9; columns: density code 0..4.
constexpr int kInkLimit[10][5] = {
    {100, 100, 100, 90, 80},  // 0
    {100, 95, 90, 80, 70},    // 1
    {100, 95, 90, 80, 70},    // 2
    {100, 100, 95, 85, 75},   // 3
    {90, 85, 80, 70, 60},     // 4
    {100, 95, 90, 80, 70},    // 5
    {100, 100, 95, 85, 75},   // 6
    {80, 75, 70, 60, 50},     // 7
    {100, 100, 95, 85, 75},   // 8
    {100, 95, 90, 80, 70},    // 9
};

}  // namespace

int InkLimitPercent(uint32_t mediaType, uint32_t densityCode) {
  if (mediaType >= 10) return 100;
  if (densityCode > 4) densityCode = 2;
  return kInkLimit[mediaType][densityCode];
}

ToneTable MakeToneTable(DyeShare share, int limitPercent) {
  ToneTable table{};
  for (int t = 0; t < 256; ++t) {
    const int dark = t <= 85 ? 0 : ((t - 85) * 3 + 1) / 2;  // (t - 85) * 1.5, rounded
    int v = t;
    if (share == DyeShare::kDark) v = dark;
    // Tone 145 gives dark 90 and light 165; 165 / 3 + 90 = 145.
    if (share == DyeShare::kLight) v = t <= 85 ? 3 * t : 255 - dark;
    // Adding 50 rounds to nearest; a limit above 100 could overflow the byte.
    table[t] = static_cast<uint8_t>((v * limitPercent + 50) / 100);
  }
  return table;
}

}  // namespace htengine
