#include "delivery.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <nt/process.h>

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

// The job's bytes from `at` to `end`; *cancelled when a cancel stopped them
// between blocks. A file port takes them straight from the spool file; a
// device through a buffer.
DWORD SendRange(SpoolJob& job, PortStream& port, uint64_t at, uint64_t end, bool* cancelled) {
  std::vector<uint8_t> block;
  bool copies = !port.device();
  while (at < end) {
    const size_t n = size_t(std::min<uint64_t>(kBlock, end - at));
    if (job.Cancelled()) {
      *cancelled = true;
      return ERROR_SUCCESS;
    }
    if (copies) {
      const DWORD e = port.CopyFrom(job.spoolFd(), at, n);
      if (e != ERROR_NOT_SUPPORTED) {
        if (e) return e;
        at += n;
        continue;
      }
      copies = false;
    }
    block.resize(n);
    size_t got = 0;
    if (DWORD e = job.Read(at, block.data(), n, &got)) return e;
    if (got == 0) return ERROR_HANDLE_EOF;
    if (DWORD e = port.Write(block.data(), got)) return e;
    at += got;
  }
  return ERROR_SUCCESS;
}

// The job's bytes after its start is recorded; *cancelled when a cancel
// stopped it between blocks.
DWORD Send(SpoolJob& job, PortStream& port, bool* cancelled) {
  if (DWORD e = job.MarkStart(port.position())) return e;
  return SendRange(job, port, 0, job.size(), cancelled);
}

// The ports this process holds for a job's pages, by the thread whose page
// took the port: a second job of that thread must not wait for the port,
// which the first job keeps until that thread ends it.
struct Holders {
  std::mutex lock;
  std::vector<std::pair<std::u16string, DWORD>> held;
};

Holders& PortHolders() {
  static auto* holders = new Holders;
  return *holders;
}

bool ThisThreadHolds(const std::u16string& port) {
  Holders& h = PortHolders();
  std::lock_guard<std::mutex> guard(h.lock);
  const DWORD thread = GetCurrentThreadId();
  return std::any_of(h.held.begin(), h.held.end(),
                     [&](const auto& p) { return p.second == thread && SamePort(p.first, port); });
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
  if (ThisThreadHolds(d.port)) {
    // Sealed, it is sent by the holder once that job ends.
    job.KeepForLater();
    return ERROR_SUCCESS;
  }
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

namespace plat::spool {

namespace {

// The port's mutex, taken when it is free and owned by a thread of its own
// while a job's pages hold the port: a mutex belongs to the thread that took
// it, and a job may end on another thread than the one whose page took the
// port.
class PortHolder {
 public:
  explicit PortHolder(const std::u16string& port) : thread_([this, port] { Hold(port); }) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return decided_; });
  }
  ~PortHolder() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      release_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;
  // ERROR_BUSY when someone else holds the port.
  DWORD error() const { return error_; }

 private:
  void Hold(const std::u16string& port) {
    PortLock held(port, false);
    std::unique_lock<std::mutex> guard(lock_);
    error_ = held.error();
    decided_ = true;
    changed_.notify_all();
    changed_.wait(guard, [&] { return release_ || error_ != 0; });
  }
  std::mutex lock_;
  std::condition_variable changed_;
  bool decided_ = false, release_ = false;
  DWORD error_ = 0;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace

struct PageOutput::Hold {
  Destination destination;
  DWORD thread = GetCurrentThreadId();  // whose next job would wait for this one
  PortHolder lock;
  std::unique_ptr<PortStream> port;
  explicit Hold(const Destination& d) : destination(d), lock(d.port) {}
  ~Hold() {
    Holders& h = PortHolders();
    std::lock_guard<std::mutex> guard(h.lock);
    auto at = std::find(h.held.begin(), h.held.end(), std::make_pair(destination.port, thread));
    if (at != h.held.end()) h.held.erase(at);
  }
};

PageOutput::PageOutput(SpoolJob& job, std::unique_ptr<Hold> hold) : job_(job), hold_(std::move(hold)) {}

DWORD PageOutput::Begin(SpoolJob& job, const Destination& d, std::unique_ptr<PageOutput>* out) {
  out->reset();
  if (job.Cancelled() || ThisThreadHolds(d.port)) return ERROR_SUCCESS;
  auto hold = std::make_unique<Hold>(d);
  if (hold->lock.error() == ERROR_BUSY) return ERROR_SUCCESS;
  if (DWORD e = hold->lock.error()) return e;
  {
    Holders& h = PortHolders();
    std::lock_guard<std::mutex> guard(h.lock);
    h.held.emplace_back(d.port, hold->thread);
  }
  Recover(d, job.id());
  if (DWORD e = PortStream::Open(d, &hold->port)) return e;
  const DWORD e = job.BeginPages(Journal{0, kNotStarted, d.device, d.port, d.target}, hold->port->position());
  if (e == ERROR_CANCELLED) return ERROR_SUCCESS;
  if (e) return e;
  out->reset(new PageOutput(job, std::move(hold)));
  PageOutput& pages = **out;
  if (DWORD e = pages.Send()) return e;
  // A file port takes the rest as it is written: cut back should the job
  // stop, it needs no copy in the spool file. A device needs the whole job
  // spooled, to send it again after the reset.
  if (!d.device) {
    pages.direct_ = true;
    job.SendTo([&pages](const void* data, size_t size) {
      const DWORD e = pages.hold_->port->Write(data, size);
      if (e) {
        pages.stopped_ = true;
        pages.error_ = e;
      }
      return e;
    });
  }
  return ERROR_SUCCESS;
}

DWORD PageOutput::SendTo(uint64_t end) {
  if (stopped_ || whole_) return error_;
  if (direct_) return ERROR_SUCCESS;  // at the port already
  bool cancelled = false;
  const DWORD e = SendRange(job_, *hold_->port, sent_, end, &cancelled);
  if (e || cancelled) {
    stopped_ = true;
    error_ = e;
    return e;
  }
  sent_ = end;
  return ERROR_SUCCESS;
}

DWORD PageOutput::Send() { return SendTo(job_.size()); }

DWORD PageOutput::Finish() {
  if (stopped_) return error_;
  if (direct_) {
    // The port holds every byte: the job is whole unless a cancel came.
    if (job_.Cancelled()) {
      stopped_ = true;
      return ERROR_SUCCESS;
    }
    whole_ = true;
    job_.Delivered();
    Recover(hold_->destination, job_.id());
    return ERROR_SUCCESS;
  }
  if (DWORD e = job_.Seal(Journal{})) {
    stopped_ = true;
    return e == ERROR_CANCELLED ? DWORD(ERROR_SUCCESS) : e;
  }
  if (DWORD e = SendTo(job_.size())) return e;
  if (stopped_) return ERROR_SUCCESS;  // cancelled on the way
  whole_ = true;
  job_.Delivered();
  Recover(hold_->destination, job_.id());
  return ERROR_SUCCESS;
}

PageOutput::~PageOutput() {
  job_.SendTo(nullptr);
  if (whole_) return;
  // Stopped part way: a file holds none of the job again.
  if (!hold_->port->device() && hold_->port->CutBack(job_.journal().start) == ERROR_SUCCESS) {
    job_.Delivered();
    Recover(hold_->destination, job_.id());
  }
}

}  // namespace plat::spool
