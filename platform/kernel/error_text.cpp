// The texts of the system error codes.
#include <cstring>
#include <string>

#include <nt/debug.h>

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
    {183, "Cannot create a file when that file already exists."},
    {1300, "Not all privileges referenced are assigned to the caller."},
    {1313, "A specified privilege does not exist."},
    {1336, "The access control list (ACL) structure is invalid."},
    {1337, "The security ID structure is invalid."},
};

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
