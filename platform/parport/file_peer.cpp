// A port whose printer is a file: it takes every byte and never answers.
#include <errno.h>
#include <unistd.h>

#include "peers.h"

namespace plat::parport {
namespace {

class FilePeer : public HostPeer {
 public:
  using HostPeer::HostPeer;

  DWORD Write(const uint8_t* data, DWORD size, DWORD* taken) override {
    *taken = 0;
    while (*taken < size) {
      ssize_t n = ::write(fd(), data + *taken, size - *taken);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
      *taken += DWORD(n);
    }
    return ERROR_SUCCESS;
  }
  DWORD Read(uint8_t*, DWORD, DWORD* got) override {
    *got = 0;
    return ERROR_SUCCESS;
  }
  DWORD DeviceId(std::string*) override { return ERROR_NOT_SUPPORTED; }
};

}  // namespace

HostPeer::~HostPeer() { ::close(fd_); }

std::unique_ptr<Peer> MakeFilePeer(int fd) { return std::make_unique<FilePeer>(fd); }

}  // namespace plat::parport
