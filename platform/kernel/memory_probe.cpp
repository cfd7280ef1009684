// Pointer probes that let the kernel touch one byte of every page of the
// range: a page the process cannot read (write) makes the call fail with
// EFAULT instead of faulting, and protection is uniform within a page, so one
// byte stands for the page. Nothing of the range is changed, and no map of
// the process is read, so a probe costs a system call per page (a few for a
// read probe). A block of the process heap or of the local and global heap
// (a driver's device context, read on every drawing call) is answered from
// that heap's own table; memory that stays mapped read-write while the
// process runs (the main thread's stack above the probe's own frame, the
// data break area, where the C heap keeps its small blocks) is answered
// from its bounds.
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <nt/memory.h>

#include "heap_probe.h"

namespace {

uintptr_t PageSize() {
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  return page;
}

// The first byte of each page of [start, last] in turn, beginning at start.
struct Pages {
  uintptr_t at;
  uintptr_t last;
  bool Next() {
    uintptr_t next = (at | (PageSize() - 1)) + 1;
    if (next == 0 || next > last) return false;
    at = next;
    return true;
  }
};

// A futex word in the page of `a`: the futex calls want one aligned.
uint32_t* Word(uintptr_t a) { return reinterpret_cast<uint32_t*>(a & ~uintptr_t(3)); }

// FUTEX_WAIT reads the word before it would sleep; a zero relative timeout
// keeps it from sleeping when the word happens to match.
bool FutexReadable(uintptr_t a) {
  const timespec now{0, 0};
  long r = syscall(SYS_futex, Word(a), FUTEX_WAIT | FUTEX_PRIVATE_FLAG, 0u, &now, nullptr, 0);
  return r == 0 || errno != EFAULT;
}

// The process's own id, asked for once (a fork's child asks again): a probe
// is a system call, not two.
std::atomic<pid_t> ownPid{0};
pid_t OwnPid() {
  pid_t pid = ownPid.load(std::memory_order_relaxed);
  if (pid == 0) {
    static const int registered = pthread_atfork(nullptr, nullptr, [] { ownPid.store(0, std::memory_order_relaxed); });
    (void)registered;
    pid = getpid();
    ownPid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// Reading copies into a scratch buffer through process_vm_readv, many pages
// per call. Where that call is refused (a sandbox filter), the futex read
// stands in, one page per call.
std::atomic<bool> vmReadRefused{false};

bool Readable(uintptr_t start, uintptr_t last) {
  constexpr size_t kBatch = 256;
  Pages pages{start, last};
  bool more = true;
  while (more && !vmReadRefused.load(std::memory_order_relaxed)) {
    char scratch[kBatch];
    iovec remote[kBatch];
    size_t n = 0;
    do {
      remote[n++] = iovec{reinterpret_cast<void*>(pages.at), 1};
      more = pages.Next();
    } while (more && n < kBatch);
    iovec local{scratch, n};
    ssize_t got = process_vm_readv(OwnPid(), &local, 1, remote, n, 0);
    if (got == ssize_t(n)) continue;
    if (got >= 0 || errno == EFAULT) return false;
    if (errno != ENOSYS && errno != EPERM) return false;
    vmReadRefused.store(true, std::memory_order_relaxed);
    pages = Pages{start, last};
    more = true;
  }
  if (!more) return true;
  do {
    if (!FutexReadable(pages.at)) return false;
  } while (pages.Next());
  return true;
}

// FUTEX_WAKE_OP adds zero to the word atomically, a write that leaves the
// page as it was even with other threads writing to it, and wakes nobody.
// A page that is not writable fails the call with EFAULT.
bool Writable(uintptr_t start, uintptr_t last) {
  uint32_t own = 0;
  const uint32_t addZero = uint32_t(FUTEX_OP(FUTEX_OP_ADD, 0, FUTEX_OP_CMP_EQ, 0));
  Pages pages{start, last};
  do {
    long r = syscall(SYS_futex, &own, FUTEX_WAKE_OP | FUTEX_PRIVATE_FLAG, 0, uintptr_t(0),
                     Word(pages.at), addZero);
    if (r < 0) return false;
  } while (pages.Next());
  return true;
}

// [start, last] of a range of bytes > 0, or false when it wraps.
bool Span(const void* p, UINT_PTR bytes, uintptr_t* start, uintptr_t* last) {
  *start = reinterpret_cast<uintptr_t>(p);
  *last = *start + (bytes - 1);
  return *last >= *start;
}

}  // namespace

namespace {

struct Bounds {
  uintptr_t low = 0, high = 0;  // [low, high); empty when unknown
  bool Hold(uintptr_t start, uintptr_t last) const { return low <= start && last < high; }
};

// Where the data break area starts, from the kernel's status of the process
// (it never moves); 0 when that cannot be read.
uintptr_t ReadBreakStart() {
  const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[2048];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = 0;
  // The command name may hold anything up to its last ')'; a space follows
  // it, then field 3. The start of the break area is field 47.
  const char* at = std::strrchr(text, ')');
  for (int field = 2; at && field < 47; ++field) at = std::strchr(at + 1, ' ');
  return at ? uintptr_t(std::strtoull(at + 1, nullptr, 10)) : 0;
}

// What the probes know of the process's own memory, learnt when the library
// is loaded: learning it later could itself map memory, changing the answer
// of a probe of a range that was unmapped just before.
struct OwnMemory {
  uintptr_t breakStart = 0;
  bool haveMainThread = false;
  pthread_t mainThread{};
  Bounds mainStack;

  OwnMemory() {
    breakStart = ReadBreakStart();
    // Only the main thread's stack: it lives as long as the process. The
    // library is normally loaded by the main thread; otherwise none.
    if (pid_t(syscall(SYS_gettid)) != getpid()) return;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* base = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &base, &size) == 0) {
      mainStack.low = reinterpret_cast<uintptr_t>(base);
      mainStack.high = mainStack.low + size;
      mainThread = pthread_self();
      haveMainThread = true;
    }
    pthread_attr_destroy(&attr);
  }
};
const OwnMemory own;

// Everything between a frame of the running main thread and the top of its
// stack is mapped: the frame must lie on the stack (not on a signal stack
// elsewhere).
__attribute__((noinline)) bool OnMainStack(uintptr_t start, uintptr_t last) {
  if (!own.haveMainThread || !pthread_equal(pthread_self(), own.mainThread)) return false;
  const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (!own.mainStack.Hold(frame, frame)) return false;
  return Bounds{frame, own.mainStack.high}.Hold(start, last);
}

// The break area from its start to the current break is mapped read-write;
// the C library keeps the current break without asking the kernel.
bool InBreakArea(uintptr_t start, uintptr_t last) {
  if (own.breakStart == 0) return false;
  const uintptr_t high = reinterpret_cast<uintptr_t>(sbrk(0));
  return high != uintptr_t(-1) && Bounds{own.breakStart, high}.Hold(start, last);
}

bool KnownBlock(const void* p, UINT_PTR bytes) {
  if (plat::memory::ProcessHeapHolds(p, bytes) || plat::memory::GlobalHeapHolds(p, bytes)) return true;
  uintptr_t start, last;
  return Span(p, bytes, &start, &last) && (OnMainStack(start, last) || InBreakArea(start, last));
}

}  // namespace

BOOL WINAPI IsBadReadPtr(LPCVOID p, UINT_PTR bytes) {
  if (bytes == 0 || KnownBlock(p, bytes)) return FALSE;
  uintptr_t start, last;
  return !Span(p, bytes, &start, &last) || !Readable(start, last);
}

BOOL WINAPI IsBadWritePtr(LPVOID p, UINT_PTR bytes) {
  if (bytes == 0 || KnownBlock(p, bytes)) return FALSE;
  uintptr_t start, last;
  return !Span(p, bytes, &start, &last) || !Writable(start, last);
}
