// The readable source of a model's capability database, parsed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace capdb {

using Bytes = std::vector<uint8_t>;

struct PaperFormat {
  std::array<uint16_t, 12> words{};
};

struct Event {
  uint32_t type = 0;
  int32_t priority = 0;
  uint32_t persistence = 0;
  uint32_t detail = 0;
};

struct Plane {
  uint32_t dye = 0;
  uint16_t x = 0, y = 0, depth = 0;
};

// One print-mode cell before it is laid out in 126 bytes.
struct ModeFields {
  std::map<std::string, std::string> values;  // field name -> text
};

// A key pattern; -1 matches every value of that key.
struct KeyPattern {
  std::vector<int> keys;
  std::string templ;  // "-" applies only the fields
  ModeFields fields;
};

struct ModelSource {
  uint32_t version = 0;
  std::string model, help;
  uint16_t duplex = 0, word94 = 0;
  uint32_t penCheck = 0, word100 = 0, word104 = 0;
  std::string pens1, pens2;
  uint32_t defaults = 0;
  uint32_t encapsulatorType = 0, objectTable = 0, printerIndex = 0;
  std::array<uint32_t, 6> options{};
  std::array<uint32_t, 2> dataPath{};
  std::array<std::array<int16_t, 3>, 5> qualityOverride{};
  std::vector<uint16_t> papers, sources;
  uint16_t defaultPaper = 0, defaultSource = 0;
  std::map<uint16_t, PaperFormat> paperFormats;  // by paper code
  std::array<uint16_t, 4> customRange{};
  uint16_t gridX = 0, gridY = 0;
  std::map<uint32_t, Event> events;
  std::map<uint32_t, Bytes> escapes;
  std::vector<uint16_t> media;
  std::vector<KeyPattern> gdiRes;       // keys: sub-sampling, media class, quality
  std::map<std::string, ModeFields> templates;
  std::vector<KeyPattern> printModes;   // keys: media, colour, quality, pens class
};

// Parses the text; on failure returns nullopt and sets error to
// "line N: reason".
std::optional<ModelSource> ParseModelSource(const std::string& text, std::string& error);

}  // namespace capdb
