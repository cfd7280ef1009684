// Colour separation: source rows into ink rows of cyan, magenta, yellow and
// black (0 = no ink, 255 = full ink).
#pragma once

#include <array>
#include <cstdint>

namespace htengine {

enum Ink { kCyan = 0, kMagenta = 1, kYellow = 2, kBlack = 3, kInkCount = 4 };

// How the inks are drawn from a colour: with a black plane and colour planes,
// black takes the grey component (min of c, m, y) and the colours the rest;
// without a black plane the colours take everything; with a black plane alone
// black is the darkness (255 - luminance). A grey page uses the luminance
// for all three colours first.
enum class SeparationMode { kBlackAndColour, kColourOnly, kBlackOnly };

struct Separation {
  SeparationMode mode = SeparationMode::kBlackAndColour;
  bool grey = false;
};

struct InkValues {
  uint8_t ink[kInkCount];
};

InkValues Separate(const Separation& s, int red, int green, int blue);

// A table of the inks of every palette index or 1-bit code.
using InkTable = std::array<InkValues, 256>;

// Three 8-bit rows of red, green and blue into the four ink rows.
void SeparateRgb8(const Separation& s, const uint8_t* red, const uint8_t* green, const uint8_t* blue, int width,
                  uint8_t* const out[kInkCount]);
// Palette indices through the table of the palette's inks.
void SeparateIndex8(const InkTable& table, const uint8_t* index, int width, uint8_t* const out[kInkCount]);
// Three 1-bit rows (0 = ink of cyan, magenta, yellow in turn, most
// significant bit first) through a table of the eight codes.
void SeparateRgb1(const InkTable& table, const uint8_t* cyan, const uint8_t* magenta, const uint8_t* yellow,
                  int width, uint8_t* const out[kInkCount]);
// Table entry k (k = 0..7): bit 2 cyan ink, bit 1 magenta ink, bit 0 yellow ink.
InkTable MakeRgb1Table(const Separation& s);

}  // namespace htengine
