// The outline fonts of the machine, as fontconfig lists them.
#pragma once

#include <string>
#include <vector>

namespace plat::gdi {

struct FontStyle {
  std::u16string family;
  int weight;  // 400 normal, 700 bold
  bool italic;
  bool fixedPitch;
};

// Every style of every outline font, grouped by family; families in order
// of their names (case ignored), each family once.
std::vector<FontStyle> ScalableFonts();

}  // namespace plat::gdi
