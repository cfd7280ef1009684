// Version, processor and name answers of the emulated machine.
#include <unistd.h>

#include <cstring>
#include <string>

#include <nt/sysinfo.h>
#include <plat/root.h>
#include <plat/text.h>

namespace {

// The csd text is kept to at most 127 characters by MachineVersion, and the code that copies it
// into fixed arrays depends on that.
struct Version {
  DWORD major, minor, build, platform;
  std::u16string csd;
};

// Reads the settings again on each call, so a caller takes one Version and fills all its fields
// from that copy. With nothing configured the answers are 4.0, build 1381, "Service Pack 6".
Version MachineVersion() {
  using plat::machine::GetInt;
  Version v;
  v.major = DWORD(GetInt("OSMajor", 4));
  v.minor = DWORD(GetInt("OSMinor", 0));
  v.build = DWORD(GetInt("OSBuild", 1381));
  v.platform = DWORD(GetInt("OSPlatform", VER_PLATFORM_WIN32_NT));
  v.csd = plat::ToUtf16(plat::machine::Get("CSDVersion", "Service Pack 6"));
  // szCSDVersion has 128 elements. Stopping at 127 leaves room for the terminator, and
  // GetVersionExW copies csd.size() characters with no check of its own.
  if (v.csd.size() > 127) v.csd.resize(127);
  return v;
}

// "Service Pack 6" -> 6: the number after the last blank, 0 when none.
WORD ServicePackMajor(const std::u16string& csd) {
  size_t i = csd.rfind(u' ');
  // Without a blank the scan starts at the first character, so "6" also gives 6. It stops at the
  // first non-digit: "Service Pack 6a" gives 6, and text with no digit at that point gives 0.
  i = (i == std::u16string::npos) ? 0 : i + 1;
  WORD n = 0;
  for (; i < csd.size() && csd[i] >= u'0' && csd[i] <= u'9'; ++i) n = WORD(n * 10 + (csd[i] - u'0'));
  return n;
}

// The build field: the whole build on NT, else major.minor in the high word.
DWORD BuildField(const Version& v) {
  if (v.platform == VER_PLATFORM_WIN32_NT) return v.build;
  // MAKEWORD takes the low byte first, so major lands in the top byte. Version 4.10 build 1998
  // gives 0x040A07CE.
  return (v.build & 0xFFFF) | (DWORD(MAKEWORD(v.minor, v.major)) << 16);
}

// Serves both the A and W structures, which share these field names. It leaves dwOSVersionInfoSize
// alone because the callers read it again afterwards to decide on FillEx.
template <typename Info>
void FillCommon(Info* info, const Version& v) {
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = BuildField(v);
  info->dwPlatformId = v.platform;
}

// Writes past the end of the plain structure, so it may run only after the caller's size has
// matched the extended one. The pack number is parsed from the same text the caller sees, which
// keeps the two in step.
template <typename Ex>
void FillEx(Ex* ex, const Version& v) {
  ex->wServicePackMajor = ServicePackMajor(v.csd);
  ex->wServicePackMinor = 0;
  ex->wSuiteMask = 0;
  ex->wProductType = VER_NT_WORKSTATION;
  ex->wReserved = 0;
}

// The size field is the only sign of which layout the caller allocated, so it must match one of
// the two exactly.
bool CheckSize(DWORD size, DWORD plain, DWORD ex) {
  if (size == plain || size == ex) return true;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return false;
}

// Copies a name into a caller's buffer with the rules shared by the name
// queries: *size holds the buffer's characters.
bool CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD size, DWORD tooSmallError, bool countNul) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The count includes the terminator.
  DWORD need = DWORD(name.size() + 1);
  // A null buffer is treated like a short one: the caller learns the needed size through *size and
  // gets the error its query chose.
  if (!buffer || *size < need) {
    *size = need;
    SetLastError(tooSmallError);
    return false;
  }
  // need covers the terminator that c_str() supplies. Afterwards *size depends on countNul: "BOB"
  // reports 4 through GetUserNameW but 3 through GetComputerNameW.
  std::memcpy(buffer, name.c_str(), need * sizeof(WCHAR));
  *size = countNul ? need : need - 1;
  return true;
}

}  // namespace

