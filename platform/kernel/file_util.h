// Helpers shared by the file calls (not part of any interface).
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include <nt/file.h>

namespace plat::file {

inline constexpr mode_t kNewFileMode = 0644;
inline constexpr mode_t kTempFileMode = 0600;
inline constexpr mode_t kNewDirMode = 0755;

// Files the system keeps in the machine root are never reached through a
// link planted at their names. OpenOwnFile opens, or creates, one that
// lives on (a lock, a counter, a log): a link at the name fails with
// ELOOP. CreateTempBeside makes a new file exclusively under a random name
// beside `target` ("<target>.<16 hex digits>.tmp", in *tmp), to be renamed
// over it. Both answer a descriptor (close-on-exec), or -1 with errno.
int OpenOwnFile(const std::string& host, int flags, mode_t mode);
int CreateTempBeside(const std::string& target, mode_t mode, std::string* tmp);

// The error code for a host errno.
DWORD ErrnoError(int err);
// The error for a host path that does not exist: ERROR_PATH_NOT_FOUND when
// its folder is missing too, else ERROR_FILE_NOT_FOUND.
DWORD MissingError(const std::string& host);
// The host path of a Windows name; ERROR_PATH_NOT_FOUND for null or empty.
DWORD HostPath(LPCWSTR name, std::string* host);

// The read-only attribute is the owner-write bit.
inline bool ReadOnly(mode_t mode) { return !(mode & S_IWUSR); }
DWORD Attributes(mode_t mode);

FILETIME ToFileTime(const struct timespec& t);
struct timespec FromFileTime(const FILETIME& t);

// What a host file's metadata says, with its creation time where the host
// file system records one (else its last write time).
struct Info {
  uint64_t size;
  mode_t mode;
  FILETIME creation, lastAccess, lastWrite;
};
// fstatat-style: (dirfd, path, AT_* flags); AT_EMPTY_PATH with "" for an fd.
bool Query(int dirfd, const char* path, int flags, Info* info);

// The string calls' buffer convention: the length copied without the NUL,
// or the size needed with the NUL when the buffer is too small.
DWORD CopyOut(std::u16string_view s, LPWSTR buffer, DWORD size);
DWORD CopyOut(std::string_view s, LPSTR buffer, DWORD size);

// A narrow argument as a wide one, keeping null as null.
class WideArg {
 public:
  explicit WideArg(LPCSTR s);
  LPCWSTR get() const { return null_ ? nullptr : wide_.c_str(); }

 private:
  bool null_;
  std::u16string wide_;
};

template <typename T>
T Fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

}  // namespace plat::file
