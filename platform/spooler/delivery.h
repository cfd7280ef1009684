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
#pragma once

#include <nt/base.h>

#include "job_store.h"
#include "port_output.h"

namespace plat::spool {

// Sends the ended document of `job` to `d`, after the jobs that hold the
// port. A cancel that comes before the output starts leaves the port
// untouched; one that comes during it stops the output between blocks.
DWORD Deliver(SpoolJob& job, const Destination& d);

}  // namespace plat::spool
