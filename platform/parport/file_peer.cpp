// A port whose printer is a file: it takes every byte and never answers.
#include <errno.h>
#include <unistd.h>

#include "peers.h"

namespace plat::parport {
namespace {

class FilePeer : public Peer {
 public:
  explicit FilePeer(int fd) : fd_(fd) {}
  ~FilePeer() override { ::close(fd_); }

  DWORD Write(const uint8_t* data, DWORD size, DWORD* taken) override {
    *taken = 0;
    while (*taken < size) {
      ssize_t n = ::write(fd_, data + *taken, size - *taken);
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
  DWORD SetMode(ModeKind, uint8_t) override { return ERROR_SUCCESS; }
  DWORD SetAddress(uint8_t) override { return ERROR_SUCCESS; }
  DWORD Ping() override { return ERROR_SUCCESS; }
  uint16_t Capabilities() override { return 0; }
  Modes DefaultModes() override { return {}; }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<Peer> MakeFilePeer(int fd) { return std::make_unique<FilePeer>(fd); }

}  // namespace plat::parport
