#include "change_count.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace plat::file {

ChangeCount::~ChangeCount() { Unmap(); }

bool ChangeCount::Map(int fd) {
  Unmap();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  // Two processes may grow it at once: both grow it to the same size, and
  // growing to a size the file already has changes nothing.
  if (st.st_size < off_t(sizeof(uint64_t)) && ::ftruncate(fd, sizeof(uint64_t)) != 0) return false;
  void* p = ::mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  word_ = static_cast<uint64_t*>(p);
  return true;
}

uint64_t ChangeCount::Load() const {
  return word_ ? std::atomic_ref<uint64_t>(*word_).load(std::memory_order_acquire) : 0;
}

void ChangeCount::Bump() {
  if (word_) std::atomic_ref<uint64_t>(*word_).fetch_add(1, std::memory_order_acq_rel);
}

void ChangeCount::Unmap() {
  if (word_) ::munmap(word_, sizeof(uint64_t));
  word_ = nullptr;
}

namespace {
bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}
bool Same(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
}  // namespace

FileStamp FileStamp::Of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

// File times come from the coarse clock (the tick of the last timer
// interrupt); its reading costs no system call.
struct timespec FileStamp::Now() {
  struct timespec t {};
  clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return t;
}

bool FileStamp::Settled(const struct timespec& before) const {
  return Before(mtime, before) && Before(ctime, before);
}

bool FileStamp::operator==(const FileStamp& o) const {
  return dev == o.dev && ino == o.ino && size == o.size && Same(mtime, o.mtime) && Same(ctime, o.ctime);
}

}  // namespace plat::file
