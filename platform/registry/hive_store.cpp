// Hive files, their locks and the process's parsed copies.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>

#include <nt/registry.h>
#include <plat/root.h>
#include <plat/text.h>

#include "../kernel/change_count.h"
#include "../kernel/file_util.h"
#include "hive.h"

namespace plat::reg {
namespace {

constexpr size_t kHeaderSize = 24;  // magic, generation, next id

// File names of user hives: the upper-cased name, with every byte outside
// [A-Z0-9._-] written as %XX, so any user name makes one safe file name.
std::string EscapeUser(std::u16string_view user) {
  std::string u = ToUtf8(UpperCase(user)), out;
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : u) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || (c == '.' && !out.empty())) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool UnescapeUser(std::string_view s, std::u16string* user) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return false;
    auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += char(hi * 16 + lo);
    i += 2;
  }
  *user = ToUtf16(out);
  return !user->empty();
}

sec::Security DefaultRootSecurity(const HiveName& name) {
  sec::Security s;
  s.hasDacl = true;
  if (name.user.empty()) {
    s.owner = sec::Administrators();
    s.dacl = {{KEY_ALL_ACCESS, sec::Administrators()}, {KEY_ALL_ACCESS, sec::System()}, {KEY_READ, sec::Everyone()}};
  } else {
    s.owner = sec::AccountSid(name.user);
    s.dacl = {{KEY_ALL_ACCESS, s.owner}, {KEY_ALL_ACCESS, sec::Administrators()}, {KEY_ALL_ACCESS, sec::System()}};
  }
  return s;
}

// A REG_SZ value's bytes: UTF-16LE with the terminator.
Value TextValue(std::u16string name, std::u16string_view text) {
  Value v{std::move(name), REG_SZ, {}};
  for (char16_t c : text) {
    v.data.push_back(uint8_t(c));
    v.data.push_back(uint8_t(c >> 8));
  }
  v.data.insert(v.data.end(), {0, 0});
  return v;
}

std::unique_ptr<Hive> EmptyHive(const HiveName& name) {
  auto h = std::make_unique<Hive>();
  h->root = std::make_unique<Key>();
  h->root->id = kRootId;
  h->root->security = DefaultRootSecurity(name);
  h->byId[kRootId] = h->root.get();
  // A new machine has the system's own key for INI files kept in the
  // registry, under which programs register theirs.
  if (name.stem == MachineHive().stem) {
    Key* k = h->root.get();
    for (const char16_t* n : {u"SOFTWARE", u"Windows NT", u"CurrentVersion", u"IniFileMapping"})
      k = h->AddChild(k, n, h->root->security);
    // The shell's folders for all users, which installers read to place
    // their links.
    k = h->root->Child(u"SOFTWARE");
    for (const char16_t* n : {u"Windows", u"CurrentVersion", u"Explorer", u"Shell Folders"})
      k = h->AddChild(k, n, h->root->security);
    const std::u16string common = std::u16string(path::kWindowsDir) + u"\\Profiles\\All Users\\";
    k->values.push_back(TextValue(u"Common Desktop", common + u"Desktop"));
    k->values.push_back(TextValue(u"Common Programs", common + u"Start Menu\\Programs"));
  }
  return h;
}

