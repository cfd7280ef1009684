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

// One job to an open port: what a dead delivery of it left is taken back
// first; an output that stops part way is taken back from a file.
DWORD Output(SpoolJob& job, PortStream& port) {
  if (DWORD e = TakeBack(port, job.journal())) return e;
  bool cancelled = false;
  const DWORD e = Send(job, port, &cancelled);
  if (!e && !cancelled) {
    job.Delivered();
  } else if (!port.device() && port.CutBack(job.journal().start) == ERROR_SUCCESS) {
    job.Delivered();
  }
  return e;
}

// The journals of this port that no live writer holds: deliverable jobs go
// whole; the rest only have their fragments taken back. A port that does
// not open now is tried again by the next job.
void Recover(const Destination& own, uint32_t ownId) {
  for (uint32_t id : JournalIds()) {
    Journal j;
    if (id == ownId || ReadJournal(id, &j) != ERROR_SUCCESS || !SamePort(j.port, own.port)) continue;
    std::unique_ptr<SpoolJob> job;
    const DWORD adopted = SpoolJob::Adopt(id, &job);
    if (adopted == ERROR_BUSY) continue;  // its writer waits for the port
    const bool deliverable = job && job->deliverable() && job->BeginOutput() == ERROR_SUCCESS;
    if (!deliverable && !j.started()) {
      if (job) job->Delivered();
      else RemoveJournal(id);
      continue;
    }
    std::unique_ptr<PortStream> port;
    if (PortStream::Open(DestinationOf(j), &port) != ERROR_SUCCESS) continue;
    if (deliverable) {
      Output(*job, *port);
    } else if (TakeBack(*port, j) == ERROR_SUCCESS) {
      if (job) job->Delivered();
      else RemoveJournal(id);
    }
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
  return Output(job, *port);
}

}  // namespace plat::spool
