// A job to its port, whole or not at all.
//
// Under the port's lock, before its own output, a job finishes what the
// journals of that port left: each job whose writer died after its
// document ended goes again from its spool file, in id order, after its
// fragment is taken back (a file port is cut back to where that output
// began; a device port is sent the language reset). A job whose writer
// died before its document ended never reaches the port. A job of this
// process whose output stops part way (a cancel, a failed write) is cut
// back from a file port; on a device port its journal stays, so the next
// job begins with the reset.
//
// A job's pages may go out while its document is still open (PageOutput):
// once a page is spooled, the job takes the port's lock if nobody holds it
// and keeps it until its end, so the port gets each page at once and jobs
// to one port still never interleave (a thread of its own owns the port's
// mutex meanwhile, so the job may end on any thread). Its journal is
// written before its first byte; it stays a spooling job until its
// document ends, so a writer that dies part way has its output taken back
// and is never sent again.
#pragma once

#include <cstdint>
#include <memory>

#include <nt/base.h>

#include "job_store.h"
#include "port_output.h"

namespace plat::spool {

// Sends the ended document of `job` to `d`, after the jobs that hold the
// port. A cancel that comes before the output starts leaves the port
// untouched; one that comes during it stops the output between blocks.
// A job whose port this thread holds for another job's pages waits, whole
// and sealed, for that job's end.
DWORD Deliver(SpoolJob& job, const Destination& d);

class PageOutput {
 public:
  // Takes the port's lock when nobody holds it (it never waits: the writer
  // may hold the driver's locks while it renders, and the holder of the port
  // may wait for them), finishes what dead writers left at the port and
  // sends what the job spooled so far. *out stays null when the port is
  // busy: the job then goes when its document ends (Deliver).
  static DWORD Begin(SpoolJob& job, const Destination& d, std::unique_ptr<PageOutput>* out);
  // A job that stops part way (an abort, a cancel, a failed write) is cut
  // back from a file port; on a device port its journal stays, so the next
  // job begins with the reset.
  ~PageOutput();
  PageOutput(const PageOutput&) = delete;
  PageOutput& operator=(const PageOutput&) = delete;

  // What the job spooled since the last call. An error stops the job; its
  // end reports it.
  DWORD Send();
  // The document ended: the job is sealed and the rest goes; the journal
  // goes once the port holds the whole job. Then the jobs that waited for
  // this one go.
  DWORD Finish();

 private:
  struct Hold;
  explicit PageOutput(SpoolJob& job, std::unique_ptr<Hold> hold);
  DWORD SendTo(uint64_t end);
  SpoolJob& job_;
  std::unique_ptr<Hold> hold_;
  uint64_t sent_ = 0;
  bool whole_ = false, stopped_ = false;
  bool direct_ = false;  // the job's later bytes go straight to a file port
  DWORD error_ = 0;
};

}  // namespace plat::spool
