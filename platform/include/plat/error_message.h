// A system error as programs print it: its number and its text from
// FormatMessage ("error 1801: the printer name is invalid").
#pragma once

#include <string>

#include <nt/base.h>

namespace plat {

// "error N: text", the text with a lower-case first letter and without its
// full stop and line end; "error N" alone for a code that has no text.
PLATAPI std::string ErrorMessage(DWORD code);

}  // namespace plat
