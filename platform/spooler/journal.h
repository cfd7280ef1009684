// The delivery journal of a job: "<id>.jnl" beside its record.
//
// A job's journal exists from the end of its document until its output is
// whole at the port (or taken back). It says where the job goes and where
// its output began, so the next job to take the port's lock can finish the
// delivery of a writer that died: a file port is cut back to the start and
// the job sent again from its spool file; a device port, which cannot take
// bytes back, gets the printer language's reset first.
//
// Record (little-endian): bytes 0-3 "BJNL", 4-11 the job's spooled size,
// 12-19 the start (the port file's size when the output began; all ones
// before it began; 0 on a device port once it began), 20 flags (bit 0: a
// device port), 21-22 the port's length in UTF-16 units and the port
// (UTF-16LE), then the target's length and the target. Only the start
// changes after the journal is written, by one 8-byte write in place. A job
// whose pages go out while it still spools writes its journal, start set,
// before its first byte, with the size 0; on a device port the size is set
// in place (one 8-byte write) when its document ends, before its record
// says so; a file port holds every byte by then and the journal goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nt/base.h>

namespace plat::spool {

inline constexpr uint64_t kNotStarted = ~uint64_t(0);

struct Journal {
  uint64_t size = 0;
  uint64_t start = kNotStarted;
  bool device = false;
  std::u16string port;
  std::u16string target;
  bool started() const { return start != kNotStarted; }
};

std::vector<uint8_t> EncodeJournal(const Journal& j);
// False for bytes that are no journal (short, wrong tag, cut names).
bool DecodeJournal(const std::vector<uint8_t>& bytes, Journal* out);

// The journal file of job `id`: created exclusively (never through a
// link), read, its start set, and removed.
DWORD WriteJournal(uint32_t id, const Journal& j);
DWORD ReadJournal(uint32_t id, Journal* out);
DWORD SetJournalStart(uint32_t id, uint64_t start);
DWORD SetJournalSize(uint32_t id, uint64_t size);
void RemoveJournal(uint32_t id);

// The ids of the journals in the spool folder, lowest first.
std::vector<uint32_t> JournalIds();

}  // namespace plat::spool
