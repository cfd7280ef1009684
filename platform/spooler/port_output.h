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
  explicit PortLock(std::u16string_view port, bool wait = true);
};

// True when the two ports share one lock.
bool SamePort(std::u16string_view a, std::u16string_view b);

// What a device port is sent when a job's output stopped part way: the
// universal exit and the printer reset of the printer language, so the
// printer takes what follows as a new job.
inline constexpr uint8_t kLanguageReset[] = {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X', 0x1B, 'E'};

// The opened port: every write takes all its bytes or fails. A file is
// written at its end, which can be cut back to where a job began.
class PortStream {
 public:
  static DWORD Open(const Destination& d, std::unique_ptr<PortStream>* out);
  ~PortStream();
  PortStream(const PortStream&) = delete;
  PortStream& operator=(const PortStream&) = delete;
  DWORD Write(const void* data, size_t size);
  // `size` bytes of the file `fd` from `at`, copied inside the kernel when
  // the port is a file, so they never pass through a buffer of ours.
  // ERROR_NOT_SUPPORTED (nothing written) where it cannot: a device, or a
  // file system that copies no range; the caller then reads and writes.
  DWORD CopyFrom(int fd, uint64_t at, size_t size);
  bool device() const { return device_; }
  // Where the next write lands: a file's size, 0 for a device.
  uint64_t position() const { return position_; }
  // Drops a file's bytes from `at` on (ERROR_NOT_SUPPORTED on a device). A
  // file shorter than `at` was changed by someone else and stays as it is.
  DWORD CutBack(uint64_t at);

 private:
  PortStream(HANDLE h, int fd, bool device, uint64_t position, uint32_t delayMs)
      : handle_(h), fd_(fd), device_(device), position_(position), delayMs_(delayMs) {}
  void Pause() const;
  HANDLE handle_;
  int fd_;  // the file's host descriptor, -1 for a device
  bool device_;
  uint64_t position_;
  uint32_t delayMs_;  // machine.ini PortWriteDelay: tests that stop a job part way
};

}  // namespace plat::spool
