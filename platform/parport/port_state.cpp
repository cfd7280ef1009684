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
#include <map>
#include <mutex>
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
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd >= 0) ::close(fd);
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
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

// A process keeps each port's lock and record files open: every write reads
// the shared time-outs, and making the folder and opening two files for it
// cost more than the write. The descriptors are the process's own (a forked
// child opens its own, since a shared open file would share the lock), are
// dropped when the root changes, and a thread mutex stands beside the flock,
// which threads sharing one open file would not feel.
struct PortFiles {
  std::mutex mu;
  Fd lock, state;
  pid_t pid = 0;
  uint64_t generation = 0;
};

std::mutex gFilesMu;
std::map<std::u16string, std::unique_ptr<PortFiles>, std::less<>> gFiles;

PortFiles& FilesOf(std::u16string_view port) {
  std::lock_guard<std::mutex> guard(gFilesMu);
  auto it = gFiles.find(port);
  if (it == gFiles.end()) it = gFiles.emplace(std::u16string(port), std::make_unique<PortFiles>()).first;
  return *it->second;
}

// Opens the files again when this process or the root is not the one they
// were opened for; called with the entry's mutex held.
DWORD Open(std::u16string_view port, PortFiles& f) {
  const pid_t pid = ::getpid();
  const uint64_t generation = root::Generation();
  if (f.lock.fd >= 0 && f.state.fd >= 0 && f.pid == pid && f.generation == generation) return ERROR_SUCCESS;
  f.lock = Fd{};
  f.state = Fd{};
  const std::string base = Base(port);
  f.lock.fd = file::OpenOwnFile(base + ".lock", O_RDWR | O_CREAT, file::kNewFileMode);
  if (f.lock.fd < 0) return HostError(errno);
  f.state.fd = file::OpenOwnFile(base + ".state", O_RDWR | O_CREAT, file::kNewFileMode);
  if (f.state.fd < 0) {
    const int err = errno;
    f.lock = Fd{};
    return HostError(err);
  }
  f.pid = pid;
  f.generation = generation;
  return ERROR_SUCCESS;
}

}  // namespace

bool ProcessAlive(uint32_t pid) { return pid != 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

DWORD WithState(std::u16string_view port, const std::function<bool(PortState&)>& fn) {
  if (!root::Valid()) return ERROR_PATH_NOT_FOUND;
  PortFiles& f = FilesOf(port);
  std::lock_guard<std::mutex> thread(f.mu);
  if (DWORD e = Open(port, f)) return e;
  if (Lock(f.lock.fd, LOCK_EX) != 0) return HostError(errno);
  struct Unlock {
    int fd;
    ~Unlock() { Lock(fd, LOCK_UN); }
  } unlock{f.lock.fd};
  PortState s{};
  ssize_t n = ::pread(f.state.fd, &s, sizeof s, 0);
  if (n != ssize_t(sizeof s) || s.magic != kMagic) {
    s = PortState{};
    s.magic = kMagic;
  }
  if (s.published > kMaxPublished) s.published = 0;
  if (fn(s)) {
    if (::pwrite(f.state.fd, &s, sizeof s, 0) != ssize_t(sizeof s)) return HostError(errno ? errno : ENOSPC);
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
