// Operations on names: delete, copy, move, attributes, folders.
//
// A drive's root is never deleted, moved or removed. The read-only attribute
// (no owner-write bit) refuses deleting and overwriting, whatever the host
// would allow the process.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <nt/file.h>
#include <plat/root.h>
#include <plat/text.h>

#include "file_util.h"

using namespace plat;
using plat::file::Fail;

namespace {

// A name counts as a root when its full form has three characters, as "C:\" has, so other
// spellings are judged by what they resolve to. A name path::Full cannot resolve answers false, so
// the callers first let HostPath refuse bad names.
bool IsDriveRoot(LPCWSTR name) {
  std::u16string full;
  return path::Full(WideView(name), &full) == ERROR_SUCCESS && full.size() == 3;
}

// Failure for an errno met on a host path.
BOOL FailOn(const std::string& host, int err) {
  // Only ENOENT needs a second look at the path, to tell a missing file from a missing folder. The
  // errno comes in as a value because that look makes a system call of its own.
  return Fail(err == ENOENT ? file::MissingError(host) : file::ErrnoError(err), FALSE);
}

// Copies the data of one descriptor into another (both at offset 0).
bool CopyData(int from, int to) {
  // With null offsets the kernel moves both descriptors' own positions, so if this loop gives up
  // part way, the one below carries on from the same byte. A return of 0 is the end of the source.
  for (;;) {
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // These four mean that this kind of copy is not possible here, which the plain loop can still
    // manage. Other errors are real failures and go back to the caller in errno.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;  // not across these file systems: copy by hand
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // A write may take less than it was given: if 65536 bytes were read and 4096 written, the next
    // round starts at offset 4096 with 61440 left.
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(to, buf + off, size_t(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // A write of 0 bytes sets no errno, yet the caller reports whatever errno holds, so one is
        // supplied.
        if (w == 0) errno = ENOSPC;
        return false;
      }
      off += w;
    }
  }
}

// Shared by CopyFileW and by moves between file systems. Each check on source and target comes
// before the target is opened, because O_TRUNC empties an existing file at once. The last error is
// already set when this returns FALSE.
BOOL CopyHost(const std::string& from, const std::string& to, bool failIfExists) {
  int src = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (src < 0) return FailOn(from, errno);
  struct stat ss {}, ds {};
  if (::fstat(src, &ss) != 0 || S_ISDIR(ss.st_mode)) {
    ::close(src);
    return Fail(ERROR_ACCESS_DENIED, FALSE);
  }
  if (::stat(to.c_str(), &ds) == 0) {
    // Device and inode together identify a file, so two different names for one file are caught
    // here, before truncation would destroy the data to be copied. This case is tested first and
    // wins over failIfExists.
    DWORD e = (ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) ? ERROR_SHARING_VIOLATION  // onto itself
              : failIfExists                                     ? ERROR_FILE_EXISTS
              : (S_ISDIR(ds.st_mode) || file::ReadOnly(ds.st_mode)) ? ERROR_ACCESS_DENIED
                                                                 : ERROR_SUCCESS;
    if (e) {
      ::close(src);
      return Fail(e, FALSE);
    }
  }
  // O_EXCL covers a file that appears after the stat above: the open then fails with EEXIST, which
  // becomes ERROR_FILE_EXISTS.
  int dst = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0),
                   file::kNewFileMode);
  if (dst < 0) {
    // Kept before close, which may change errno.
    int err = errno;
    ::close(src);
    return FailOn(to, err);
  }
  bool ok = CopyData(src, dst);
  int err = errno;
  if (ok) {
    // The access time becomes now and the write time is taken from the source. This must follow
    // the copying, since each write would move the write time again. The permission bits come last
    // and leave out set-id and sticky bits.
    const struct timespec times[2] = {{0, UTIME_NOW}, ss.st_mtim};
    ::futimens(dst, times);
    ::fchmod(dst, ss.st_mode & 0777);
  }
  // Some file systems report a failed write only at close, so that also fails the copy. An earlier
  // error is kept in preference to this one.
  if (::close(dst) != 0 && ok) {
    ok = false;
    err = errno;
  }
  ::close(src);
  if (!ok) {
    ::unlink(to.c_str());  // no half copy left behind
    return Fail(file::ErrnoError(err), FALSE);
  }
  return TRUE;
}

