// Reading a classic dialog template (layout in tools/rescomp/README.md).
// Templates come from resource modules, so every read is checked against
// the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::user {

// A class, menu or text field: empty, an ordinal, or a string.
struct TemplateName {
  bool ordinal = false;
  uint16_t id = 0;
  std::u16string text;
};

struct TemplateItem {
  uint32_t style = 0, exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = 0;
  TemplateName className;
  TemplateName text;
  std::vector<uint8_t> data;  // creation data
};

struct DialogTemplate {
  uint32_t style = 0, exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  TemplateName menu, className;
  std::u16string caption;
  uint16_t pointSize = 0;  // with DS_SETFONT
  std::u16string face;
  std::vector<TemplateItem> items;
};

// False for bytes that are not a whole template (a short read anywhere, an
// unterminated string, or the extended layout, which nothing here writes).
bool ParseDialogTemplate(const uint8_t* bytes, size_t size, DialogTemplate* out);

}  // namespace plat::user
