// The files of the simulated printer's store.
#include <printersim/store.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include <plat/root.h>

namespace printersim {
namespace {

// A file that is absent reads as an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// write may take fewer bytes than asked or be interrupted by a signal, so it goes on from where it
// stopped. On false, a part may already be in the file.
bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  return done == size;
}

bool Append(const std::string& path, const void* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, data, size);
  ::close(fd);
  return written;
}

// Replaces the file through a temporary one, so a reader never sees half.
bool Replace(const std::string& path, std::string_view text) {
  // The name is fixed, so two writers must not replace the same file at once. A leftover from an
  // interrupted run is removed first because Append would add to it.
  const std::string tmp = path + ".tmp";
  ::unlink(tmp.c_str());
  if (!Append(tmp, text.data(), text.size())) return false;
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// A state file begins with two little-endian 64-bit numbers, the generation and the length of the
// text, and the text follows.
constexpr size_t kStateHeader = 16;

uint64_t Little64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void PutLittle64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// True only if all size bytes were there; on false, data may be partly filled. pread leaves the
// file position alone.
bool ReadAt(int fd, void* data, size_t size, off_t at) {
  auto* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, p + done, size - done, at + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// A file made anew after a reset must not repeat a generation some Store
// still holds, so a new file's count starts somewhere unforeseeable.
uint64_t FirstGeneration() {
  const uint64_t t = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  return (t * 0x9E3779B97F4A7C15ull) ^ (uint64_t(::getpid()) << 32);
}

}  // namespace

// A new entry has generation 0 and no text, so even a chance match with a file's header could only
// stand for an empty text.
Store::CachedState& Store::Cached(const char* name) const {
  for (CachedState& c : cache_)
    if (c.name == name) return c;
  cache_.push_back(CachedState{name, 0, {}});
  return cache_.back();
}

// Keeps one descriptor per name open between calls and fills st with the file's present state. The
// flags count only when the file is opened, so the users of one name must ask for compatible
// access. After a failed open, errno is still meaningful, and LoadSettings relies on it.
int Store::Held(const char* name, int flags, struct stat* st) const {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->name != name) continue;
    // A file removed or replaced by its name has no link left.
    if (::fstat(it->fd, st) == 0 && st->st_nlink > 0) return it->fd;
    ::close(it->fd);
    held_.erase(it);
    break;
  }
  const int fd = ::open(Path(name).c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0) {
    ::close(fd);
    return -1;
  }
  held_.push_back(HeldFile{name, fd});
  return fd;
}

// Returns false with an empty text if the file is absent or too short. Callers hold the lock,
// since header and body are read separately.
bool Store::LoadState(const char* name, std::string* text) const {
  text->clear();
  struct stat st {};
  const int fd = Held(name, O_RDWR, &st);
  uint8_t header[kStateHeader];
  if (fd < 0 || !ReadAt(fd, header, sizeof header, 0)) return false;
  const uint64_t generation = Little64(header), length = Little64(header + 8);
  CachedState& c = Cached(name);
  // The same generation and length mean that nobody has saved since, so a call that finds nothing
  // new costs one small read and no body.
  if (c.generation == generation && c.text.size() == length) {
    *text = c.text;
    return true;
  }
  std::string body(length, '\0');
  if (length > (uint64_t(1) << 30) || !ReadAt(fd, body.data(), body.size(), off_t(kStateHeader))) return false;
  c.generation = generation;
  c.text = body;
  *text = std::move(body);
  return true;
}

// Writes over the file in place and does not shorten it: saving 5 bytes over 20 leaves 15 old ones
// behind, which the length in the header keeps out of later loads. The raised generation tells
// other Stores that their cached text is out of date.
bool Store::SaveState(const char* name, std::string_view text) const {
  struct stat st {};
  const int fd = Held(name, O_RDWR | O_CREAT, &st);
  if (fd < 0) return false;
  uint8_t old[kStateHeader];
  const uint64_t generation = ReadAt(fd, old, sizeof old, 0) ? Little64(old) + 1 : FirstGeneration();
  std::string bytes(kStateHeader, '\0');
  PutLittle64(reinterpret_cast<uint8_t*>(bytes.data()), generation);
  PutLittle64(reinterpret_cast<uint8_t*>(bytes.data()) + 8, text.size());
  bytes.append(text);
  // One write, so that a process killed on its way leaves the old or the new state.
  for (;;) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != ssize_t(bytes.size())) return false;
    break;
  }
  CachedState& c = Cached(name);
  c.generation = generation;
  c.text = std::string(text);
  return true;
}

// The flock belongs to the open file, which the Store and its Locks share,
// so the threads of one process take turns on the mutex first.
struct Store::LockFile {
  // If the open fails, fd stays -1 and a Lock then holds the mutex alone.
  explicit LockFile(const std::string& path) : fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {}
  ~LockFile() {
    if (fd >= 0) ::close(fd);
  }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  const int fd;
  std::mutex local;
};

