// Bitmaps and icons from PNG files: device-independent bitmaps as the
// bitmap and icon resources hold them, and the icon group's directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rescomp {

struct Rgba {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // top row first, 4 bytes a pixel
};

// False with a message for a file that is not a readable PNG.
bool ReadPng(const std::string& path, Rgba* out, std::string* error);

// A bitmap resource: a 40-byte header and 24-bit rows, bottom row first,
// each padded to 4 bytes; alpha is dropped.
std::vector<uint8_t> BitmapResource(const Rgba& image);

// An icon image: a 40-byte header of twice the height, 32-bit colour rows
// with alpha, then the 1-bit mask (set where alpha is 0), bottom row first.
std::vector<uint8_t> IconImage(const Rgba& image);

struct IconMember {
  uint32_t width = 0, height = 0;  // 1 to 256
  uint32_t bytes = 0;              // size of the image resource
  uint16_t id = 0;                 // its name under type 3
};

// The group resource: reserved 0, type 1, count, then 14 bytes a member.
std::vector<uint8_t> IconGroup(const std::vector<IconMember>& members);

}  // namespace rescomp
