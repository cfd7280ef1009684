// The shared window table. Slots are taken round-robin and each use gives
// the slot a new generation, so a freed handle comes back only after the
// whole table and 32767 generations have gone round. A table made afresh
// (after every process of the root ended) starts its generations from the
// time of day, so handles left in INI files rarely name a new window.
#include "table.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <nt/sync.h>
#include <plat/root.h>
#include <plat/text.h>

namespace plat::user {
namespace {

constexpr uint32_t kSlots = 2048;
constexpr uint32_t kMessages = 512;
constexpr uint32_t kMessageName = 128;
constexpr uint32_t kIdle = 256;
constexpr uint32_t kMagic = 0x57555442;  // "BTUW"
constexpr uint32_t kFirstMessage = 0xC000;

struct Slot {
  uint32_t used;
  uint16_t generation;
  uint16_t visible;
  int32_t pid;
  uint32_t tid;
  uint64_t start;
  uint32_t parent;
  uint32_t style;
  char16_t className[kMaxClassName + 1];
  char16_t title[kMaxTitle + 1];
};

struct IdleRecord {
  int32_t pid;
  uint32_t pad;
  uint64_t start;
};

struct Shared {
  uint32_t magic;
  uint32_t nextSlot;
  uint32_t messageCount;
  uint16_t seed;  // the generation that a never-used slot counts as
  uint16_t pad;
  char16_t messages[kMessages][kMessageName];
  IdleRecord idle[kIdle];
  Slot slots[kSlots];
};

class Table {
 public:
  // Null when the root has no room for the table.
  static Table* Get() {
    static std::mutex mu;
    // Tables stay mapped for the process's life: handles of an earlier root may still be in use.
    static auto* all = new std::vector<std::unique_ptr<Table>>();
    std::lock_guard<std::mutex> lock(mu);
    if (all->empty() || all->back()->generation_ != root::Generation()) {
      std::unique_ptr<Table> t(new Table());
      if (!t->shared_) return nullptr;
      all->push_back(std::move(t));
    }
    return all->back().get();
  }

  class Lock {
   public:
    explicit Lock(Table* t) : t_(t) { WaitForSingleObject(t_->mutex_, INFINITE); }
    ~Lock() { ReleaseMutex(t_->mutex_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    Table* t_;
  };

  Shared* shared() const { return shared_; }

 private:
  Table() : generation_(root::Generation()) {
    mutex_ = CreateMutexW(nullptr, FALSE, u"Brevant.WindowTable.Lock");
    if (!mutex_) return;
    section_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(sizeof(Shared)),
                                  u"Brevant.WindowTable");
    if (!section_) return;
    void* view = MapViewOfFile(section_, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view) return;
    Lock lock(this);
    shared_ = static_cast<Shared*>(view);
    if (shared_->magic != kMagic) {
      timespec ts{};
      ::clock_gettime(CLOCK_REALTIME, &ts);
      shared_->seed = uint16_t(ts.tv_sec & 0x7FFF);
      shared_->magic = kMagic;
    }
  }

  uint64_t generation_;
  HANDLE mutex_ = nullptr;
  HANDLE section_ = nullptr;
  Shared* shared_ = nullptr;
};

uint32_t HandleOf(uint32_t slot, uint16_t generation) { return (uint32_t(generation) << 16) | slot; }

bool Alive(const Slot& s) {
  if (!s.used) return false;
  if (s.pid == ::getpid() && s.start == SelfStart()) return true;
  return ProcessStart(s.pid) == s.start;
}

// The live slot of a handle, or null.
Slot* Find(Shared* sh, uint32_t handle) {
  uint32_t index = handle & 0xFFFF;
  uint16_t generation = uint16_t(handle >> 16);
  if (index >= kSlots || generation == 0) return nullptr;
  Slot& s = sh->slots[index];
  if (s.generation != generation || !Alive(s)) return nullptr;
  return &s;
}

void Copy(char16_t* out, size_t room, std::u16string_view in) {
  size_t n = std::min(in.size(), room - 1);
  std::memcpy(out, in.data(), n * sizeof(char16_t));
  out[n] = 0;
}

WindowInfo InfoOf(const Slot& s, uint32_t index) {
  WindowInfo w;
  w.handle = HandleOf(index, s.generation);
  w.pid = s.pid;
  w.tid = s.tid;
  w.parent = s.parent;
  w.style = s.style;
  w.visible = s.visible != 0;
  w.className = s.className;
  w.title = s.title;
  return w;
}

}  // namespace

namespace {

// The start time as /proc tells it, 0 when the process does not run.
uint64_t ReadProcessStart(pid_t pid) {
  if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  FILE* f = std::fopen(path, "re");
  if (!f) return 0;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // Fields after the command name, which may hold blanks and parentheses.
  const char* p = std::strrchr(buf, ')');
  if (!p) return 0;
  char state = 0;
  unsigned long long start = 0;
  // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
  // utime stime cutime cstime priority nice threads itrealvalue starttime
  if (std::sscanf(p + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &state,
                  &start) != 2)
    return 0;
  if (state == 'Z' || state == 'X') return 0;
  return start + 1;  // never 0 for a live process
}

bool Ended(int pidfd) {
  pollfd p{pidfd, POLLIN, 0};
  return ::poll(&p, 1, 0) != 0;
}

// Processes whose windows this process looks at, each with a descriptor of
// the process itself: while it does not report the end, the process is the
// one whose start time was read, so a message to its window reads no /proc.
class KnownProcesses {
 public:
  uint64_t Start(pid_t pid) {
    if (pid <= 0) return 0;
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto it = known_.begin(); it != known_.end(); ++it) {
        if (it->pid != pid) continue;
        if (!Ended(it->fd)) return it->start;
        ::close(it->fd);
        known_.erase(it);
        break;  // the id may be a new process's by now
      }
    }
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    const uint64_t start = ReadProcessStart(pid);
    if (fd < 0) return start;
    // Still running after the read: the start read was this process's.
    if (!start || Ended(fd)) {
      ::close(fd);
      return start;
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (known_.size() >= kMostKnown) {
      ::close(known_.front().fd);
      known_.erase(known_.begin());
    }
    known_.push_back(Known{pid, fd, start});
    return start;
  }

