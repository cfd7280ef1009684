// Any byte string decodes to rows and pages or to an error, never a fault;
// every row handed out lies inside the decoder's bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pclstream/decoder.h"
#include "pclstream/row_decoders.h"

namespace {

class CheckingListener : public pclstream::DecodeListener {
 public:
  void OnRow(const pclstream::DecodedRow& row) override {
    if (row.planes.size() > pclstream::kMaxPlanes) std::abort();
    for (std::span<const uint8_t> plane : row.planes) {
      if (plane.size() > pclstream::kMaxPlaneBytes) std::abort();
      for (uint8_t b : plane) sum_ += b;  // touches every byte
    }
  }
  uint64_t sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckingListener listener;
  const pclstream::DecodeResult result = pclstream::DecodeStream(std::span<const uint8_t>(data, size), listener);
  if (!result.ok() && result.offset > size) std::abort();
  return 0;
}
