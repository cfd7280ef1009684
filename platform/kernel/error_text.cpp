// The texts of the system error codes.
#include <cstring>
#include <string>

#include <nt/debug.h>
#include <nt/memory.h>
#include <plat/error_message.h>
#include <plat/text.h>

namespace {

// Searched from the top, so the order doesn't affect the result. The texts carry no line end: both
// FormatMessage functions add "\r\n". They are plain ASCII, so a text has the same length in bytes
// and in UTF-16 units.
constexpr struct {
  DWORD code;
  const char* text;
} kTexts[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough storage is available to process this command."},
    {11, "An attempt was made to load a program with an incorrect format."},
    {13, "The data is invalid."},
    {14, "Not enough storage is available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {18, "There are no more files."},
    {21, "The device is not ready."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {38, "Reached the end of the file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {63, "Your file waiting to be printed was deleted."},
    {80, "The file exists."},
    {82, "The directory or file cannot be created."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {110, "The system cannot open the device or file specified."},
    {112, "There is not enough space on the disk."},
    {121, "The semaphore timeout period has expired."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {124, "The system call level is not correct."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {145, "The directory is not empty."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {193, "The file is not a valid application."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {288, "Attempt to release mutex not owned by caller."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {1006, "The volume for a file has been externally altered so that the opened file is no longer valid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1015, "The registry is corrupted."},
    {1016, "An I/O operation initiated by the registry failed unrecoverably."},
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
    {1114, "A dynamic link library (DLL) initialization routine failed."},
    {1117, "The request could not be performed because of an I/O device error."},
    {1168, "Element not found."},
    {1223, "The operation was canceled by the user."},
    {1300, "Not all privileges referenced are assigned to the caller."},
    {1313, "A specified privilege does not exist."},
    {1314, "A required privilege is not held by the client."},
    {1336, "The access control list (ACL) structure is invalid."},
    {1337, "The security ID structure is invalid."},
    {1400, "Invalid window handle."},
    {1460, "This operation returned because the timeout period expired."},
    {1795, "The printer driver is already installed."},
    {1796, "The specified port is unknown."},
    {1797, "The printer driver is unknown."},
    {1801, "The printer name is invalid."},
    {1802, "The printer already exists."},
    {1803, "The printer command is invalid."},
    {1804, "The specified datatype is invalid."},
    {1812, "The specified image file did not contain a resource section."},
    {1813, "The specified resource type cannot be found in the image file."},
    {1814, "The specified resource name cannot be found in the image file."},
    {1906, "The state of the printer is invalid."},
    {3000, "The specified print monitor is unknown."},
    {3001, "The specified printer driver is currently in use."},
    {3003, "The spooler has no StartDocPrinter call for this printer."},
    {3006, "The specified print monitor has already been installed."},
    {3008, "The specified print monitor is currently in use."},
    {3009, "The requested operation is not allowed when there are jobs queued to the printer."},
};

// The text of a code, or null.
const char* TextOf(DWORD code) {
  // A linear scan is enough for a table of this size.
  for (const auto& t : kTexts)
    if (t.code == code) return t.text;
  return nullptr;
}

}  // namespace

// Serves system texts only; the source, language and argument list are ignored. Returns the number
// of characters stored without the terminator, or 0 with the last error set. Success leaves the
// last error as it was.
DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, va_list*) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const auto& t : kTexts)
    if (t.code == messageId) {
      const size_t len = std::strlen(t.text) + 2;  // with "\r\n"
      // A text that doesn't fit is cut, leaving one byte for the terminator. "Access is denied."
      // has 17 characters, so len is 19: a size of 20 takes it all, while a size of 10 gets 9
      // characters and the terminator.
      const size_t n = len < size ? len : size - 1;
      std::string full = std::string(t.text) + "\r\n";
      std::memcpy(buffer, full.data(), n);
      buffer[n] = '\0';
      return DWORD(n);
    }
  // An unknown code leaves the buffer untouched, so callers must go by the returned 0.
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}

namespace plat {

// Builds a phrase to put inside a longer message: code 5 gives "error 5: access is denied". A code
// that isn't in the table gives just the number, such as "error 4242".
std::string ErrorMessage(DWORD code) {
  std::string out = "error " + std::to_string(code);
  // Longer than the longest text in the table with its line end, so nothing is cut here.
  char text[512];
  // The lookup sets the last error when the code is unknown. Saving and restoring it lets a caller
  // build a message without losing the error it is still handling.
  const DWORD saved = GetLastError();
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                 sizeof text, nullptr);
  SetLastError(saved);
  // For an unknown code n is 0, so nothing is read from the unset array. The loop below then
  // strips the line end together with the full stop.
  std::string t(text, n);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == '.')) t.pop_back();
  if (t.empty()) return out;
  // A capital that starts a word of its own; names such as "I/O" or "DLL" keep theirs.
  if (t[0] >= 'A' && t[0] <= 'Z' && t.size() > 1 && t[1] >= 'a' && t[1] <= 'z') t[0] = char(t[0] + 32);
  // For code 2 the text now starts with "the system". Code 1114 keeps its capital in "A dynamic
  // link", because a space follows the A and not a small letter.
  return out + ": " + t;
}

}  // namespace plat

// Works in two modes: it fills the caller's buffer, or with FORMAT_MESSAGE_ALLOCATE_BUFFER makes a
// block of its own and hands that over. The result counts characters, not bytes, and leaves out
// the terminator.
DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, va_list*) {
  const bool allocate = flags & FORMAT_MESSAGE_ALLOCATE_BUFFER;
  // A size of 0 is valid only when allocating, where it means that the caller asks for no minimum.
  // In the other mode it would leave no room even for the terminator.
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
    // The size acts as a minimum here, in characters. For "Access is denied." with its line end,
    // 19 characters, a size of 0 allocates 20 and a size of 256 allocates 256.
    const size_t chars = full.size() + 1 > size ? full.size() + 1 : size;
    // LPTR zero-fills the block, which supplies the terminator that the copy below leaves out.
    auto* block = static_cast<LPWSTR>(LocalAlloc(LPTR, chars * sizeof(WCHAR)));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    // In this mode buffer is really the address of the caller's pointer, hence the cast below. The
    // block then belongs to the caller, who releases it with LocalFree.
    std::memcpy(block, full.data(), full.size() * sizeof(WCHAR));
    *reinterpret_cast<LPWSTR*>(buffer) = block;
    // Gives the length of the text, even when the block was made larger to meet the minimum.
    return DWORD(full.size());
  }
  // Size is at least 1 here, as zero was refused above, so size - 1 can't wrap round.
  const size_t n = full.size() < size ? full.size() : size - 1;
  std::memcpy(buffer, full.data(), n * sizeof(WCHAR));
  buffer[n] = u'\0';
  return DWORD(n);
}
