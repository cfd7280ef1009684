// Message texts from an outside message library.
#pragma once

#include <cstddef>
#include <cstdint>

#include <nt/base.h>

#include "format.h"

// String `id` of a loaded module, whole however long (empty when missing).
WString LoadWholeString(ULONG module, uint32_t id);

// Expands the library text, loads the library, loads string `id`, frees the
// library, formats the string with the arguments and expands $(NAME) in the
// result. False when the library does not load.
bool LoadMessage(WView library, uint32_t id, const FormatArg* args, size_t count, WString& text);
