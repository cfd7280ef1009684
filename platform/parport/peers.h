// The backends of a port: a file, a Linux printer device, or the module
// that simulates the printer.
#pragma once

#include <memory>
#include <string_view>

#include <plat/parport.h>

#include "port_config.h"

namespace plat::parport {

// A printer behind a host descriptor (owned) that takes every mode and
// address without a word: the Linux driver, or a file, has no link to set up.
class HostPeer : public Peer {
 public:
  explicit HostPeer(int fd) : fd_(fd) {}
  ~HostPeer() override;
  DWORD SetMode(ModeKind, uint8_t) override { return ERROR_SUCCESS; }
  DWORD SetAddress(uint8_t) override { return ERROR_SUCCESS; }
  DWORD Ping() override { return ERROR_SUCCESS; }
  uint16_t Capabilities() override { return 0; }
  Modes DefaultModes() override { return {}; }

 protected:
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::unique_ptr<Peer> MakeFilePeer(int fd);
std::unique_ptr<Peer> MakeDevicePeer(int fd);

// ERROR_SUCCESS with *out, or the error that fails the open.
DWORD OpenPeer(const PortConfig& config, std::u16string_view port, std::unique_ptr<Peer>* out);

}  // namespace plat::parport