DWORD WINAPI GetVersion(void) {
  Version v = MachineVersion();
  // Here major is the low byte, the reverse of BuildField. NT 4.0 build 1381 gives 0x05650004, and
  // the top bit is set only for a platform other than NT.
  DWORD low = MAKEWORD(v.major, v.minor);
  DWORD high = v.build & 0x7FFF;
  if (v.platform != VER_PLATFORM_WIN32_NT) high |= 0x8000;
  return low | (high << 16);
}

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The size is checked before anything is written, so a refused structure stays untouched.
  if (!CheckSize(info->dwOSVersionInfoSize, sizeof(OSVERSIONINFOW), sizeof(OSVERSIONINFOEXW))) return FALSE;
  Version v = MachineVersion();
  FillCommon(info, v);
  // The copy below brings no terminator; this clearing supplies it.
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::memcpy(info->szCSDVersion, v.csd.data(), v.csd.size() * sizeof(WCHAR));
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) FillEx(reinterpret_cast<LPOSVERSIONINFOEXW>(info), v);
  return TRUE;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!CheckSize(info->dwOSVersionInfoSize, sizeof(OSVERSIONINFOA), sizeof(OSVERSIONINFOEXA))) return FALSE;
  Version v = MachineVersion();
  FillCommon(info, v);
  std::string csd = plat::WideToAnsi(v.csd);
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  // In a multi-byte code page 127 characters can take more than 127 bytes, so the narrow text
  // needs its own bound to keep the last byte zero.
  std::memcpy(info->szCSDVersion, csd.data(), csd.size() < 127 ? csd.size() : 127);
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA)) FillEx(reinterpret_cast<LPOSVERSIONINFOEXA>(info), v);
  return TRUE;
}

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  using plat::machine::GetInt;
  std::memset(info, 0, sizeof *info);
  info->wProcessorArchitecture = WORD(GetInt("ProcessorArchitecture", PROCESSOR_ARCHITECTURE_INTEL));
  info->dwPageSize = 4096;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x00010000));
  // The range leaves out 64 KB at the bottom and the last 64 KB below 0x80000000.
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x7FFEFFFF));
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, which becomes one processor. The upper limit of 32 matches the
  // bits the mask below can hold.
  if (n < 1) n = 1;
  if (n > 32) n = 32;
  info->dwNumberOfProcessors = DWORD(n);
  // One bit for each processor, so 4 gives 0xF. 32 is handled apart because shifting a 32-bit
  // value by 32 is undefined.
  info->dwActiveProcessorMask = n == 32 ? DWORD_PTR(0xFFFFFFFFu) : (DWORD_PTR(1) << n) - 1;
  // Must be set before the level, whose default is derived from it. A configured ProcessorLevel
  // still overrides that default.
  info->dwProcessorType = DWORD(GetInt("ProcessorType", PROCESSOR_INTEL_PENTIUM));
  info->dwAllocationGranularity = 65536;
  // The family: 3 and 4 for the 386 and 486 classes, 6 for the Pentium class,
  // since every processor that runs this system is of a later family.
  long level = info->dwProcessorType == PROCESSOR_INTEL_386 ? 3 : info->dwProcessorType == PROCESSOR_INTEL_486 ? 4 : 6;
  info->wProcessorLevel = WORD(GetInt("ProcessorLevel", level));
  info->wProcessorRevision = 0;
}

BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  std::u16string name = plat::ToUtf16(plat::machine::Get("ComputerName", "BREVANT"));
  // After this cut a buffer of MAX_COMPUTERNAME_LENGTH + 1 characters is large enough for whatever
  // name is configured.
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  return CopyName(name, buffer, size, ERROR_BUFFER_OVERFLOW, false);
}

BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size) {
  return CopyName(plat::ToUtf16(plat::machine::CurrentUser()), buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}
