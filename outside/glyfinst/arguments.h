// What the font manager's installer reads: its command line and its font
// list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nt/base.h>

struct GlyfinstArguments {
  std::u16string list;   // the font list file
  HWND window = nullptr;  // told of the end
};

// "/b <list> /h <window>" in any order, each once, the window an unsigned
// decimal 32-bit handle other than 0; args[0] is the program. False for
// anything else.
bool ParseGlyfinstArguments(const std::vector<std::u16string>& args, GlyfinstArguments* out);

// The font files a list names: one bare file name a line (UTF-8; CR,
// trailing blanks and blank lines ignored). False when a line names a
// folder or a drive: a list never writes outside the font folder.
bool ParseFontList(std::string_view text, std::vector<std::u16string>* fonts);
