// Small image files for the tests, written in the test's own folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brvprint_test {

struct PngSpec {
  int width = 2;
  int height = 2;
  int colorType = 2;  // PNG_COLOR_TYPE_*
  int depth = 8;
  bool interlaced = false;
  std::vector<uint8_t> pixels;  // rows packed as libpng takes them
  std::vector<uint8_t> palette;  // RGB triples for a palette image
  std::vector<uint8_t> alphas;   // tRNS entries of a palette image
};

// Writes the PNG; false when libpng refused it.
bool WritePng(const std::string& path, const PngSpec& spec);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// A folder of its own under the system's temporary folder.
std::string TempFolder();

}  // namespace brvprint_test
