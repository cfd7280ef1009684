// The tokens of one line of resource source text.
#pragma once

#include <cstdint>
#include <string>

namespace rescomp {

enum class Tok { Word, Number, String };

struct Token {
  Tok kind;
  std::string text;     // word (upper-cased) or the number's spelling
  std::u16string wide;  // string contents
  int64_t number = 0;
};

}  // namespace rescomp
