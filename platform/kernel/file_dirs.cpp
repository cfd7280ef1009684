// The machine's folders, the current directory, full path names and
// temporary file names.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <nt/file.h>
#include <nt/time.h>
#include <plat/root.h>
#include <plat/text.h>

#include "file_util.h"

using namespace plat;
using plat::file::Fail;

namespace {

// Ends in a backslash so that callers can append a file name directly.
constexpr std::u16string_view kTempPath = u"C:\\TEMP\\";

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

// Only the low 16 bits of the number are used, which keeps it to four digits and within hex. Base
// "C:\TEMP\", prefix "abc" and number 0x1A give "C:\TEMP\abc001A.TMP".
std::u16string TempName(const std::u16string& base, const std::u16string& prefix, UINT unique) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", unique & 0xFFFF);
  return base + prefix + ToUtf16(hex) + u".TMP";
}

// Does no length check: the caller must have made sure that the name and its terminator fit.
void Store(const std::u16string& name, LPWSTR buffer) {
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
}

}  // namespace

DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer) { return file::CopyOut(kTempPath, buffer, size); }

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer) { return file::CopyOut(WideToAnsi(kTempPath), buffer, size); }

// With a nonzero number it only builds the name, without looking at the folder or creating a file.
// With zero it finds a free number, creates an empty file under that name and leaves it there for
// the caller.
UINT WINAPI GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR buffer) {
  if (!path || !buffer) return Fail(ERROR_INVALID_PARAMETER, UINT(0));
  std::u16string base(WideView(path));
  if (!base.empty() && !IsSep(base.back())) base += u'\\';
  const std::u16string pre(WideView(prefix).substr(0, 3));
  // The 8 stands for four hex digits and ".TMP". Refusing a sum equal to MAX_PATH keeps one place
  // for the terminator.
  if (base.size() + pre.size() + 8 >= MAX_PATH) return Fail(ERROR_BUFFER_OVERFLOW, UINT(0));
  if (unique) {
    Store(TempName(base, pre, unique), buffer);
    return unique;
  }

  std::string host;
  struct stat st {};
  if (DWORD e = path::ToHost(base.empty() ? u"." : std::u16string_view(base), &host)) return Fail(e, UINT(0));
  if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY, UINT(0));
  // Count up from the tick count, past the names taken, round the 65535
  // nonzero numbers at most.
  const UINT ticks = GetTickCount() & 0xFFFF;
  // Zero is skipped because a returned 0 means failure.
  const UINT start = ticks ? ticks : 1;
  UINT n = start;
  do {
    const std::u16string name = TempName(base, pre, n);
    if (DWORD e = path::ToHost(name, &host)) return Fail(e, UINT(0));
    // O_EXCL makes the creation itself the test for a free name, so two processes counting at once
    // can't both get the same one.
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file::kTempFileMode);
    if (fd >= 0) {
      ::close(fd);
      Store(name, buffer);
      SetLastError(ERROR_SUCCESS);
      return n;
    }
    // Only a taken name is worth another try; another error, such as a folder that can't be
    // written, would come back for the next number too.
    if (errno != EEXIST) return Fail(file::ErrnoError(errno), UINT(0));
    // Wraps from 0xFFFF to 1, and the loop ends once it is back at the start.
    n = n == 0xFFFF ? 1 : n + 1;
  } while (n != start);
  return Fail(ERROR_FILE_EXISTS, UINT(0));
}

UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR buffer) {
  if (!path || !buffer) return Fail(ERROR_INVALID_PARAMETER, UINT(0));
  // Large enough, as GetTempFileNameW refuses names that don't fit in MAX_PATH with their
  // terminator.
  WCHAR wide[MAX_PATH];
  const UINT n = GetTempFileNameW(file::WideArg(path).get(), file::WideArg(prefix).get(), unique, wide);
  if (n) {
    const std::string name = WideToAnsi(WideView(wide));
    // The ANSI form can be longer in bytes than the wide one, so it is cut to MAX_PATH - 1. copy
    // adds no terminator; the next line does.
    name.copy(buffer, MAX_PATH - 1);
    buffer[name.size() < MAX_PATH ? name.size() : MAX_PATH - 1] = 0;
  }
  return n;
}

UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT size) { return file::CopyOut(path::kSystemDir, buffer, size); }
UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  return file::CopyOut(WideToAnsi(path::kSystemDir), buffer, size);
}
UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT size) { return file::CopyOut(path::kWindowsDir, buffer, size); }
UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  return file::CopyOut(WideToAnsi(path::kWindowsDir), buffer, size);
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR p) {
  if (!p) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  DWORD e = path::SetCurrentDirectory(WideView(p));
  return e ? Fail(e, FALSE) : TRUE;
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR p) { return SetCurrentDirectoryW(file::WideArg(p).get()); }

DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  return file::CopyOut(path::CurrentDirectory(), buffer, size);
}

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  return file::CopyOut(WideToAnsi(path::CurrentDirectory()), buffer, size);
}

DWORD WINAPI GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER, DWORD(0));
  const std::u16string_view in = WideView(name);
  std::u16string full;
  if (DWORD e = path::Full(in, &full)) return Fail(e, DWORD(0));
  // A folder named with a trailing separator keeps it.
  if (!in.empty() && IsSep(in.back()) && full.back() != u'\\') full += u'\\';
  const DWORD r = file::CopyOut(full, buffer, size);
  // The file part points into the caller's buffer, so it is set only when the text went in there.
  if (filePart && buffer && r < size) {
    // For "C:\TEMP\a.txt" the last backslash is at 7 and the file part starts at buffer + 8. For
    // "C:\TEMP\" nothing follows it, so the file part is null.
    const size_t slash = full.rfind(u'\\');
    *filePart = slash + 1 < full.size() ? buffer + slash + 1 : nullptr;
  }
  return r;
}