FILETIME ToFileTime(const struct timespec& t) {
  // 100 ns units since 1601-01-01.
  uint64_t v = (uint64_t(t.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(t.tv_nsec) / 100;
  return FILETIME{uint32_t(v), uint32_t(v >> 32)};
}

// One hive's state in this process. Its mutex orders the process's own
// threads; the lock file orders processes, and holds the hive's change count.
struct Slot {
  std::mutex mu;
  uint64_t rootGeneration = 0;
  std::string file, lockFile;
  int lockFd = -1;
  file::ChangeCount changes;
  bool loaded = false;
  bool missing = false;  // no file yet: the hive is the empty default
  dev_t dev = 0;
  ino_t ino = 0;
  // The copy is the file as of this change count and status (current: both
  // still the same); `current` false makes the next call read the file.
  bool current = false;
  uint64_t seenChanges = 0;
  file::FileStamp stamp;
  std::unique_ptr<Hive> hive;

  ~Slot() {
    if (lockFd >= 0) ::close(lockFd);
  }
};

std::mutex gSlotsMu;
std::map<std::string, std::unique_ptr<Slot>>& Slots() {
  static std::map<std::string, std::unique_ptr<Slot>> slots;
  return slots;
}

// The slot for a hive, set up for the current root. Null without a root.
Slot* SlotFor(const HiveName& name) {
  uint64_t gen = root::Generation();
  std::lock_guard<std::mutex> lock(gSlotsMu);
  auto& s = Slots()[name.stem];
  if (!s) s = std::make_unique<Slot>();
  std::lock_guard<std::mutex> slotLock(s->mu);
  if (s->rootGeneration != gen) {
    s->changes.Unmap();
    if (s->lockFd >= 0) ::close(s->lockFd);
    s->lockFd = -1;
    s->loaded = false;
    s->current = false;
    s->hive.reset();
    s->rootGeneration = gen;
    std::string dir = root::Folder("registry");
    if (dir.empty()) {
      s->file.clear();
    } else {
      s->file = dir + "/" + name.stem + ".hive";
      s->lockFile = dir + "/" + name.stem + ".lock";
      auto slash = s->file.rfind('/');
      ::mkdir(s->file.substr(0, slash).c_str(), 0755);
    }
  }
  return s.get();
}

class FileLock {
 public:
  FileLock(int fd, int op) : fd_(fd) {
    while ((ok_ = ::flock(fd_, op) == 0) == false && errno == EINTR) {
    }
  }
  ~FileLock() {
    if (ok_) ::flock(fd_, LOCK_UN);
  }
  bool ok() const { return ok_; }

 private:
  int fd_;
  bool ok_ = false;
};

bool ReadAll(int fd, std::vector<uint8_t>* out) {
  out->clear();
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->insert(out->end(), buf, buf + n);
  }
}

bool WriteAll(int fd, const std::vector<uint8_t>& data) {
  size_t at = 0;
  while (at < data.size()) {
    ssize_t n = ::write(fd, data.data() + at, data.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

uint64_t HeaderGeneration(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[8 + i]) << (8 * i);
  return v;
}

// Under the file lock: the copy matches the file of the current change
// count and of s.stamp, whose status was read after `before`.
void Remember(Slot& s, const struct timespec& before) {
  s.seenChanges = s.changes.Load();
  s.current = s.changes.Mapped() && (s.missing || s.stamp.Settled(before));
}

// Without the lock: no writer of this system has replaced the file since
// the copy was taken (the count), and nothing else has touched it (its
// status). A writer that is part way through has not bumped the count nor
// renamed its file yet, so the copy is what the file held until it ends.
bool StillCurrent(const Slot& s) {
  if (!s.current || !s.loaded || s.changes.Load() != s.seenChanges) return false;
  struct stat st {};
  if (::stat(s.file.c_str(), &st) != 0) return errno == ENOENT && s.missing;
  return !s.missing && file::FileStamp::Of(st) == s.stamp;
}

// Brings the slot's copy up to date with the file. Runs under the file lock.
LONG Load(Slot& s, const HiveName& name) {
  s.current = false;
  const struct timespec before = file::FileStamp::Now();
  int fd = ::open(s.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return ERROR_REGISTRY_IO_FAILED;
    if (!s.loaded || !s.missing) {
      s.hive = EmptyHive(name);
      s.missing = true;
      s.loaded = true;
    }
    s.stamp = file::FileStamp{};
    Remember(s, before);
    return ERROR_SUCCESS;
  }
  struct stat st {};
  uint8_t header[kHeaderSize];
  bool same = false;
  if (::fstat(fd, &st) == 0 && s.loaded && !s.missing && st.st_dev == s.dev && st.st_ino == s.ino &&
      ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header))
    same = HeaderGeneration(header) == s.hive->generation;
  if (same) {
    ::close(fd);
    s.stamp = file::FileStamp::Of(st);
    Remember(s, before);
    return ERROR_SUCCESS;
  }
  std::vector<uint8_t> bytes;
  bool read = ReadAll(fd, &bytes);
  ::close(fd);
  s.loaded = false;
  if (!read) return ERROR_REGISTRY_IO_FAILED;
  auto h = std::make_unique<Hive>();
  if (!Parse(bytes.data(), bytes.size(), h.get())) return ERROR_REGISTRY_CORRUPT;
  h->lastWrite = ToFileTime(st.st_mtim);
  s.hive = std::move(h);
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.missing = false;
  s.loaded = true;
  s.stamp = file::FileStamp::Of(st);
  Remember(s, before);
  return ERROR_SUCCESS;
}

LONG Save(Slot& s) {
  s.hive->generation++;
  std::vector<uint8_t> bytes = Serialize(*s.hive);
  std::string tmp;
  int fd = file::CreateTempBeside(s.file, file::kNewFileMode, &tmp);
  struct stat st {};
  bool ok = fd >= 0 && WriteAll(fd, bytes) && ::fstat(fd, &st) == 0;
  if (fd >= 0) ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), s.file.c_str()) == 0;
  s.current = false;
  if (!ok) {
    if (fd >= 0) ::unlink(tmp.c_str());
    s.loaded = false;
    return ERROR_REGISTRY_IO_FAILED;
  }
  s.changes.Bump();
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.missing = false;
  s.hive->lastWrite = ToFileTime(st.st_mtim);
  // The rename changed the file's status time: take the status it has now.
  const struct timespec before = file::FileStamp::Now();
  struct stat now {};
  if (::stat(s.file.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
    s.stamp = file::FileStamp::Of(now);
    Remember(s, before);
  }
  return ERROR_SUCCESS;
}

template <typename F>
LONG WithHive(const HiveName& name, bool write, F&& f) {
  Slot* s = SlotFor(name);
  std::lock_guard<std::mutex> lock(s->mu);
  if (s->file.empty()) return ERROR_REGISTRY_IO_FAILED;
  if (!write && StillCurrent(*s)) return f(*s);
  if (s->lockFd < 0) {
    s->lockFd = file::OpenOwnFile(s->lockFile, O_RDWR | O_CREAT, file::kNewFileMode);
    if (s->lockFd < 0) return ERROR_REGISTRY_IO_FAILED;
    // Without the count every read takes the lock and checks the file.
    s->changes.Map(s->lockFd);
  }
  FileLock fl(s->lockFd, write ? LOCK_EX : LOCK_SH);
  if (!fl.ok()) return ERROR_REGISTRY_IO_FAILED;
  LONG e = Load(*s, name);
  if (e) return e;
  return f(*s);
}

}  // namespace

