/*
 * Answers questions about the machine: its language, Windows version, keyboard, free disk space
 * and whether the user is an administrator. Each query asks the system afresh, and no result is
 * kept in the object. The language query also depends on the Chinese shell check, which can
 * replace an English result. One shared object is made on first request under the engine lock and
 * lasts until DeleteEnvironment.
 */
#include "environment.h"

#include <memory>
#include <new>
#include <vector>

#include <cssystem.h>
#include <nt/disk.h>
#include <nt/keyboard.h>
#include <nt/kernel.h>
#include <nt/module.h>
#include <nt/process.h>
#include <nt/security.h>
#include <nt/sysinfo.h>

#include "engine_lock.h"

namespace {

struct LanguageRow {
  uint16_t primary;
  const char16_t* code;
  const char16_t* name;
};

constexpr uint16_t kLangChinese = 0x04;
// A LANGID keeps the primary language in its low 10 bits and the sublanguage in the 6 above.
// 0x0404 is thus primary 0x04 with sublanguage bits 0x0400, traditional Chinese.
constexpr uint16_t kSubLangMask = 0xFC00;
constexpr uint16_t kSubLangTraditional = 0x0400;
constexpr uint16_t kSubLangSimplified = 0x0800;
constexpr char16_t kEnglish[] = u"enu";

// The Chinese rows are reached through the sublanguage, not the primary id.
constexpr LanguageRow kLanguages[] = {
    {kLangChinese, u"cht", u"traditional chinese"},
    {kLangChinese, u"chs", u"simplified chinese"},
    {0x05, u"csy", u"czech"},
    {0x06, u"dan", u"danish"},
    {0x13, u"nld", u"dutch"},
    {0x09, u"enu", u"english"},
    {0x0B, u"fin", u"finnish"},
    {0x0C, u"fra", u"french"},
    {0x07, u"deu", u"german"},
    {0x0E, u"hun", u"hungarian"},
    {0x10, u"ita", u"italian"},
    {0x11, u"jpn", u"japanese"},
    {0x12, u"kor", u"korean"},
    {0x14, u"nor", u"norwegian"},
    {0x15, u"plk", u"polish"},
    {0x16, u"ptg", u"portuguese"},
    {0x19, u"rus", u"russian"},
    {0x0A, u"esp", u"spanish"},
    {0x1D, u"sve", u"swedish"},
    {0x1E, u"tha", u"thai"},
};

// The order must match the ChineseShell enumerators, since IsChineseShellLoaded returns the index
// plus one.
constexpr const char16_t* kShellLibraries[] = {u"RICHWIN", u"CSTAR", u"TWIN40CC"};

constexpr uint32_t kNECKeyboardBits = 0x0D00;

std::unique_ptr<CEnvironment>& TheEnvironment() {
  static std::unique_ptr<CEnvironment> environment;
  return environment;
}

// Closes the handle on whichever return path is taken; null means nothing was opened.
struct Handle {
  HANDLE h = nullptr;
  ~Handle() {
    if (h) CloseHandle(h);
  }
};

struct Sid {
  PSID sid = nullptr;
  ~Sid() {
    if (sid) FreeSid(sid);
  }
};

struct Library {
  ULONG module = 0;
  ~Library() {
    if (module) CSFreeLibrary(module);
  }
};

using FreeSpaceEx = BOOL(WINAPI*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
using FreeSpace = BOOL(WINAPI*)(LPCWSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD);

}  // namespace

// GetModuleHandleW only finds modules already in the process and adds no reference, so nothing has
// to be freed. If several are loaded, the earliest in the table wins: CSTAR at index 1 gives 2,
// kShellCStar.
int32_t CEnvironment::IsChineseShellLoaded() const {
  for (int32_t i = 0; i < int32_t(std::size(kShellLibraries)); ++i)
    if (GetModuleHandleW(kShellLibraries[i])) return i + 1;
  return kNoChineseShell;
}

WString CEnvironment::GetShellLanguage() const {
  switch (IsChineseShellLoaded()) {
    case kShellRichwin:
    case kShellCStar:
      return u"chs";
    case kShellTwin:
      return kEnglish;
    default:
      return u"No Shell Installed";
  }
}

// The code starts as English and is replaced when the system language is recognised. An unlisted
// language, or a Chinese sublanguage other than the two tested, therefore stays "enu".
WString CEnvironment::GetLanguageCode(bool nameFlag) const {
  const LANGID id = GetSystemDefaultLangID();
  const uint16_t primary = id & 0x3FF;
  WString code = kEnglish;
  if (primary == kLangChinese) {
    if ((id & kSubLangMask) == kSubLangTraditional)
      code = u"cht";
    else if ((id & kSubLangMask) == kSubLangSimplified)
      code = u"chs";
  } else {
    for (const LanguageRow& row : kLanguages)
      if (row.primary == primary && primary != kLangChinese) {
        code = row.code;
        break;
      }
  }
  // A shell counts only while the code is still English. System language 0x0409 with CSTAR loaded
  // changes from "enu" to "chs", while a German system keeps "deu".
  if (code == kEnglish && IsChineseShellLoaded() != kNoChineseShell) code = GetShellLanguage();
  if (!nameFlag) return code;
  for (const LanguageRow& row : kLanguages)
    if (code == row.code) return row.name;
  return code;
}

int32_t CEnvironment::GetOSVersionClass() const {
  OSVERSIONINFOW info{};
  // GetVersionExW tells the structure's layout from this size, so it has to be set before the
  // call.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return kOSUnknown;
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      return kOSWin32s;
    case VER_PLATFORM_WIN32_WINDOWS:
      return kOSWin95;
    case VER_PLATFORM_WIN32_NT:
      // Only the major version is compared, so every 3.x release falls in this class. NT versions
      // other than 3 and 4 are kOSUnknown.
      if (info.dwMajorVersion == 3) return kOSWinNT351;
      if (info.dwMajorVersion == 4) return kOSWinNT40;
      return kOSUnknown;
    default:
      return kOSUnknown;
  }
}

