// A port whose printer is a Linux printer device (/dev/usb/lpN, /dev/lpN).
// The descriptor is non-blocking, so a printer that takes nothing leaves the
// waiting to the port's write time-out.
#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <vector>

#include "peers.h"

namespace plat::parport {
namespace {

// The printer class driver's device-ID request: the buffer receives the ID
// as the printer sent it, length bytes first.
constexpr size_t kIdMax = 1024;
constexpr unsigned long kGetDeviceId = _IOC(_IOC_READ, 'P', 1, kIdMax);

DWORD IoError(int err, DWORD fallback) {
  switch (err) {
    case ENODEV:
    case ENXIO: return ERROR_NOT_READY;
    case EIO: return fallback;
    case ENOSPC: return ERROR_DISK_FULL;
    default: return fallback;
  }
}

class DevicePeer : public HostPeer {
 public:
  using HostPeer::HostPeer;

  DWORD Write(const uint8_t* data, DWORD size, DWORD* taken) override {
    *taken = 0;
    while (*taken < size) {
      ssize_t n = ::write(fd(), data + *taken, size - *taken);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n < 0) return IoError(errno, ERROR_WRITE_FAULT);
      if (n == 0) break;
      *taken += DWORD(n);
    }
    return ERROR_SUCCESS;
  }
  DWORD Read(uint8_t* buffer, DWORD size, DWORD* got) override {
    *got = 0;
    if (size == 0) return ERROR_SUCCESS;
    for (;;) {
      ssize_t n = ::read(fd(), buffer, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ERROR_SUCCESS;
      if (n < 0) return IoError(errno, ERROR_READ_FAULT);
      *got = DWORD(n);
      return ERROR_SUCCESS;
    }
  }
  DWORD DeviceId(std::string* raw) override {
    std::vector<uint8_t> buf(kIdMax, 0);
    if (::ioctl(fd(), kGetDeviceId, buf.data()) != 0)
      return errno == ENOTTY || errno == EINVAL ? ERROR_NOT_SUPPORTED : IoError(errno, ERROR_GEN_FAILURE);
    size_t len = (size_t(buf[0]) << 8) | buf[1];
    if (len < 2) len = 2;
    if (len > kIdMax) len = kIdMax;
    raw->assign(reinterpret_cast<const char*>(buf.data()), len);
    return ERROR_SUCCESS;
  }
};

}  // namespace

std::unique_ptr<Peer> MakeDevicePeer(int fd) { return std::make_unique<DevicePeer>(fd); }

}  // namespace plat::parport
