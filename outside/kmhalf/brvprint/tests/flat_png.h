// A PNG of one colour of any size, written in moments: the compressed rows
// of one block are repeated (each block starts afresh after a full flush),
// so a 30000 x 30000 image costs a few megabytes and no pass over its pixels.
#pragma once

#include <cstdint>
#include <string>

namespace brvprint_test {

bool WriteFlatPng(const std::string& path, uint32_t width, uint32_t height, uint8_t red, uint8_t green,
                  uint8_t blue);

}  // namespace brvprint_test
