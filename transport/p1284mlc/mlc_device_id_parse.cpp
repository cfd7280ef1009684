#include "mlc_device_id_parse.h"

#include <cstring>
#include <string_view>

namespace mlc {
namespace {

// The next token up to one of the delimiters, skipping delimiters before it
// (the rule of the original in-place tokeniser); empty when none is left.
std::string_view Token(std::string_view* rest, std::string_view delimiters) {
  const size_t start = rest->find_first_not_of(delimiters);
  if (start == std::string_view::npos) {
    *rest = {};
    return {};
  }
  rest->remove_prefix(start);
  const size_t end = rest->find_first_of(delimiters);
  const std::string_view token = rest->substr(0, end);
  rest->remove_prefix(end == std::string_view::npos ? rest->size() : end + 1);
  return token;
}

}  // namespace

int ParseIDString(const char* text, size_t length, const char* key1, const char* key2, const char* value) {
  if (!text || !key1 || !key2 || !value) return 0;
  std::string_view rest(text, strnlen(text, length));
  for (;;) {
    const std::string_view key = Token(&rest, ":");
    if (key.empty()) return 0;
    std::string_view values = Token(&rest, ";");
    if (values.empty()) return 0;
    if (key != key1 && key != key2) continue;
    for (std::string_view v = Token(&values, ","); !v.empty(); v = Token(&values, ","))
      if (v == value) return 1;
    return 0;
  }
}

}  // namespace mlc
