// The far side of a port device: what the printer (or the file standing in
// for it) does with the calls of <nt/parport.h>.
//
// Each port has a backend named by the root's port configuration, the file
// ports/<PORT>.conf (PORT in upper case: LPT1, FILE, COM1), lines "key=value":
//   Backend=file    Path=<host path, relative to the root or absolute>
//                   bytes written are appended to that file; nothing is read
//   Backend=sim     Module=<module, default printersim>
//                   the simulated printer: the module exports
//                   "OpenPortPeer" (a PortPeerOpener) and answers a Peer
//   Backend=device  Path=<Linux printer device, e.g. /dev/usb/lp0>
//                   the device ID comes from the printer's ID request ioctl
// A port without a configuration file does not exist. "\\.\LPTn" and
// "\\.\QZMn" are port LPTn; "\\.\NONSPOOLED_X" is port X.
//
// Every process that has the device open makes its own Peer; the modes,
// time-outs and sharing of the open device are kept machine-wide.
#pragma once

#include <cstdint>
#include <string>

#include <nt/base.h>

namespace plat::parport {

enum class ModeKind : uint32_t { Input = 0, Output = 1 };

struct Modes {
  uint16_t input = 0;
  uint16_t output = 0;
};

// Calls answer ERROR_SUCCESS or the error the device call reports.
class Peer {
 public:
  virtual ~Peer() = default;
  // Takes what the printer accepts now, perhaps nothing (*taken 0): the
  // device waits and tries again until the write time-out passes.
  virtual DWORD Write(const uint8_t* data, DWORD size, DWORD* taken) = 0;
  // What the printer has sent, at once (*got 0 when nothing is waiting).
  virtual DWORD Read(uint8_t* buffer, DWORD size, DWORD* got) = 0;
  // The device ID as the printer sends it: a two-byte big-endian length that
  // counts itself, then the text.
  virtual DWORD DeviceId(std::string* raw) = 0;
  virtual DWORD SetMode(ModeKind kind, uint8_t mode) = 0;
  virtual DWORD SetAddress(uint8_t address) = 0;
  virtual DWORD Ping() = 0;
  virtual uint16_t Capabilities() = 0;
  virtual Modes DefaultModes() = 0;
};

// The module's "OpenPortPeer": port is the port's name in upper case, NUL
// terminated. Answers ERROR_SUCCESS with *peer (owned by the caller, deleted
// before the module is freed) or an error that fails the open.
using PortPeerOpener = DWORD (*)(const char16_t* port, Peer** peer);

}  // namespace plat::parport
