// Small wide-string helpers of the settings and registry stores.
#pragma once

#include <cstddef>
#include <string>

#include <nt/base.h>

namespace cis {

// Pointers can only be told apart from null here; that is all the stores check.
inline bool Readable(const void* p) { return p != nullptr; }

// Length of s, but stops counting past limit (returns limit + 1 then).
size_t LengthUpTo(const WCHAR* s, size_t limit);
// Copies at most room - 1 characters and a NUL; true when s fitted whole.
bool CopyCut(WCHAR* out, size_t room, const WCHAR* s);
// Upper-cased ordinal comparison.
bool EqualNoCase(const WCHAR* a, const WCHAR* b);
bool StartsWith(const WCHAR* s, const WCHAR* prefix);

}  // namespace cis
