// Where a printer's jobs go, and the lock that keeps jobs to one port apart.
//
// A printer prints to the first port of its list. Backends by port name:
//   "FILE:"             the file the printer's "Output File" value names (a
//                       Windows path of the machine, in the printer's key)
//   "LPTn" / "LPTn:"    the parallel-port device "\\.\LPTn"
//   "C:\..." or a name  that file
//   with a '\'
// Every other port (COMn:, ...) has no backend. A file receives each job at
// its end, as a printer receives one job after the other.
#pragma once

#include <memory>
#include <string>

#include <nt/base.h>

#include "database.h"
#include "named_lock.h"

namespace plat::spool {

struct Destination {
  std::u16string port;    // the port the printer prints to
  std::u16string target;  // the Windows path or device name opened for it
  bool device = false;
};

// ERROR_FILE_NOT_FOUND for a FILE: printer without an output file,
// ERROR_NOT_SUPPORTED for a port without a backend.
DWORD FindDestination(const Printer& p, Destination* out);

// The machine-wide lock of one port (a named mutex per upper-cased port
// name), held while a job goes out. A writer that died while holding it sent
// its job no further, so the next job may go.
class PortLock : public NamedLock {
 public:
  explicit PortLock(std::u16string_view port);
};

// The opened port: every write takes all its bytes or fails.
class PortStream {
 public:
  static DWORD Open(const Destination& d, std::unique_ptr<PortStream>* out);
  ~PortStream();
  PortStream(const PortStream&) = delete;
  PortStream& operator=(const PortStream&) = delete;
  DWORD Write(const void* data, size_t size);

 private:
  explicit PortStream(HANDLE h) : handle_(h) {}
  HANDLE handle_;
};

}  // namespace plat::spool
