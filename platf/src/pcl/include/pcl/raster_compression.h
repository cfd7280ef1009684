// Raster row encoders of the printer stream: PackBits (method 2), delta row
// (method 3) and replacement delta row (method 9).
//
// Every encoder takes the row byte count n (a signed 16-bit value; n <= 0
// encodes nothing), the row, the plane set's scratch row (n bytes; the row is
// copied there first and encoded from the copy, so the caller's row may be
// inverted or mirrored in place afterwards), for methods 3 and 9 the plane's
// seed row (n bytes), and the plane's output buffer, which must hold 2 n bytes:
// no method ever writes more. The result is the number of bytes written.
// The encoders allocate nothing and run in time linear in n.
#pragma once

#include <cstdint>

namespace pcl {

// The encapsulator's compression-method member values.
inline constexpr uint32_t kCompressionMethod0 = 1;
inline constexpr uint32_t kCompressionMethod2 = 4;
inline constexpr uint32_t kCompressionMethod3 = 8;
inline constexpr uint32_t kCompressionMethod9 = 16;

// PackBits packets; trailing zeros that the printer fills in are left out,
// so an all-zero row encodes to 0 bytes.
uint16_t EncodePackBits(int16_t n, const uint8_t* row, uint8_t* scratch, uint8_t* out);

// Groups of up to 8 replaced bytes against the seed; an unchanged row is 0 bytes.
// The caller copies the row into the seed row afterwards.
uint16_t EncodeDeltaRow(int16_t n, const uint8_t* row, uint8_t* scratch, const uint8_t* seed,
                        uint8_t* out);

// Literal and run replacements against the seed, with offset and count
// extension bytes. The caller copies the row into the seed row afterwards.
uint16_t EncodeReplacementDelta(int16_t n, const uint8_t* row, uint8_t* scratch,
                                const uint8_t* seed, uint8_t* out);

}  // namespace pcl