HiveName MachineHive() { return {"HKLM", {}}; }
HiveName ClassesHive() { return {"HKCR", {}}; }
HiveName UserHive(std::u16string_view user) { return {"users/" + EscapeUser(user), std::u16string(user)}; }

std::vector<std::u16string> UserHives() {
  std::vector<std::u16string> out;
  std::string dir = root::Folder("registry/users");
  if (dir.empty()) return out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n.size() <= 5 || n.compare(n.size() - 5, 5, ".hive") != 0) continue;
      std::u16string user;
      if (UnescapeUser(std::string_view(n).substr(0, n.size() - 5), &user)) out.push_back(user);
    }
    ::closedir(d);
  }
  return out;
}

bool HiveExists(const HiveName& name) {
  std::string dir = root::Folder("registry");
  struct stat st {};
  return !dir.empty() && ::stat((dir + "/" + name.stem + ".hive").c_str(), &st) == 0;
}

LONG ReadHive(const HiveName& name, const std::function<LONG(const Hive&)>& fn) {
  return WithHive(name, false, [&](Slot& s) { return fn(*s.hive); });
}

LONG WriteHive(const HiveName& name, const std::function<LONG(Hive&, bool& changed)>& fn) {
  return WithHive(name, true, [&](Slot& s) {
    bool changed = false;
    LONG e = fn(*s.hive, changed);
    if (changed) s.current = false;
    if (e) {
      if (changed) s.loaded = false;  // never keep a half-done change
      return e;
    }
    return changed ? Save(s) : LONG(ERROR_SUCCESS);
  });
}

}  // namespace plat::reg
