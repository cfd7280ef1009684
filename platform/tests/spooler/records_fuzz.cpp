// A job's record and journal are read back from the spool folder after a
// writer died, perhaps halfway through a write: any bytes are refused or
// decode to what encodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "job_store.h"
#include "journal.h"

namespace {

// Bytes that decode encode to bytes that decode to the same encoding.
template <typename Record, typename Decode, typename Encode>
void RoundTrips(const std::vector<uint8_t>& bytes, Decode decode, Encode encode) {
  Record record, again;
  if (!decode(bytes, &record)) return;
  const std::vector<uint8_t> encoded = encode(record);
  if (!decode(encoded, &again) || encode(again) != encoded) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  RoundTrips<plat::spool::Journal>(bytes, plat::spool::DecodeJournal, plat::spool::EncodeJournal);
  RoundTrips<plat::spool::JobRecord>(bytes, plat::spool::DecodeJobRecord, plat::spool::EncodeJobRecord);
  return 0;
}