WString CEnvironment::GetOSName() const {
  switch (GetOSVersionClass()) {
    case kOSWin32s:
      return u"Win32s";
    case kOSWin95:
      return u"Win95";
    case kOSWinNT351:
      return u"WinNT3.5";
    case kOSWinNT40:
      return u"WinNT4.0";
    default:
      return u"Unknown";
  }
}

// Looks for the Administrators SID among the groups of the effective token. A failure at any step
// answers false.
bool CEnvironment::IsAdministrator() const {
  Handle token;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token.h)) {
    // A thread that impersonates nobody has no token of its own, which is the usual case and leads
    // to the process token. Other errors end the query.
    if (GetLastError() != ERROR_NO_TOKEN) return false;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.h)) return false;
  }
  DWORD need = 0;
  // This call is made only to learn the size and is expected to fail, so its result is not tested;
  // the size check below takes its place.
  GetTokenInformation(token.h, TokenGroups, nullptr, 0, &need);
  if (need < sizeof(TOKEN_GROUPS)) return false;
  std::vector<uint8_t> buffer(need);
  if (!GetTokenInformation(token.h, TokenGroups, buffer.data(), need, &need)) return false;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  Sid admins;
  // The two sub-authorities, the built-in domain and the administrators alias, make a SID that is
  // the same on every machine and in every language.
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &admins.sid))
    return false;
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  for (DWORD i = 0; i < groups->GroupCount; ++i)
    if (EqualSid(groups->Groups[i].Sid, admins.sid)) return true;
  return false;
}

bool CEnvironment::IsNECKeyboard() const {
  // All the mask's bits must be set: a subtype of 0x0D05 passes, 0x0C00 does not.
  return (uint32_t(GetKeyboardType(1)) & kNECKeyboardBits) == kNECKeyboardBits;
}

bool CEnvironment::GetFreeDiskSpaceKB(WView rootPath, uint64_t& kilobytes) const {
  kilobytes = 0;
  Library kernel;
  if (CSLoadLibrary(u"KERNEL32.DLL", &kernel.module) != 0) {
    // Cleared so that the Library destructor does not free a module that was not loaded.
    kernel.module = 0;
    return false;
  }
  const WString root(rootPath);
  FARPROC entry = nullptr;
  // The routine is looked up at run time because early Windows versions lack it. If it exists but
  // its call fails, the query fails too; the older routine is tried only when the lookup finds
  // nothing.
  if (CSGetProcAddress(kernel.module, "GetDiskFreeSpaceExW", &entry) == 0 && entry) {
    ULARGE_INTEGER free{}, total{}, totalFree{};
    if (!reinterpret_cast<FreeSpaceEx>(reinterpret_cast<void (*)()>(entry))(root.c_str(), &free, &total, &totalFree)) return false;
    kilobytes = free.QuadPart / 1024;
    return true;
  }
  if (CSGetProcAddress(kernel.module, "GetDiskFreeSpaceW", &entry) != 0 || !entry) return false;
  // Free space is the product of three of these: 512 bytes, 8 sectors per cluster and 1000 free
  // clusters make 4096000 bytes, or 4000 KB.
  DWORD sectors = 0, bytes = 0, freeClusters = 0, total = 0;
  if (!reinterpret_cast<FreeSpace>(reinterpret_cast<void (*)()>(entry))(root.c_str(), &sectors, &bytes, &freeClusters, &total)) return false;
  // In 64 bits: a 32-bit product wraps above 4 GB free.
  kilobytes = (uint64_t(bytes) * sectors * freeClusters) >> 10;
  return true;
}

// The object stays owned here, so the pointer is good only until DeleteEnvironment. If memory runs
// out the result is null, and the next call tries again.
CEnvironment* GetEnvironment() {
  CEngineLock lock;
  auto& environment = TheEnvironment();
  if (!environment) environment.reset(new (std::nothrow) CEnvironment);
  return environment.get();
}

void DeleteEnvironment() {
  CEngineLock lock;
  TheEnvironment().reset();
}
