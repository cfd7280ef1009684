// Port backends and port locks.
#include "port_output.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <nt/file.h>
#include <plat/kobject.h>
#include <plat/root.h>
#include <plat/text.h>

#include "../kernel/file_util.h"

namespace plat::spool {
namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// "LPT1" to "LPT9", with or without the colon: the device's digit, else 0.
char16_t LptDigit(std::u16string_view port) {
  if (!port.empty() && port.back() == u':') port.remove_suffix(1);
  if (port.size() != 4 || !EqualNoCase(port.substr(0, 3), u"LPT")) return 0;
  return port[3] >= u'1' && port[3] <= u'9' ? port[3] : 0;
}

bool IsFilePath(std::u16string_view port) {
  if (port.find(u'\\') != std::u16string_view::npos) return true;
  return port.size() > 2 && IsAsciiLetter(port[0]) && port[1] == u':';
}

// Mutex names hold no '\' past their prefix and at most MAX_PATH characters;
// a long port name is replaced by its hash.
std::u16string LockName(std::u16string_view port) {
  const std::u16string_view prefix = u"Global\\BrevantSpoolerPort_";
  std::u16string name = UpperCase(port);
  for (auto& c : name)
    if (c == u'\\') c = u'/';
  if (prefix.size() + name.size() > MAX_PATH) {
    uint64_t h = 14695981039346656037ull;
    for (char16_t c : name) h = (h ^ c) * 1099511628211ull;
    name.clear();
    for (int i = 60; i >= 0; i -= 4) name.push_back(u"0123456789ABCDEF"[(h >> i) & 15]);
  }
  return std::u16string(prefix) + name;
}

DWORD ErrorOr(DWORD fallback) {
  const DWORD e = GetLastError();
  return e ? e : fallback;
}

}  // namespace

DWORD FindDestination(const Printer& p, Destination* out) {
  std::vector<std::u16string> ports = SplitPorts(p.port);
  if (ports.empty()) return ERROR_NOT_SUPPORTED;
  Destination d;
  d.port = ports.front();
  if (EqualNoCase(d.port, u"FILE:")) {
    if (p.outputFile.empty()) return ERROR_FILE_NOT_FOUND;
    d.target = p.outputFile;
  } else if (char16_t digit = LptDigit(d.port)) {
    d.target = std::u16string(u"\\\\.\\LPT") + digit;
    d.device = true;
  } else if (IsFilePath(d.port)) {
    d.target = d.port;
  } else {
    return ERROR_NOT_SUPPORTED;
  }
  *out = std::move(d);
  return ERROR_SUCCESS;
}

PortLock::PortLock(std::u16string_view port, bool wait) : NamedLock(LockName(port), wait) {}

bool SamePort(std::u16string_view a, std::u16string_view b) { return LockName(a) == LockName(b); }

// The one place that reaches a port's device or file. The device is shared,
// so a status reader that holds the port open does not stop the printing.
DWORD PortStream::Open(const Destination& d, std::unique_ptr<PortStream>* out) {
  const DWORD share = d.device ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  HANDLE h = CreateFileW(d.target.c_str(), GENERIC_WRITE, share, nullptr,
                         d.device ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ErrorOr(ERROR_OPEN_FAILED);
  LARGE_INTEGER end{};
  if (!d.device && !SetFilePointerEx(h, LARGE_INTEGER{}, &end, FILE_END)) {
    const DWORD e = ErrorOr(ERROR_WRITE_FAULT);
    CloseHandle(h);
    return e;
  }
  const long delay = machine::GetInt("PortWriteDelay", 0);
  std::shared_ptr<KObject> object = d.device ? nullptr : LookupHandle(h);
  const int fd = object && object->Kind() == KKind::File ? object->HostFd() : -1;
  out->reset(new PortStream(h, fd, d.device, uint64_t(end.QuadPart), delay > 0 && delay < 10000 ? uint32_t(delay) : 0));
  return ERROR_SUCCESS;
}

PortStream::~PortStream() { CloseHandle(handle_); }

void PortStream::Pause() const {
  if (!delayMs_) return;
  const timespec pause{delayMs_ / 1000, long(delayMs_ % 1000) * 1000000};
  ::nanosleep(&pause, nullptr);
}

DWORD PortStream::CopyFrom(int fd, uint64_t at, size_t size) {
  if (fd_ < 0) return ERROR_NOT_SUPPORTED;
  bool first = true;
  while (size > 0) {
    Pause();
    loff_t from = loff_t(at);
    // Through the descriptor's own offset, where the handle writes too.
    const ssize_t n = ::copy_file_range(fd, &from, fd_, nullptr, size > 0x10000 ? 0x10000 : size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && first) return ERROR_NOT_SUPPORTED;  // across file systems, an appending file...
    if (n < 0) return file::ErrnoError(errno);
    if (n == 0) return ERROR_HANDLE_EOF;  // the spool file lost bytes it had
    first = false;
    position_ += uint64_t(n);
    at += uint64_t(n);
    size -= size_t(n);
  }
  return ERROR_SUCCESS;
}

DWORD PortStream::Write(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    Pause();
    const DWORD chunk = size > 0x10000 ? 0x10000 : DWORD(size);
    DWORD done = 0;
    const BOOL ok = WriteFile(handle_, p, chunk, &done, nullptr);
    if (!device_) position_ += done;
    if (!ok) return ErrorOr(ERROR_WRITE_FAULT);
    if (done == 0) return ERROR_WRITE_FAULT;  // a port that takes nothing must not make us spin
    p += done;
    size -= done;
  }
  return ERROR_SUCCESS;
}

DWORD PortStream::CutBack(uint64_t at) {
  if (device_) return ERROR_NOT_SUPPORTED;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) return ErrorOr(ERROR_WRITE_FAULT);
  if (uint64_t(size.QuadPart) < at) at = uint64_t(size.QuadPart);
  LARGE_INTEGER to{};
  to.QuadPart = int64_t(at);
  if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) return ErrorOr(ERROR_WRITE_FAULT);
  position_ = at;
  return ERROR_SUCCESS;
}

}  // namespace plat::spool
