/*
 * Translates between the host's view of files and the Windows one: names, error codes, attributes,
 * times and string results. A file call typically turns its name into a host path with HostPath,
 * makes a system call, and maps a failure through ErrnoError or MissingError. The codes are
 * returned, and the caller records them with Fail. Nothing is shared between calls except errno,
 * which must be read before another system call can change it.
 */
#include "file_util.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>

#include <cstdio>
#include <cstring>

#include <plat/root.h>
#include <plat/text.h>

namespace plat::file {
namespace {

// Seconds between 1601-01-01 (FILETIME's epoch) and 1970-01-01.
constexpr int64_t kEpochDelta = 11644473600;

}  // namespace

// O_NOFOLLOW guards only the last part of the path; links in the folders above are still followed.
// The mode matters only when flags asks for creation.
int OpenOwnFile(const std::string& host, int flags, mode_t mode) {
  return ::open(host.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

int CreateTempBeside(const std::string& target, mode_t mode, std::string* tmp) {
  // A name taken by someone else is passed over, never opened.
  for (int tries = 0; tries < 16; ++tries) {
    // A taken name draws a fresh number, up to 16 times, and any other error ends the attempt at
    // once. If every try collides, errno is still EEXIST. The caller owns the descriptor and the
    // file.
    uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != ssize_t(sizeof r)) return -1;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(r));
    *tmp = target + suffix;
    const int fd = ::open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// ENOENT always becomes ERROR_FILE_NOT_FOUND here, since an errno alone cannot tell whether the
// folder exists; MissingError needs the path for that.
DWORD ErrnoError(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_HANDLE_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBADF: return ERROR_ACCESS_DENIED;  // a descriptor opened without the access asked for
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: return ERROR_BUSY;
    case EIO: return ERROR_IO_DEVICE;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD MissingError(const std::string& host) {
  auto slash = host.rfind('/');
  if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
  struct stat st {};
  // For "/a/b/c.txt" the parent is "/a/b": if that is a folder, only the file is missing.
  std::string parent = host.substr(0, slash);
  return (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD HostPath(LPCWSTR name, std::string* host) {
  if (!name || !*name) return ERROR_PATH_NOT_FOUND;
  return path::ToHost(WideView(name), host);
}

DWORD Attributes(mode_t mode) {
  DWORD a = 0;
  if (S_ISDIR(mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (ReadOnly(mode)) a |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL is used only when no other attribute applies.
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

FILETIME ToFileTime(const struct timespec& t) {
  // FILETIME counts units of 100 ns from 1601, so 1970-01-01 gives 116444736000000000. Times
  // before 1601 become 0, as the result is unsigned.
  int64_t units = (int64_t(t.tv_sec) + kEpochDelta) * 10000000 + t.tv_nsec / 100;
  if (units < 0) units = 0;
  return FILETIME{DWORD(uint64_t(units)), DWORD(uint64_t(units) >> 32)};
}

struct timespec FromFileTime(const FILETIME& t) {
  const uint64_t units = (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  struct timespec ts {};
  // The division is done unsigned and the epoch taken off afterwards, so a time before 1970 gets
  // negative seconds while the nanoseconds stay between 0 and 999999900, as a timespec requires.
  ts.tv_sec = time_t(int64_t(units / 10000000) - kEpochDelta);
  ts.tv_nsec = long(units % 10000000) * 100;
  return ts;
}

bool Query(int dirfd, const char* path, int flags, Info* info) {
  struct statx sx {};
  if (::statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  auto ts = [](const struct statx_timestamp& s) { return timespec{time_t(s.tv_sec), long(s.tv_nsec)}; };
  info->size = sx.stx_size;
  info->mode = sx.stx_mode;
  info->lastAccess = ToFileTime(ts(sx.stx_atime));
  info->lastWrite = ToFileTime(ts(sx.stx_mtime));
  // The call can succeed without a creation time, so the returned mask has to be checked before
  // stx_btime is used.
  info->creation = (sx.stx_mask & STATX_BTIME) ? ToFileTime(ts(sx.stx_btime)) : info->lastWrite;
  return true;
}

DWORD CopyOut(std::u16string_view s, LPWSTR buffer, DWORD size) {
  // For "abc" a size of 3 copies nothing and returns 4, while a size of 4 copies and returns 3.
  // With a real buffer, a result below size therefore means success.
  if (!buffer || size <= s.size()) return DWORD(s.size() + 1);
  std::memcpy(buffer, s.data(), s.size() * sizeof(WCHAR));
  buffer[s.size()] = 0;
  return DWORD(s.size());
}

DWORD CopyOut(std::string_view s, LPSTR buffer, DWORD size) {
  if (!buffer || size <= s.size()) return DWORD(s.size() + 1);
  std::memcpy(buffer, s.data(), s.size());
  buffer[s.size()] = 0;
  return DWORD(s.size());
}

// get() points into this object, so the pointer lasts only as long as it does. A temporary in a
// call's argument list lives until that call has returned.
WideArg::WideArg(LPCSTR s) : null_(!s), wide_(s ? AnsiToWide(s) : std::u16string()) {}

}  // namespace plat::file
