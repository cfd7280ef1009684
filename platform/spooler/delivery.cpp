#include "delivery.h"

#include <memory>
#include <vector>

#include "journal.h"

namespace plat::spool {
namespace {

// What goes to the port in one write.
constexpr size_t kBlock = 65536;

Destination DestinationOf(const Journal& j) { return Destination{j.port, j.target, j.device}; }

// Takes back what an output that stopped part way left at the port.
DWORD TakeBack(PortStream& port, const Journal& j) {
  if (!j.started()) return ERROR_SUCCESS;
  if (port.device()) return port.Write(kLanguageReset, sizeof kLanguageReset);
  return port.CutBack(j.start);
}

// The job's bytes after its start is recorded; *cancelled when a cancel
// stopped it between blocks.
DWORD Send(SpoolJob& job, PortStream& port, bool* cancelled) {
  if (DWORD e = job.MarkStart(port.position())) return e;
  std::vector<uint8_t> block(kBlock);
  for (uint64_t at = 0;;) {
    size_t got = 0;
    if (DWORD e = job.Read(at, block.data(), block.size(), &got)) return e;
    if (got == 0) return ERROR_SUCCESS;
    if (job.Cancelled()) {
      *cancelled = true;
      return ERROR_SUCCESS;
    }
    if (DWORD e = port.Write(block.data(), got)) return e;
    at += got;
  }
}

// Sends the job to an open port; *whole when the port then holds all of
// it, or none of it again (a file is cut back after a stop part way).
DWORD Output(SpoolJob& job, PortStream& port, bool* whole) {
  bool cancelled = false;
  const DWORD e = Send(job, port, &cancelled);
  *whole = (!e && !cancelled) || (!port.device() && port.CutBack(job.journal().start) == ERROR_SUCCESS);
  if (!e && !cancelled) job.Delivered();
  return e;
}

// The journals of this port that no live writer holds. Every fragment is
// taken back first (a file is cut back to the earliest start among them),
// then the deliverable jobs go whole, in id order; the others only go. A
// job that cannot go now is kept for the next job to the port.
void Recover(const Destination& own, uint32_t ownId) {
  struct Left {
    uint32_t id;
    Journal journal;
    std::unique_ptr<SpoolJob> job;  // null when its record is gone
  };
  std::vector<Left> left;
  for (uint32_t id : JournalIds()) {
    Left l{id, {}, nullptr};
    if (id == ownId || ReadJournal(id, &l.journal) != ERROR_SUCCESS || !SamePort(l.journal.port, own.port)) continue;
    if (SpoolJob::Adopt(id, &l.job) == ERROR_BUSY) continue;  // its writer waits for the port
    left.push_back(std::move(l));
  }
  bool whole = true;
  for (Left& l : left) {
    if (!l.journal.started()) continue;
    std::unique_ptr<PortStream> port;
    if (PortStream::Open(DestinationOf(l.journal), &port) != ERROR_SUCCESS || TakeBack(*port, l.journal) != ERROR_SUCCESS) {
      whole = false;
      continue;
    }
    // Taken back once only: what goes to the port later must never be cut.
    l.journal.start = kNotStarted;
    SetJournalStart(l.id, kNotStarted);
  }
  for (Left& l : left) {
    if (l.job && l.job->deliverable() && l.job->BeginOutput() == ERROR_SUCCESS) {
      std::unique_ptr<PortStream> port;
      bool sent = false;
      if (!whole || PortStream::Open(DestinationOf(l.journal), &port) != ERROR_SUCCESS ||
          Output(*l.job, *port, &sent) != ERROR_SUCCESS)
        l.job->KeepForLater();
      else if (sent)
        l.job->Delivered();
      continue;
    }
    // Not deliverable: its names go, and its journal once no fragment is left.
    if (l.journal.started()) continue;
    if (l.job) l.job->Delivered();
    else RemoveJournal(l.id);
  }
}

}  // namespace

DWORD Deliver(SpoolJob& job, const Destination& d) {
  if (job.Cancelled()) return ERROR_SUCCESS;
  if (DWORD e = job.Seal(Journal{0, kNotStarted, d.device, d.port, d.target}))
    return e == ERROR_CANCELLED ? DWORD(ERROR_SUCCESS) : e;
  PortLock lock(d.port);
  if (lock.error()) return lock.error();
  Recover(d, job.id());
  if (DWORD e = job.BeginOutput()) return e == ERROR_CANCELLED ? DWORD(ERROR_SUCCESS) : e;
  std::unique_ptr<PortStream> port;
  if (DWORD e = PortStream::Open(d, &port)) return e;
  bool whole = false;
  const DWORD e = Output(job, *port, &whole);
  // A device that got part of the job keeps its journal: the next job to
  // the port begins with the reset.
  if (whole) job.Delivered();
  return e;
}

}  // namespace plat::spool
