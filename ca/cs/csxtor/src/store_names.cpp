/*
 * Builds section names and key prefixes as UTF-16 text in buffers the caller supplies, with no
 * allocation and no error result.
 */
#include "store_names.h"

#include "cis_text.h"

namespace cis {

namespace {
constexpr size_t kMaxFirstPart = 128, kMaxSection = 192;
}

void HexPrefix(unsigned char id, WCHAR* out) {
  const char16_t* digits = u"0123456789abcdef";
  size_t n = 0;
  if (id >= 16) out[n++] = digits[id >> 4];
  out[n++] = digits[id & 15];
  out[n] = 0;
}

void SectionName(const WCHAR* name, const WCHAR* subsection, WCHAR* out) {
  size_t n = 0;
  if (Readable(name))
    for (; n < kMaxFirstPart && name[n]; ++n) out[n] = name[n];
  if (n > 0 && out[n - 1] == u':') --n;
  bool withSub = Readable(subsection) && subsection[0] != 0 && !(subsection[0] == u' ' && subsection[1] == 0);
  // The comma counts toward the limit: a full first part gives 128 + 1 + 63 = 192 characters,
  // leaving out[192] for the terminator.
  if (withSub && n < kMaxSection) {
    out[n++] = u',';
    for (const WCHAR* s = subsection; *s && n < kMaxSection; ++s) out[n++] = *s;
  }
  out[n] = 0;
  for (size_t i = 0; i < n; ++i)
    if (out[i] == u'\\') out[i] = u',';
}

}  // namespace cis
