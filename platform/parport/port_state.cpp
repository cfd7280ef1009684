// The record, lock and hold files of a port's open device.
#include "port_state.h"

#include "../kernel/file_util.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include <plat/root.h>
#include <plat/text.h>

namespace plat::parport {
namespace {

constexpr uint32_t kMagic = 0x54524F50;  // "PORT"

std::string Base(std::u16string_view port) { return root::Folder("objects/ports") + "/" + ToUtf8(port); }

DWORD HostError(int err) {
  switch (err) {
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOSPC: return ERROR_DISK_FULL;
    default: return ERROR_GEN_FAILURE;
  }
}

// Closes a descriptor at scope end.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

int Lock(int fd, int op) {
  int r;
  while ((r = ::flock(fd, op)) != 0 && errno == EINTR) {
  }
  return r;
}

}  // namespace

bool ProcessAlive(uint32_t pid) { return pid != 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

DWORD WithState(std::u16string_view port, const std::function<bool(PortState&)>& fn) {
  if (!root::Valid()) return ERROR_PATH_NOT_FOUND;
  const std::string base = Base(port);
  Fd lock{file::OpenOwnFile(base + ".lock", O_RDWR | O_CREAT, file::kNewFileMode)};
  if (lock.fd < 0 || Lock(lock.fd, LOCK_EX) != 0) return HostError(errno);
  Fd state{file::OpenOwnFile(base + ".state", O_RDWR | O_CREAT, file::kNewFileMode)};
  if (state.fd < 0) return HostError(errno);
  PortState s{};
  ssize_t n = ::pread(state.fd, &s, sizeof s, 0);
  if (n != ssize_t(sizeof s) || s.magic != kMagic) {
    s = PortState{};
    s.magic = kMagic;
  }
  if (s.published > kMaxPublished) s.published = 0;
  if (fn(s)) {
    if (::pwrite(state.fd, &s, sizeof s, 0) != ssize_t(sizeof s)) return HostError(errno ? errno : ENOSPC);
  }
  return ERROR_SUCCESS;
}

std::vector<std::u16string> PortsWithState() {
  std::vector<std::u16string> out;
  if (!root::Valid()) return out;
  DIR* d = ::opendir(root::Folder("objects/ports").c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    const std::string ext = ".state";
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
      out.push_back(ToUtf16(name.substr(0, name.size() - ext.size())));
  }
  ::closedir(d);
  return out;
}

Hold::~Hold() { ::close(fd_); }

DWORD Hold::Take(std::u16string_view port, std::unique_ptr<Hold>* out, bool* fresh) {
  int fd = file::OpenOwnFile(Base(port) + ".hold", O_RDWR | O_CREAT, file::kNewFileMode);
  if (fd < 0) return HostError(errno);
  auto hold = std::unique_ptr<Hold>(new Hold(fd));
  if (Lock(fd, LOCK_EX | LOCK_NB) == 0) {
    *fresh = true;
  } else if (errno == EWOULDBLOCK) {
    *fresh = false;
  } else {
    return HostError(errno);
  }
  if (Lock(fd, LOCK_SH) != 0) return HostError(errno);
  *out = std::move(hold);
  return ERROR_SUCCESS;
}

}  // namespace plat::parport
