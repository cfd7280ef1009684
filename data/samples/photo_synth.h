// A photo-like test picture made on the spot, one row at a time: sky, sun,
// mountains, hills and a lake, with fine grain, so that it halftones and
// compresses as a photograph does. The same size gives the same pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace samples {

// Row y of a width x height picture, 3 bytes a pixel (red, green, blue).
void PhotoRow(int32_t width, int32_t height, int32_t y, uint8_t* rgb);

// Writes the picture as a PNG, row by row; level is zlib's (0 to 9).
// False with *error set when the file cannot be written.
bool WritePhotoPng(const std::string& path, int32_t width, int32_t height, int level, std::string* error);

}  // namespace samples