Store::Store(std::string_view port)
    : folder_(plat::root::Folder("ports") + "/" + std::string(port) + ".sim") {
  ::mkdir(folder_.c_str(), 0755);
  // The folder has to exist before this, as open creates the file but not its folder. Each Lock
  // shares ownership, so the descriptor stays open until the last Lock is gone.
  lock_ = std::make_shared<LockFile>(Path("lock"));
}

// The copy opens the lock file itself and starts without held files or caches. Its flock therefore
// competes with the original's, and one thread holding a Lock on each would wait for itself.
Store::Store(const Store& other) : folder_(other.folder_), lock_(std::make_shared<LockFile>(Path("lock"))) {}

Store::~Store() {
  for (const HeldFile& f : held_) ::close(f.fd);
}

Store::Lock::Lock(const Store& store) : file_(store.lock_) {
  // The mutex is not recursive, so a thread must not take a second Lock on the same Store.
  file_->local.lock();
  if (file_->fd >= 0)
    while (::flock(file_->fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

Store::Lock::~Lock() {
  // The flock goes first. If the mutex went first, the next thread could enter on the shared
  // descriptor and then lose its flock to this unlock.
  if (file_->fd >= 0) ::flock(file_->fd, LOCK_UN);
  file_->local.unlock();
}

Settings Store::LoadSettings() const {
  struct stat st {};
  int fd = Held("settings", O_RDONLY, &st);
  // A new printer's file is written at its first look, as a reset writes
  // it: an absent file would cost a path look-up at every message.
  if (fd < 0 && errno == ENOENT && SaveSettings(Settings{})) fd = Held("settings", O_RDONLY, &st);
  if (fd < 0) return ParseSettings("");
  const int64_t modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // Replace gives the file a new inode, so a saved change shows here; size and time catch a file
  // edited in place.
  if (settings_ && settings_->device == st.st_dev && settings_->inode == st.st_ino && settings_->size == st.st_size &&
      settings_->modified == modified)
    return settings_->settings;
  std::string text(size_t(st.st_size), '\0');
  // Settings that cannot be read in full count as empty text, which parses to the defaults.
  if (!ReadAt(fd, text.data(), text.size(), 0)) text.clear();
  settings_ = CachedSettings{st.st_dev, st.st_ino, st.st_size, modified, ParseSettings(text)};
  return settings_->settings;
}

bool Store::SaveSettings(const Settings& s) const { return Replace(Path("settings"), FormatSettings(s)); }

bool Store::AppendHeld(const char* name, const void* data, size_t size) const {
  struct stat st {};
  const int fd = Held(name, O_WRONLY | O_APPEND | O_CREAT, &st);
  return fd >= 0 && WriteAll(fd, data, size);
}

// Uses the access AppendHeld uses, because both share one held descriptor, but without O_CREAT, so
// asking for the size does not create the file.
uint64_t Store::ReceivedSize() const {
  struct stat st {};
  return Held("received.bin", O_WRONLY | O_APPEND, &st) >= 0 ? uint64_t(st.st_size) : 0;
}

std::string Store::Received() const { return ReadAll(Path("received.bin")); }

bool Store::AppendReceived(const uint8_t* data, size_t size) const { return AppendHeld("received.bin", data, size); }

std::vector<std::string> Store::Events() const {
  std::vector<std::string> out;
  std::istringstream in(ReadAll(Path("events.log")));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool Store::AppendEvent(std::string_view line) const {
  std::string l(line);
  l += '\n';
  return AppendHeld("events.log", l.data(), l.size());
}

bool Store::QueueToHost(std::string_view bytes) const {
  std::string queued;
  // The result is not needed: with no queue yet, queued stays empty and the new bytes start one.
  LoadState("tohost.bin", &queued);
  return SaveState("tohost.bin", queued.append(bytes));
}

std::string Store::TakeToHost(size_t max) const {
  std::string all;
  if (!LoadState("tohost.bin", &all) || all.empty()) return {};
  std::string taken = all.substr(0, max);
  // With "ABCDE" queued and max 3, "DE" is saved and "ABC" returned. If the save fails, nothing is
  // handed out, since the same bytes could otherwise be delivered twice.
  if (!SaveState("tohost.bin", std::string_view(all).substr(taken.size()))) return {};
  return taken;
}

bool Store::Reset() const {
  // A name that is absent already is no error. Other Stores still holding these files see a link
  // count of 0 in Held and open the names anew. The lock file stays, as a new one under its name
  // would not exclude the holders of the old.
  for (const char* name : {"received.bin", "events.log", "tohost.bin", "mlc.state", "socket-2.bin", "pml.state"})
    ::unlink(Path(name).c_str());
  cache_.clear();
  return SaveSettings(Settings{});
}

}  // namespace printersim
