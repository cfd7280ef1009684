// The texts of the system error codes.
#include <cstring>
#include <string>

#include <nt/debug.h>
#include <nt/memory.h>
#include <plat/text.h>

namespace {

constexpr struct {
  DWORD code;
  const char* text;
} kTexts[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough storage is available to process this command."},
    {13, "The data is invalid."},
    {21, "The device is not ready."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {50, "The request is not supported."},
    {87, "The parameter is incorrect."},
    {121, "The semaphore timeout period has expired."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {124, "The system call level is not correct."},
    {183, "Cannot create a file when that file already exists."},
    {234, "More data is available."},
    {1052, "The requested control is not valid for this service."},
    {1055, "The service database is locked."},
    {1056, "An instance of the service is already running."},
    {1058, "The service cannot be started, either because it is disabled or because it has no enabled devices associated with it."},
    {1060, "The specified service does not exist as an installed service."},
    {1061, "The service cannot accept control messages at this time."},
    {1062, "The service has not been started."},
    {1065, "The database specified does not exist."},
    {1071, "The specified service database lock is invalid."},
    {1073, "The specified service already exists."},
    {1300, "Not all privileges referenced are assigned to the caller."},
    {1313, "A specified privilege does not exist."},
    {1336, "The access control list (ACL) structure is invalid."},
    {1337, "The security ID structure is invalid."},
    {1795, "The specified printer driver is already installed."},
    {1796, "The specified port is unknown."},
    {1797, "The printer driver is unknown."},
    {1801, "The printer name is invalid."},
    {1802, "The printer already exists."},
    {1804, "The specified datatype is invalid."},
    {3000, "The specified print monitor is unknown."},
    {3001, "The specified printer driver is currently in use."},
    {3006, "The specified print monitor has already been installed."},
    {3008, "The specified print monitor is currently in use."},
};

// The text of a code, or null.
const char* TextOf(DWORD code) {
  for (const auto& t : kTexts)
    if (t.code == code) return t.text;
  return nullptr;
}

}  // namespace

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, va_list*) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const auto& t : kTexts)
    if (t.code == messageId) {
      const size_t len = std::strlen(t.text) + 2;  // with "\r\n"
      const size_t n = len < size ? len : size - 1;
      std::string full = std::string(t.text) + "\r\n";
      std::memcpy(buffer, full.data(), n);
      buffer[n] = '\0';
      return DWORD(n);
    }
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}

DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, va_list*) {
  const bool allocate = flags & FORMAT_MESSAGE_ALLOCATE_BUFFER;
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer || (!allocate && size == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* text = TextOf(messageId);
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const std::u16string full = plat::ToUtf16(text) + u"\r\n";
  if (allocate) {
    const size_t chars = full.size() + 1 > size ? full.size() + 1 : size;
    auto* block = static_cast<LPWSTR>(LocalAlloc(LPTR, chars * sizeof(WCHAR)));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(block, full.data(), full.size() * sizeof(WCHAR));
    *reinterpret_cast<LPWSTR*>(buffer) = block;
    return DWORD(full.size());
  }
  const size_t n = full.size() < size ? full.size() : size - 1;
  std::memcpy(buffer, full.data(), n * sizeof(WCHAR));
  buffer[n] = u'\0';
  return DWORD(n);
}
