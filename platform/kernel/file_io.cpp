// Opening files and devices, and the calls on an open handle.
//
// The transfer calls serve every object of kind File through its host
// descriptor (so another area's file-like object works too); the access a
// file was opened with is checked here, so a read-only file stays read-only
// also for a process that the host would let write it.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <nt/file.h>
#include <plat/device.h>
#include <plat/root.h>
#include <plat/text.h>

#include "file_util.h"

using namespace plat;
using plat::file::Fail;

namespace {

// Owns the descriptor and closes it when the last reference goes. A call that is still using the
// object in another thread therefore keeps the descriptor open even after the handle is closed.
class FileObj : public KObject {
 public:
  FileObj(int fd, bool read, bool write) : fd_(fd), read_(read), write_(write) {}
  ~FileObj() override {
    if (deleteOnClose_) {
      // Only the file this handle opened: it may have been replaced since.
      struct stat st {};
      if (::lstat(host_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(host_.c_str());
    }
    ::close(fd_);
  }
  KKind Kind() const override { return KKind::File; }
  int HostFd() const override { return fd_; }
  bool CanRead() const { return read_; }
  bool CanWrite() const { return write_; }
  // Takes the stat of the open descriptor, not of the path, so the device and inode kept for the
  // check in the destructor are those of the file really opened.
  void DeleteOnClose(std::string host, const struct stat& st) {
    deleteOnClose_ = true;
    host_ = std::move(host);
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }

 private:
  int fd_;
  bool read_, write_;
  bool deleteOnClose_ = false;
  std::string host_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// GENERIC_ALL is in both masks, so it grants reading and writing alike.
constexpr DWORD kReadAccess = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
constexpr DWORD kWriteAccess = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;

// An open file-like object: the descriptor, and whether the handle allows
// reading and writing (the descriptor decides for other areas' objects).
struct Target {
  // Holds a reference for as long as the Target lives, which keeps the device pointer and the
  // descriptor below valid during a call.
  std::shared_ptr<KObject> obj;
  // Set for devices only, and then fd stays -1, so callers must test it before they use the
  // descriptor.
  Device* device = nullptr;
  int fd = -1;
  bool read = true, write = true;
};

// The object behind a handle, or false with ERROR_INVALID_HANDLE.
bool Resolve(HANDLE h, Target* t) {
  t->obj = LookupHandle(h);
  if (!t->obj) return false;
  if (t->obj->Kind() == KKind::Device) {
    t->device = static_cast<Device*>(t->obj.get());
    return true;
  }
  if (t->obj->Kind() == KKind::File && t->obj->HostFd() >= 0) {
    t->fd = t->obj->HostFd();
    // Other classes may report the File kind too, so the cast is checked; for those both flags
    // stay true.
    if (auto* f = dynamic_cast<FileObj*>(t->obj.get())) {
      t->read = f->CanRead();
      t->write = f->CanWrite();
    }
    return true;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

// First looks at what is there, to refuse with a fitting error code, then opens. The file can
// change between the two steps, so the open flags and the fstat afterwards settle what matters.
HANDLE OpenHostFile(const std::string& host, DWORD access, DWORD disposition, DWORD flags) {
  // With neither kind of access the file is still opened, read-only on the host, but ReadFile and
  // WriteFile refuse the handle. That suits callers who only want its size or times.
  const bool read = access & kReadAccess, write = access & kWriteAccess;
  if (disposition == TRUNCATE_EXISTING && !write) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);

  struct stat st {};
  // A failed stat is no error yet: the file may be about to be created, and open reports other
  // problems.
  if (::stat(host.c_str(), &st) == 0) {
    if (disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    // Judged from the mode bits, so it also holds for a process such as root that the host would
    // let write.
    if (file::ReadOnly(st.st_mode) && (write || truncates)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  }

  // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  const int base = O_CLOEXEC | O_NOCTTY | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  // A mode of 0444 limits later opens only; the descriptor that creates the file can still write
  // to it.
  const mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : file::kNewFileMode;
  bool existed = false;
  int fd = -1;
  switch (disposition) {
    case CREATE_NEW:
      fd = ::open(host.c_str(), base | O_CREAT | O_EXCL, mode);
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      // Exclusive first, so the answer to "did it exist" is exact.
      fd = ::open(host.c_str(), base | O_CREAT | O_EXCL, mode);
      // The second open has no O_CREAT, so if the file vanishes in between, the call fails instead
      // of reporting a new file as an existing one.
      if (fd < 0 && errno == EEXIST) {
        existed = true;
        fd = ::open(host.c_str(), base | (disposition == CREATE_ALWAYS ? O_TRUNC : 0));
      }
      break;
    case OPEN_EXISTING:
      fd = ::open(host.c_str(), base);
      break;
    case TRUNCATE_EXISTING:
      fd = ::open(host.c_str(), base | O_TRUNC);
      break;
  }
  if (fd < 0) {
    // Copied at once, because later calls may change errno.
    const int err = errno;
    return Fail(err == ENOENT ? file::MissingError(host) : file::ErrnoError(err), INVALID_HANDLE_VALUE);
  }
  // Looks again through the descriptor, as the path may have changed since the first stat and a
  // read-only open of a directory succeeds. It also fills st for a file that was only just
  // created.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  }
  // From here the object owns the descriptor, so the failure path below needs no close.
  auto obj = std::make_shared<FileObj>(fd, read, write);
  if (flags & FILE_FLAG_DELETE_ON_CLOSE) obj->DeleteOnClose(host, st);
  HANDLE h = AddHandle(std::move(obj));
  if (!h) return INVALID_HANDLE_VALUE;
  // Set on success as well: CREATE_ALWAYS on an existing file returns a valid handle together with
  // ERROR_ALREADY_EXISTS, which is how the caller can tell.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                        : ERROR_SUCCESS);
  return h;
}

// Moves a descriptor's position; the new position or -1 with the error.
int64_t Seek(int fd, int64_t distance, DWORD method, bool fit32, DWORD* error) {
  // The target is worked out and checked here before the descriptor moves, so a refused seek
  // leaves the position where it was.
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = ::lseek(fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st {};
    base = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  } else if (method != FILE_BEGIN) {
    *error = ERROR_INVALID_PARAMETER;
    return -1;
  }
  // Covers a failed lseek and a failed fstat alike; errno is still that of the failing call.
  if (base < 0) {
    *error = file::ErrnoError(errno);
    return -1;
  }
  int64_t target;
  if (__builtin_add_overflow(base, distance, &target)) {
    *error = ERROR_INVALID_PARAMETER;
    return -1;
  }
  // At position 10, a distance of -20 from FILE_CURRENT gives -10 and ends here.
  if (target < 0) {
    *error = ERROR_NEGATIVE_SEEK;
    return -1;
  }
  // Set for callers that can take back only 32 bits of the position.
  if (fit32 && target > int64_t(0xFFFFFFFF)) {
    *error = ERROR_INVALID_PARAMETER;
    return -1;
  }
  if (::lseek(fd, off_t(target), SEEK_SET) < 0) {
    *error = file::ErrnoError(errno);
    return -1;
  }
  // The target may lie past the end; the file grows only when something is written there.
  return target;
}

}  // namespace

// Device names are picked out first and go to the device registry; other names become host paths.
// The share mode reaches the device opener but has no effect on host files.
HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                          DWORD flags, HANDLE) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  // The dispositions are consecutive numbers, so this range check leaves only values that the
  // switch in OpenHostFile handles.
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  std::u16string deviceName;
  if (path::IsDevice(WideView(name), &deviceName)) {
    std::shared_ptr<Device> dev;
    DWORD e = device::Open(deviceName, device::OpenRequest{access, share, disposition, flags}, &dev);
    if (e) return Fail(e, INVALID_HANDLE_VALUE);
    HANDLE h = AddHandle(std::move(dev));
    if (!h) return INVALID_HANDLE_VALUE;
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  std::string host;
  if (DWORD e = file::HostPath(name, &host)) return Fail(e, INVALID_HANDLE_VALUE);
  return OpenHostFile(host, access, disposition, flags);
}

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                          DWORD flags, HANDLE templateFile) {
  file::WideArg w(name);
  return CreateFileW(w.get(), access, share, sa, disposition, flags, templateFile);
}

// TRUE with a count of 0 for a nonzero request means the end of the file. After an error the count
// still tells how many bytes arrived before it.
BOOL WINAPI ReadFile(HANDLE h, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped) {
  // Cleared before the checks, so that the early returns leave a defined count too.
  if (read) *read = 0;
  if (overlapped) return Fail(ERROR_NOT_SUPPORTED, FALSE);
  if (!buffer && bytes) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  Target t;
  if (!Resolve(h, &t)) return FALSE;
  DWORD done = 0, e = ERROR_SUCCESS;
  if (t.device) {
    e = t.device->Read(buffer, bytes, &done);
  } else if (!t.read) {
    e = ERROR_ACCESS_DENIED;
  } else {
    // A file read fills the buffer unless the end comes first.
    auto* p = static_cast<char*>(buffer);
    // The host may return less than asked for, or be interrupted by a signal, so the loop goes on
    // until the buffer is full, the file ends or an error comes.
    while (done < bytes) {
      ssize_t n = ::read(t.fd, p + done, bytes - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        e = file::ErrnoError(errno);
        break;
      }
      if (n == 0) break;
      done += DWORD(n);
    }
  }
  if (read) *read = done;
  return e ? Fail(e, FALSE) : TRUE;
}

// Works like ReadFile, with the loop going on after short writes; bytes written before an error
// stay in the file and are counted.
BOOL WINAPI WriteFile(HANDLE h, LPCVOID data, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  if (overlapped) return Fail(ERROR_NOT_SUPPORTED, FALSE);
  if (!data && bytes) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  Target t;
  if (!Resolve(h, &t)) return FALSE;
  DWORD done = 0, e = ERROR_SUCCESS;
  if (t.device) {
    e = t.device->Write(data, bytes, &done);
  } else if (!t.write) {
    e = ERROR_ACCESS_DENIED;
  } else {
    const auto* p = static_cast<const char*>(data);
    while (done < bytes) {
      ssize_t n = ::write(t.fd, p + done, bytes - done);
      if (n < 0 && errno == EINTR) continue;
      // A write that takes nothing is treated as a full disk; repeating it could loop for ever.
      if (n <= 0) {
        e = n < 0 ? file::ErrnoError(errno) : ERROR_DISK_FULL;
        break;
      }
      done += DWORD(n);
    }
  }
  if (written) *written = done;
  return e ? Fail(e, FALSE) : TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE h, LONG distance, PLONG distanceHigh, DWORD method) {
  Target t;
  if (!Resolve(h, &t)) return INVALID_SET_FILE_POINTER;
  if (t.device) {  // a device has no position
    if (distanceHigh) *distanceHigh = 0;
    return Fail(NO_ERROR, DWORD(0));
  }
  // The low half must go through uint32_t, or a negative value would spread its sign over the high
  // half. High 1 and low -16 give 0x1FFFFFFF0. Without a high half the distance is an ordinary
  // signed 32-bit number.
  const int64_t d = distanceHigh ? int64_t((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance))
                                 : int64_t(distance);
  DWORD e = 0;
  const int64_t pos = Seek(t.fd, d, method, !distanceHigh, &e);
  if (pos < 0) return Fail(e, INVALID_SET_FILE_POINTER);
  if (distanceHigh) *distanceHigh = LONG(uint64_t(pos) >> 32);
  // A low half of 0xFFFFFFFF looks the same as INVALID_SET_FILE_POINTER, so the last error is
  // cleared to let callers tell a position from a failure.
  return Fail(NO_ERROR, DWORD(uint64_t(pos)));
}

// Has room for a full 64-bit position, so the 32-bit limit is off. A device reports position 0.
BOOL WINAPI SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
  Target t;
  if (!Resolve(h, &t)) return FALSE;
  int64_t pos = 0;
  if (!t.device) {
    DWORD e = 0;
    pos = Seek(t.fd, distance.QuadPart, method, false, &e);
    if (pos < 0) return Fail(e, FALSE);
  }
  if (newPosition) newPosition->QuadPart = pos;
  return TRUE;
}

BOOL WINAPI SetEndOfFile(HANDLE h) {
  Target t;
  if (!Resolve(h, &t)) return FALSE;
  if (t.device) return TRUE;
  if (!t.write) return Fail(ERROR_ACCESS_DENIED, FALSE);
  // The current position becomes the size: the file is cut there, or extended with zero bytes when
  // the position lies past the end.
  const off_t pos = ::lseek(t.fd, 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(t.fd, pos) != 0) return Fail(file::ErrnoError(errno), FALSE);
  return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
  if (!size) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  Target t;
  if (!Resolve(h, &t)) return FALSE;
  if (t.device) return Fail(ERROR_INVALID_FUNCTION, FALSE);
  struct stat st {};
  if (::fstat(t.fd, &st) != 0) return Fail(file::ErrnoError(errno), FALSE);
  size->QuadPart = st.st_size;
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE h, LPDWORD sizeHigh) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = DWORD(uint64_t(size.QuadPart) >> 32);
  // Clears the last error for the same reason as SetFilePointer. A size of 0x100000005 returns 5
  // with a high half of 1.
  return Fail(NO_ERROR, DWORD(uint64_t(size.QuadPart)));
}

BOOL WINAPI FlushFileBuffers(HANDLE h) {
  Target t;
  if (!Resolve(h, &t)) return FALSE;
  if (t.device) return TRUE;
  if (!t.write) return Fail(ERROR_ACCESS_DENIED, FALSE);
  // fsync gives EINVAL for objects that can't be synchronised, such as pipes; that counts as
  // success.
  if (::fsync(t.fd) != 0 && errno != EINVAL) return Fail(file::ErrnoError(errno), FALSE);
  return TRUE;
}

BOOL WINAPI GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  Target t;
  if (!Resolve(h, &t)) return FALSE;
  if (t.device) return Fail(ERROR_INVALID_FUNCTION, FALSE);
  file::Info info{};
  // The empty name with AT_EMPTY_PATH asks about the descriptor itself, so the answer holds even
  // if the file was renamed.
  if (!file::Query(t.fd, "", AT_EMPTY_PATH, &info)) return Fail(file::ErrnoError(errno), FALSE);
  if (creation) *creation = info.creation;
  if (lastAccess) *lastAccess = info.lastAccess;
  if (lastWrite) *lastWrite = info.lastWrite;
  return TRUE;
}

// The creation time is accepted but ignored, as futimens takes only the access and modification
// times.
BOOL WINAPI SetFileTime(HANDLE h, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  Target t;
  if (!Resolve(h, &t)) return FALSE;
  if (t.device) return Fail(ERROR_INVALID_FUNCTION, FALSE);
  if (!t.write) return Fail(ERROR_ACCESS_DENIED, FALSE);
  // Null, zero and all-ones times leave the time as it is.
  auto pick = [](const FILETIME* ft) {
    if (!ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
        (ft->dwLowDateTime == 0xFFFFFFFF && ft->dwHighDateTime == 0xFFFFFFFF))
      return timespec{0, UTIME_OMIT};
    return file::FromFileTime(*ft);
  };
  // The order is fixed by futimens: access time first, then modification time. An entry with
  // UTIME_OMIT stays unchanged.
  const struct timespec times[2] = {pick(lastAccess), pick(lastWrite)};
  if (::futimens(t.fd, times) != 0) return Fail(file::ErrnoError(errno), FALSE);
  return TRUE;
}

BOOL WINAPI DeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                            LPDWORD returned, LPOVERLAPPED overlapped) {
  if (returned) *returned = 0;
  if (overlapped) return Fail(ERROR_NOT_SUPPORTED, FALSE);
  Target t;
  if (!Resolve(h, &t)) return FALSE;
  // Control codes are for devices only; a host file has nothing to handle them.
  if (!t.device) return Fail(ERROR_INVALID_FUNCTION, FALSE);
  DWORD n = 0;
  DWORD e = t.device->IoControl(code, in, inSize, out, outSize, &n);
  // Passed on before the result is looked at, as a device may return part of its data along with
  // an error.
  if (returned) *returned = n;
  return e ? Fail(e, FALSE) : TRUE;
}

BOOL WINAPI GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
  if (!timeouts) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  // The lookup asks for the Device kind, so a file handle is refused here. A device without
  // timeouts of its own answers ERROR_NOT_SUPPORTED from the base class.
  auto dev = LookupHandleAs<Device>(h, KKind::Device);
  if (!dev) return FALSE;
  DWORD e = dev->GetTimeouts(timeouts);
  return e ? Fail(e, FALSE) : TRUE;
}

BOOL WINAPI SetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
  if (!timeouts) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  auto dev = LookupHandleAs<Device>(h, KKind::Device);
  if (!dev) return FALSE;
  DWORD e = dev->SetTimeouts(*timeouts);
  return e ? Fail(e, FALSE) : TRUE;
}
