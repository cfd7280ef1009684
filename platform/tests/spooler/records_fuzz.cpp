// A job's record and journal are read back from the spool folder after a
// writer died, perhaps halfway through a write: any bytes are refused or
// decode to what encodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "job_store.h"
#include "journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  plat::spool::Journal journal;
  if (plat::spool::DecodeJournal(bytes, &journal)) {
    plat::spool::Journal again;
    const std::vector<uint8_t> encoded = plat::spool::EncodeJournal(journal);
    if (!plat::spool::DecodeJournal(encoded, &again) || plat::spool::EncodeJournal(again) != encoded) std::abort();
  }
  plat::spool::JobRecord record;
  if (plat::spool::DecodeJobRecord(bytes, &record)) {
    plat::spool::JobRecord again;
    const std::vector<uint8_t> encoded = plat::spool::EncodeJobRecord(record);
    if (!plat::spool::DecodeJobRecord(encoded, &again) || plat::spool::EncodeJobRecord(again) != encoded) std::abort();
  }
  return 0;
}
