// The device-ID test: whether an IEEE 1284 device ID lists a value.
#pragma once

#include <cstddef>

namespace mlc {

// The text is fields "KEY:VALUE,VALUE...;". The first field whose key is
// key1 or key2 decides: 1 when one of its values equals value, else 0; 0
// when no key matches. At most length bytes of text are looked at, up to a
// NUL; the text is not changed.
int ParseIDString(const char* text, size_t length, const char* key1, const char* key2, const char* value);

}  // namespace mlc
