// The machine-wide state of a port's open device, in the root's
// objects/ports folder: <PORT>.state (the record below), <PORT>.lock (an
// exclusive flock around every look at the record) and <PORT>.hold (every
// process that has the device open keeps a shared flock on it, so the device
// is closed when the last holder closes or dies, and the next open starts
// afresh).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nt/parport.h>

namespace plat::parport {

inline constexpr uint32_t kMaxPublished = 64;

// A handle value that names the device in a process.
struct PublishedHandle {
  uint32_t pid;
  uint32_t value;
  uint32_t access;  // GENERIC_READ | GENERIC_WRITE of that handle
};

struct PortState {
  uint32_t magic;
  uint32_t instance;  // counts the opens that found the device closed
  uint32_t access;    // all opens of this instance together
  uint32_t share;     // what all of them share
  uint32_t inputMode;
  uint32_t outputMode;
  uint32_t address;
  COMMTIMEOUTS timeouts;
  DCB dcb;
  uint32_t published;
  PublishedHandle handles[kMaxPublished];
};

// Runs fn on the port's record under its lock; writes the record back when
// fn answers true. ERROR_SUCCESS, or the host error that stopped it.
DWORD WithState(std::u16string_view port, const std::function<bool(PortState&)>& fn);

// The ports that have a state record (upper case).
std::vector<std::u16string> PortsWithState();

// The hold of one process on a port's open device.
class Hold {
 public:
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  // Takes a shared hold. *fresh tells whether no other process held the
  // device; call under WithState so that the answer stays true.
  static DWORD Take(std::u16string_view port, std::unique_ptr<Hold>* out, bool* fresh);

 private:
  explicit Hold(int fd) : fd_(fd) {}
  int fd_;
};

// Whether the process runs (a process we cannot signal but that exists counts).
bool ProcessAlive(uint32_t pid);

}  // namespace plat::parport
