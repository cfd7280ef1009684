// The machine's outline fonts, found once per process: the platform's font
// listing and the band engine's face lookup share this library and its one
// fontconfig configuration, loaded at the first call and destroyed when the
// process ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#define FACES_API __attribute__((visibility("default")))

namespace faces {

struct Style {
  std::u16string family;
  int weight;  // 400 normal, 700 bold
  bool italic;
  bool fixedPitch;
};

// Every style of every outline font, grouped by family; families in order
// of their names (case ignored), then by weight and slant.
FACES_API std::vector<Style> ScalableFonts();

// A font file and the face in it.
struct File {
  std::string path;
  int index = 0;
};

// The best outline font of exactly that family (UTF-8, case ignored) for
// the weight and slant: only a font of that very family counts, so an
// unknown name is not answered with fontconfig's nearest guess.
FACES_API bool FindFamily(std::string_view family, int weight, bool italic, File* out);

}  // namespace faces
