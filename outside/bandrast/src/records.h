// The kinds of record a render list holds, told apart by their first word;
// every kind starts with u16 kind, u16 style, u32 length, i16 first line,
// i16 end line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bandrast {

struct RecordSpan {
  uint16_t kind = 0;
  uint32_t length = 0;
  int16_t firstLine = 0;
  int16_t endLine = 0;
};

// Checks the whole record of whatever kind; false when it is malformed.
bool CheckRecord(const uint8_t* data, size_t available, RecordSpan* out);

}  // namespace bandrast
