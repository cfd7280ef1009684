// A count of the changes to one file of the machine, kept in the first
// bytes of the file's lock file and mapped into every process that uses it.
// A writer bumps it under its exclusive lock once the new file is in place,
// so a reader that finds the count it saw when it parsed the file knows no
// writer of this system has replaced the file since, without a system call.
// Edits from outside (a test, an editor) do not bump it: a reader still
// checks the file's status (FileStamp) for those.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>

namespace plat::file {

class ChangeCount {
 public:
  ChangeCount() = default;
  ChangeCount(const ChangeCount&) = delete;
  ChangeCount& operator=(const ChangeCount&) = delete;
  ~ChangeCount();

  // Maps the count of the open lock file fd, growing the file to hold it.
  // False (and the count stays unusable) when that fails.
  bool Map(int fd);
  bool Mapped() const { return word_ != nullptr; }
  // 0 when not mapped; a mapped count starts at 0 and only grows.
  uint64_t Load() const;
  void Bump();
  void Unmap();

 private:
  uint64_t* word_ = nullptr;
};

// What a file's status says: an edit from outside changes at least one of
// these, unless it lands in the same tick of the file system's clock as the
// change the stamp shows. A stamp is only trusted once that tick is over
// (Settled), as the file system stamps every later change at a later tick.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  struct timespec mtime {}, ctime{};

  static FileStamp Of(const struct stat& st);
  // The file system's clock now, to take before reading the status.
  static struct timespec Now();
  // Changed before `before` (a Now() taken before the status was read).
  bool Settled(const struct timespec& before) const;
  bool operator==(const FileStamp& o) const;
};

}  // namespace plat::file