// rename that never replaces, where the file system can tell.
int RenameNoReplace(const std::string& from, const std::string& to) {
  // The kernel checks and renames in one step. EINVAL or ENOSYS may mean that the flag is not
  // supported, so the steps below do it separately. EINVAL also stands for a folder moved into
  // itself, and the plain rename then reports it again.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat st {};
  // lstat also finds a link whose target is gone, which rename would otherwise replace.
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

}  // namespace

// Works on the name itself: lstat does not follow a link, so deleting a link leaves its target
// alone, and the target's read-only bit is not consulted.
BOOL WINAPI DeleteFileW(LPCWSTR name) {
  std::string host;
  if (DWORD e = file::HostPath(name, &host)) return Fail(e, FALSE);
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) return FailOn(host, errno);
  // unlink depends on the permissions of the folder and not on those of the file, so the read-only
  // attribute has to be enforced here.
  if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && file::ReadOnly(st.st_mode)))
    return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (::unlink(host.c_str()) != 0) return FailOn(host, errno);
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR name) { return DeleteFileW(file::WideArg(name).get()); }

BOOL WINAPI CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  std::string src, dst;
  if (DWORD e = file::HostPath(from, &src)) return Fail(e, FALSE);
  if (DWORD e = file::HostPath(to, &dst)) return Fail(e, FALSE);
  return CopyHost(src, dst, failIfExists);
}

BOOL WINAPI CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  return CopyFileW(file::WideArg(from).get(), file::WideArg(to).get(), failIfExists);
}

// Tries a rename first and copies only when the host answers EXDEV. An existing target is examined
// before anything changes, and a free target name goes through RenameNoReplace so that a file
// created meanwhile is not overwritten.
BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return Fail(ERROR_NOT_SUPPORTED, FALSE);
  if (!to) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::string src, dst;
  if (DWORD e = file::HostPath(from, &src)) return Fail(e, FALSE);
  if (DWORD e = file::HostPath(to, &dst)) return Fail(e, FALSE);
  if (IsDriveRoot(from) || IsDriveRoot(to)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  struct stat ss {}, ds {};
  if (::lstat(src.c_str(), &ss) != 0) return FailOn(src, errno);

  if (::lstat(dst.c_str(), &ds) == 0) {
    if (ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) {
      // The same file under another case: give it the case asked for.
      std::u16string full;
      path::Full(WideView(to), &full);
      // The folder part comes from the resolved host path and the last part from the name as the
      // caller typed it. If dst ends in "foo.txt" and the caller asked for "C:\dir\FOO.txt",
      // literal ends in "FOO.txt" and the rename changes only the case.
      std::string literal = dst.substr(0, dst.rfind('/') + 1) + ToUtf8(full.substr(full.rfind(u'\\') + 1));
      if (literal != dst && ::rename(src.c_str(), literal.c_str()) != 0) return FailOn(literal, errno);
      return TRUE;
    }
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS, FALSE);
    // Replacing is for files only: a folder can neither replace nor be replaced.
    if (S_ISDIR(ss.st_mode) || S_ISDIR(ds.st_mode) || (!S_ISLNK(ds.st_mode) && file::ReadOnly(ds.st_mode)))
      return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (::rename(src.c_str(), dst.c_str()) == 0) return TRUE;
  } else if (RenameNoReplace(src, dst) == 0) {
    return TRUE;
  }
  // Holds the errno of whichever rename failed above. The cases that follow differ from
  // ErrnoError's general table, which would give ERROR_FILE_EXISTS for EEXIST, for example.
  const int err = errno;
  if (err == EEXIST) return Fail(ERROR_ALREADY_EXISTS, FALSE);
  if (err == EINVAL) return Fail(ERROR_ACCESS_DENIED, FALSE);  // a folder into itself
  // The source was found by lstat, so what is missing is normally the target's folder.
  if (err == ENOENT) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
  if (err != EXDEV) return Fail(file::ErrnoError(err), FALSE);
  // Another file system: files are copied and the original deleted.
  if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(ss.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE, FALSE);
  if (!CopyHost(src, dst, !(flags & MOVEFILE_REPLACE_EXISTING))) return FALSE;
  // If the original cannot be removed, the call fails although the finished copy stays at the
  // target.
  if (::unlink(src.c_str()) != 0) return FailOn(src, errno);
  return TRUE;
}