 private:
  static constexpr size_t kMostKnown = 32;
  struct Known {
    pid_t pid;
    int fd;
    uint64_t start;
  };
  std::mutex mu_;
  std::vector<Known> known_;
};

}  // namespace

uint64_t ProcessStart(pid_t pid) {
  // Kept for the process's life: its descriptors close with the process.
  static auto* known = new KnownProcesses();
  return known->Start(pid);
}

uint64_t SelfStart() {
  static const uint64_t start = ReadProcessStart(::getpid());
  return start;
}

namespace table {

uint32_t Add(const WindowInfo& info) {
  Table* t = Table::Get();
  if (!t) return 0;
  Table::Lock lock(t);
  Shared* sh = t->shared();
  for (uint32_t tries = 0; tries < kSlots; ++tries) {
    uint32_t index = sh->nextSlot % kSlots;
    sh->nextSlot = (index + 1) % kSlots;
    Slot& s = sh->slots[index];
    if (Alive(s)) continue;
    uint16_t g = uint16_t(((s.generation ? s.generation : sh->seed) + 1) & 0x7FFF);
    s = Slot{};
    s.generation = g ? g : 1;
    s.used = 1;
    s.pid = int32_t(::getpid());
    s.start = SelfStart();
    s.tid = info.tid;
    s.parent = info.parent;
    s.style = info.style;
    s.visible = info.visible;
    Copy(s.className, std::size(s.className), info.className);
    Copy(s.title, std::size(s.title), info.title);
    return HandleOf(index, s.generation);
  }
  return 0;
}

void Remove(uint32_t handle) {
  Table* t = Table::Get();
  if (!t) return;
  Table::Lock lock(t);
  if (Slot* s = Find(t->shared(), handle)) s->used = 0;
}

bool Get(uint32_t handle, WindowInfo* info) {
  Table* t = Table::Get();
  if (!t) return false;
  Table::Lock lock(t);
  Slot* s = Find(t->shared(), handle);
  if (!s) return false;
  if (info) *info = InfoOf(*s, handle & 0xFFFF);
  return true;
}

bool SetTitle(uint32_t handle, std::u16string_view title) {
  Table* t = Table::Get();
  if (!t) return false;
  Table::Lock lock(t);
  Slot* s = Find(t->shared(), handle);
  if (!s) return false;
  Copy(s->title, std::size(s->title), title);
  return true;
}

bool SetVisible(uint32_t handle, bool visible, bool* was) {
  Table* t = Table::Get();
  if (!t) return false;
  Table::Lock lock(t);
  Slot* s = Find(t->shared(), handle);
  if (!s) return false;
  *was = s->visible != 0;
  s->visible = visible;
  return true;
}

bool SetParent(uint32_t handle, uint32_t parent) {
  Table* t = Table::Get();
  if (!t) return false;
  Table::Lock lock(t);
  Slot* s = Find(t->shared(), handle);
  if (!s) return false;
  s->parent = parent;
  return true;
}

std::vector<WindowInfo> List(bool topLevelOnly) {
  std::vector<WindowInfo> out;
  Table* t = Table::Get();
  if (!t) return out;
  Table::Lock lock(t);
  Shared* sh = t->shared();
  for (uint32_t i = 0; i < kSlots; ++i) {
    const Slot& s = sh->slots[i];
    if (!Alive(s) || (topLevelOnly && s.parent)) continue;
    out.push_back(InfoOf(s, i));
  }
  return out;
}

void RemoveThread(uint32_t tid) {
  Table* t = Table::Get();
  if (!t) return;
  Table::Lock lock(t);
  const int32_t pid = int32_t(::getpid());
  for (auto& s : t->shared()->slots)
    if (s.used && s.pid == pid && s.tid == tid && s.start == SelfStart()) s.used = 0;
}

uint32_t RegisterMessage(std::u16string_view name) {
  if (name.empty() || name.size() >= kMessageName) return 0;
  Table* t = Table::Get();
  if (!t) return 0;
  Table::Lock lock(t);
  Shared* sh = t->shared();
  for (uint32_t i = 0; i < sh->messageCount && i < kMessages; ++i)
    if (EqualNoCase(sh->messages[i], name)) return kFirstMessage + i;
  if (sh->messageCount >= kMessages) return 0;
  Copy(sh->messages[sh->messageCount], kMessageName, name);
  return kFirstMessage + sh->messageCount++;
}

void MarkIdle() {
  Table* t = Table::Get();
  if (!t) return;
  Table::Lock lock(t);
  const pid_t self = ::getpid();
  IdleRecord* free = nullptr;
  for (auto& r : t->shared()->idle) {
    if (r.pid == self && r.start == SelfStart()) return;
    if (!free && (r.pid == 0 || ProcessStart(r.pid) != r.start)) free = &r;
  }
  if (free) *free = IdleRecord{int32_t(self), 0, SelfStart()};
}

int IdleState(pid_t pid) {
  uint64_t start = ProcessStart(pid);
  if (!start) return -1;
  Table* t = Table::Get();
  if (!t) return -1;
  Table::Lock lock(t);
  for (const auto& r : t->shared()->idle)
    if (r.pid == pid && r.start == start) return 1;
  return 0;
}

}  // namespace table
}  // namespace plat::user
