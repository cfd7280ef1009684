// Decoders of one compressed plane row. `row` is the plane's seed row on
// entry (methods 3 and 9 replace bytes of it) and receives the decoded row;
// its size is the widest row accepted. `*extent` is set to the number of
// leading bytes of `row` the data wrote or covered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pclstream/tokenizer.h"

namespace pclstream {

inline constexpr size_t kMaxPlaneBytes = 32767;
inline constexpr size_t kMaxPlanes = 18;

// Method 2: PackBits packets (header 0x80 is a no-operation). The bytes past
// the decoded ones are left to the caller, which zero-fills them.
StreamError DecodePackBitsRow(std::span<const uint8_t> data, std::span<uint8_t> row, size_t* extent);

// Method 3: delta row groups against the seed.
StreamError DecodeDeltaRow(std::span<const uint8_t> data, std::span<uint8_t> row, size_t* extent);

// Method 9: replacement delta row against the seed.
StreamError DecodeReplacementDeltaRow(std::span<const uint8_t> data, std::span<uint8_t> row,
                                      size_t* extent);

}  // namespace pclstream