// Without MOVEFILE_REPLACE_EXISTING an existing target is refused, while a file may still cross
// file systems.
BOOL WINAPI MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL WINAPI MoveFileA(LPCSTR from, LPCSTR to) {
  return MoveFileW(file::WideArg(from).get(), file::WideArg(to).get());
}

DWORD WINAPI GetFileAttributesW(LPCWSTR name) {
  std::string host;
  if (DWORD e = file::HostPath(name, &host)) return Fail(e, DWORD(INVALID_FILE_ATTRIBUTES));
  struct stat st {};
  // stat follows links, so the attributes are those of the target. The failure value here is
  // INVALID_FILE_ATTRIBUTES, which is why FailOn, answering FALSE, is not used.
  if (::stat(host.c_str(), &st) != 0) {
    const int err = errno;
    return Fail(err == ENOENT ? file::MissingError(host) : file::ErrnoError(err), DWORD(INVALID_FILE_ATTRIBUTES));
  }
  return file::Attributes(st.st_mode);
}

DWORD WINAPI GetFileAttributesA(LPCSTR name) { return GetFileAttributesW(file::WideArg(name).get()); }

BOOL WINAPI SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  std::string host;
  if (DWORD e = file::HostPath(name, &host)) return Fail(e, FALSE);
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return FailOn(host, errno);
  if (S_ISDIR(st.st_mode)) return TRUE;  // a folder's read-only mark does not stop writing into it
  const mode_t perms = st.st_mode & 07777;
  // Setting read-only clears all three write bits, but clearing it gives back only the owner's:
  // 0664 becomes 0444 and then 0644. Other attribute bits in the request are ignored.
  const mode_t want = (attributes & FILE_ATTRIBUTE_READONLY) ? (perms & ~mode_t(0222)) : (perms | S_IWUSR);
  if (want != perms && ::chmod(host.c_str(), want) != 0) return FailOn(host, errno);
  return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
  std::string host;
  if (DWORD e = file::HostPath(name, &host)) return Fail(e, FALSE);
  // mkdir makes only the last folder of the path, so ENOENT means that a folder above it is
  // missing.
  if (::mkdir(host.c_str(), file::kNewDirMode) == 0) return TRUE;
  const int err = errno;
  if (err == EEXIST) return Fail(ERROR_ALREADY_EXISTS, FALSE);
  if (err == ENOENT) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
  return Fail(file::ErrnoError(err), FALSE);
}

BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES sa) {
  return CreateDirectoryW(file::WideArg(name).get(), sa);
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR name) {
  std::string host;
  if (DWORD e = file::HostPath(name, &host)) return Fail(e, FALSE);
  if (IsDriveRoot(name)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) return FailOn(host, errno);
  // Because of lstat, a link to a folder is not a folder here and gets ERROR_DIRECTORY.
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY, FALSE);
  if (::rmdir(host.c_str()) == 0) return TRUE;
  const int err = errno;
  // POSIX lets a host report a folder with contents by either errno.
  return Fail(err == EEXIST || err == ENOTEMPTY ? ERROR_DIR_NOT_EMPTY : file::ErrnoError(err), FALSE);
}
