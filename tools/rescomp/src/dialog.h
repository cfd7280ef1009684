// Dialog templates in the classic binary layout from the lines of a
// DIALOG block (syntax in README.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source_tokens.h"

namespace rescomp {

// The template of one DIALOG block (its lines without DIALOG and END).
// False with a message on the first bad line; *badLine is its index.
bool CompileDialog(const std::vector<std::vector<Token>>& lines, std::vector<uint8_t>* out, size_t* badLine,
                   std::string* error);

}  // namespace rescomp
