/*
 * Measures, copies and compares NUL-terminated wide strings; measuring and copying stop at the
 * caller's limit, so long input is reported or cut.
 */
#include "cis_text.h"

#include <plat/text.h>

namespace cis {

size_t LengthUpTo(const WCHAR* s, size_t limit) {
  size_t n = 0;
  while (n <= limit && s[n]) ++n;
  return n;
}

bool CopyCut(WCHAR* out, size_t room, const WCHAR* s) {
  if (room == 0) return false;
  size_t n = 0;
  // With room 4, "abc" fits and gives true, "abcd" becomes "abc" and gives false.
  for (; n + 1 < room && s[n]; ++n) out[n] = s[n];
  out[n] = 0;
  return s[n] == 0;
}

bool EqualNoCase(const WCHAR* a, const WCHAR* b) { return plat::EqualNoCase(plat::WideView(a), plat::WideView(b)); }

bool StartsWith(const WCHAR* s, const WCHAR* prefix) {
  for (; *prefix; ++s, ++prefix)
    if (*s != *prefix) return false;
  return true;
}

}  // namespace cis
