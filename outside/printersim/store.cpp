// The files of the simulated printer's store.
#include <printersim/store.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <plat/root.h>

namespace printersim {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Append(const std::string& path, const void* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
  return done == size;
}

// Replaces the file through a temporary one, so a reader never sees half.
bool Replace(const std::string& path, std::string_view text) {
  const std::string tmp = path + ".tmp";
  ::unlink(tmp.c_str());
  if (!Append(tmp, text.data(), text.size())) return false;
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

Store::Store(std::string_view port) : folder_(plat::root::Folder("ports") + "/" + std::string(port) + ".sim") {
  ::mkdir(folder_.c_str(), 0755);
}

Store::Lock::Lock(const Store& store) : fd_(::open(store.Path("lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
  if (fd_ >= 0)
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

Store::Lock::~Lock() {
  if (fd_ >= 0) ::close(fd_);
}

Settings Store::LoadSettings() const { return ParseSettings(ReadAll(Path("settings"))); }

bool Store::SaveSettings(const Settings& s) const { return Replace(Path("settings"), FormatSettings(s)); }

uint64_t Store::ReceivedSize() const {
  struct stat st {};
  return ::stat(Path("received.bin").c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

std::string Store::Received() const { return ReadAll(Path("received.bin")); }

bool Store::AppendReceived(const uint8_t* data, size_t size) const { return Append(Path("received.bin"), data, size); }

std::vector<std::string> Store::Events() const {
  std::vector<std::string> out;
  std::istringstream in(ReadAll(Path("events.log")));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool Store::AppendEvent(std::string_view line) const {
  std::string l(line);
  l += '\n';
  return Append(Path("events.log"), l.data(), l.size());
}

bool Store::QueueToHost(std::string_view bytes) const { return Append(Path("tohost.bin"), bytes.data(), bytes.size()); }

std::string Store::TakeToHost(size_t max) const {
  std::string all = ReadAll(Path("tohost.bin"));
  if (all.empty()) return all;
  std::string taken = all.substr(0, max);
  if (!Replace(Path("tohost.bin"), std::string_view(all).substr(taken.size()))) return {};
  return taken;
}

bool Store::Reset() const {
  for (const char* name : {"received.bin", "events.log", "tohost.bin", "mlc.state", "socket-2.bin", "pml.state"})
    ::unlink(Path(name).c_str());
  return SaveSettings(Settings{});
}

}  // namespace printersim
