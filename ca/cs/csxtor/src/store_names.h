// How the settings store names its sections and keys.
#pragma once

#include <nt/base.h>

namespace cis {

// The object id as lowercase hexadecimal without leading zeros ("0", "a",
// "1f") into out[3].
void HexPrefix(unsigned char id, WCHAR* out);

// The two-part section name into out[193]: the name (at most 128 characters)
// without one trailing ':', then ',' and the subsection unless it is empty or
// " ", every '\' turned into ','. Unreadable parts count as empty.
void SectionName(const WCHAR* name, const WCHAR* subsection, WCHAR* out);

}  // namespace cis
