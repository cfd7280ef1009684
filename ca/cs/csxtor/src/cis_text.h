// Small wide-string helpers of the settings and registry stores.
#pragma once

#include <cstddef>
#include <string>

#include <nt/base.h>

#include <csbytes.h>

namespace cis {

// Argument probes: readable (writable) for the stated size, one character
// for strings.
inline bool Readable(const void* p, size_t bytes = sizeof(WCHAR)) { return CSIsValidReadPtr(p, ULONG(bytes)) != FALSE; }
inline bool Writable(void* p, size_t bytes) { return CSIsValidWritePtr(p, ULONG(bytes)) != FALSE; }

// Length of s, but stops counting past limit (returns limit + 1 then).
size_t LengthUpTo(const WCHAR* s, size_t limit);
// Copies at most room - 1 characters and a NUL; true when s fitted whole.
bool CopyCut(WCHAR* out, size_t room, const WCHAR* s);
// Upper-cased ordinal comparison.
bool EqualNoCase(const WCHAR* a, const WCHAR* b);
bool StartsWith(const WCHAR* s, const WCHAR* prefix);

}  // namespace cis
