// OpenFile and the _lopen/_lread family over the file calls. An HFILE is
// the value of the kernel handle.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <nt/file.h>
#include <nt/sync.h>
#include <plat/root.h>
#include <plat/text.h>

#include "file_util.h"

using namespace plat;
using plat::file::Fail;

namespace {

constexpr std::u16string_view kSystem16Dir = u"C:\\WINNT\\system";

// The program's folder as a Windows path; empty when the program lies
// outside the machine's drives.
std::u16string ProgramFolder() {
  char buf[PATH_MAX];
  // readlink adds no terminating NUL and cuts a long path silently, so a result that fills the
  // buffer counts as a failure.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || n >= ssize_t(sizeof buf)) return {};
  const std::string exe(buf, size_t(n));
  std::u16string win;
  if (!path::ToWindows(exe.substr(0, exe.rfind('/')), &win)) return {};
  return win;
}

// A separator or colon makes a name a path: "a.txt" is searched for, "C:a.txt" and "sub\a.txt" are
// not.
bool IsBare(std::u16string_view name) { return name.find_first_of(u"\\/:") == std::u16string_view::npos; }

// A folder gives false, so Locate passes over one that happens to have the wanted name.
bool IsFile(const std::u16string& win) {
  std::string host;
  struct stat st {};
  return path::ToHost(win, &host) == ERROR_SUCCESS && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The full path of name; a bare name is searched for in the usual folders
// and, when found nowhere, taken in the current directory.
DWORD Locate(std::u16string_view name, bool search, std::u16string* full) {
  if (search && IsBare(name)) {
    // The order decides which of several files of one name wins: the program's folder first, then
    // the current directory, then the system folders.
    const std::u16string folders[] = {ProgramFolder(), path::CurrentDirectory(), std::u16string(path::kSystemDir),
                                      std::u16string(kSystem16Dir), std::u16string(path::kWindowsDir)};
    for (const auto& folder : folders) {
      if (folder.empty()) continue;
      std::u16string candidate = folder;
      if (candidate.back() != u'\\') candidate += u'\\';
      candidate += name;
      if (path::Full(candidate, full) == ERROR_SUCCESS && IsFile(*full)) return ERROR_SUCCESS;
    }
  }
  // Qualified names, calls without a search and fruitless searches end here. The file need not
  // exist, and the result replaces what the last candidate left in full.
  return path::Full(name, full);
}

DWORD AccessOf(UINT mode) {
  // Only the two low bits count. OF_READ is 0 and takes the default, as does the value 3.
  switch (mode & 3) {
    case OF_WRITE: return GENERIC_WRITE;
    case OF_READWRITE: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
  }
}

DWORD ShareOf(UINT mode) {
  // The mode says what is denied, the result what is still allowed: denying writers leaves
  // FILE_SHARE_READ. Compatibility mode, 0, shares both.
  switch (mode & 0x70) {
    case OF_SHARE_EXCLUSIVE: return 0;
    case OF_SHARE_DENY_WRITE: return FILE_SHARE_READ;
    case OF_SHARE_DENY_READ: return FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
}

HFILE ToHfile(HANDLE h) { return HFILE(HandleToLong(h)); }
// Sign extension turns HFILE_ERROR (-1) back into INVALID_HANDLE_VALUE.
HANDLE FromHfile(HFILE f) { return LongToHandle(LONG(f)); }

}  // namespace

HFILE WINAPI OpenFile(LPCSTR name, LPOFSTRUCT info, UINT style) {
  if (!info || (!name && !(style & OF_REOPEN))) return Fail(ERROR_INVALID_PARAMETER, HFILE_ERROR);
  // A reopen takes its name from szPathName, so the name is copied out before that buffer is
  // cleared below. strnlen bounds a name that has no terminator.
  const std::string given = (style & OF_REOPEN)
                                ? std::string(info->szPathName, ::strnlen(info->szPathName, OFS_MAXPATHNAME))
                                : std::string(name);
  info->cBytes = sizeof *info;
  info->fFixedDisk = 1;
  info->nErrCode = 0;
  auto fail = [info](DWORD e) {
    info->nErrCode = WORD(e);
    return Fail(e, HFILE_ERROR);
  };

  const std::u16string wide = AnsiToWide(given);
  std::u16string full;
  if (path::IsDevice(wide, nullptr)) {
    full = wide;
  } else if (DWORD e = Locate(wide, !(style & (OF_CREATE | OF_PARSE)), &full)) {
    return fail(e);
  }
  const std::string ansi = WideToAnsi(full);
  // The terminating NUL must fit too, so the longest path kept has OFS_MAXPATHNAME - 1 bytes. A
  // longer one fails before szPathName is changed.
  if (ansi.size() >= OFS_MAXPATHNAME) return fail(ERROR_FILENAME_EXCED_RANGE);
  std::memset(info->szPathName, 0, sizeof info->szPathName);
  ansi.copy(info->szPathName, ansi.size());

  if (style & OF_PARSE) return 0;
  if (style & OF_DELETE) return DeleteFileW(full.c_str()) ? 1 : fail(GetLastError());
  DWORD access = AccessOf(style);
  // OF_CREATE with OF_READ asks for reading and writing, while OF_CREATE with OF_WRITE stays
  // write-only.
  if ((style & OF_CREATE) && access == GENERIC_READ) access |= GENERIC_WRITE;
  HANDLE h = CreateFileW(full.c_str(), access, ShareOf(style), nullptr,
                         (style & OF_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
  SetLastError(ERROR_SUCCESS);
  if (style & OF_EXIST) {
    // Answer success, never the value of a handle that is closed already.
    CloseHandle(h);
    return 1;
  }
  return ToHfile(h);
}

HFILE WINAPI _lopen(LPCSTR name, int mode) {
  HANDLE h = CreateFileA(name, AccessOf(UINT(mode)), ShareOf(UINT(mode)), nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : ToHfile(h);
}

HFILE WINAPI _lcreat(LPCSTR name, int attributes) {
  // Only the read-only bit (1) is looked at; other attribute bits are dropped.
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                         (attributes & 1) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : ToHfile(h);
}

UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT bytes) {
  DWORD done = 0;
  // A short read gives its own count, 0 at the end of the file. Failure gives HFILE_ERROR as a
  // UINT, 0xFFFFFFFF.
  return ReadFile(FromHfile(file), buffer, bytes, &done, nullptr) ? done : UINT(HFILE_ERROR);
}

UINT WINAPI _lwrite(HFILE file, LPCSTR data, UINT bytes) {
  DWORD done = 0;
  return WriteFile(FromHfile(file), data, bytes, &done, nullptr) ? done : UINT(HFILE_ERROR);
}

LONG WINAPI _llseek(HFILE file, LONG offset, int origin) {
  const DWORD pos = SetFilePointer(FromHfile(file), offset, nullptr, DWORD(origin));
  // INVALID_SET_FILE_POINTER has the same bits as a position of 0xFFFFFFFF, so the last error
  // tells a failure from a result.
  if (pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return HFILE_ERROR;
  return LONG(pos);
}

HFILE WINAPI _lclose(HFILE file) { return CloseHandle(FromHfile(file)) ? 0 : HFILE_ERROR; }
