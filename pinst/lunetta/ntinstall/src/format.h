// printf-style wide formatting over typed arguments.
//
// Messages and log lines are formatted with arguments the caller names by
// type, so a placeholder that does not match its argument, or one without an
// argument, prints nothing instead of reading what is not there.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "utility.h"

class FormatArg {
 public:
  FormatArg(const char16_t* text) : text_(text ? WView(text) : WView()), isText_(true) {}
  FormatArg(const WString& text) : text_(text), isText_(true) {}
  FormatArg(WView text) : text_(text), isText_(true) {}
  template <typename N, typename = std::enable_if_t<std::is_integral_v<N>>>
  FormatArg(N number) : number_(int64_t(number)) {}

  bool isText() const { return isText_; }
  WView text() const { return text_; }
  int64_t number() const { return number_; }

 private:
  WView text_;
  int64_t number_ = 0;
  bool isText_ = false;
};

// Flags '-' and '0', a width, a precision (for strings, the most characters),
// the size letters h, l, w (ignored), and the types s S c C d i u x X and %%.
// An unknown type prints its character.
WString FormatText(WView format, std::initializer_list<FormatArg> args);
WString FormatText(WView format, const FormatArg* args, size_t count);
