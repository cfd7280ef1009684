// The machine root: one folder that holds the whole emulated machine.
//
// BREVANT_ROOT names it. Inside: drive_c/ (the C: drive, with the Windows
// directory drive_c/WINNT), registry/ (hives), spool/, objects/ (backing of
// named kernel objects), log/, ports/, and machine.ini (the settings of the
// emulated machine that tests vary). Named objects live in objects/, so two
// roots never see each other's objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nt/base.h>

namespace plat::root {

// Host path of the root, empty when BREVANT_ROOT is unset or names a folder
// that does not exist (a root is never made by merely naming it).
PLATAPI std::string Path();
PLATAPI bool Valid();
// Why this process has no root, as one line for a program's message (how to
// name one); empty when it has one.
PLATAPI std::string Problem();
// For the programs that set a machine up: makes the root BREVANT_ROOT names
// when that folder does not exist yet. False without BREVANT_ROOT or when
// the folder cannot be made.
PLATAPI bool Create();
// Host path of a folder inside the root, created on demand ("objects", "log"...).
PLATAPI std::string Folder(std::string_view name);
// Makes this process use another root (and BREVANT_ROOT for its children).
// Creates the standard folders. Used by test set-up and by tools.
PLATAPI bool Use(const std::string& hostPath);
// Bumped by every Use(); caches keyed on the root compare it.
PLATAPI uint64_t Generation();

}  // namespace plat::root

namespace plat::machine {

// [machine] settings of the root's machine.ini. Keys are case-insensitive.
// Known keys: OSMajor, OSMinor, OSBuild, OSPlatform, CSDVersion,
// ProcessorArchitecture, ProcessorType, ProcessorLevel, CpuidEdx,
// FpuStatus, FpuControl, Country, LangID, ANSICodePage, User, Admin,
// ComputerName, ModuleDir, Clock, PortWriteDelay (milliseconds the spooler
// waits before each write to a port: tests that stop a job part way),
// KeyboardType, KeyboardSubtype, KeyboardFunctionKeys, DiskFree,
// DiskFree_<drive letter>, DiskTotal, DiskTotal_<drive letter>, PrintShares
// (the printer shares the machine offers, separated by ";").
PLATAPI bool Has(std::string_view key);
PLATAPI std::string Get(std::string_view key, std::string_view def = {});
PLATAPI long GetInt(std::string_view key, long def);
// Writes the setting into machine.ini (atomically replaced).
PLATAPI bool Set(std::string_view key, std::string_view value);

// The folder of the built modules and programs: ModuleDir, else the folder
// that holds the platform library itself.
PLATAPI std::string ModuleDir();
// The current user: BREVANT_USER of the process, else User, else "user".
PLATAPI std::string CurrentUser();
// Admin=0 makes the current user an ordinary one; default administrator.
PLATAPI bool IsAdministrator();
// Both of the above from one reading of the settings, for a call that
// checks rights on every use.
struct Account {
  std::string user;
  bool admin = true;
};
PLATAPI Account CurrentAccount();

}  // namespace plat::machine

namespace plat::path {

// The fixed folders of the emulated machine.
inline constexpr std::u16string_view kWindowsDir = u"C:\\WINNT";
inline constexpr std::u16string_view kSystemDir = u"C:\\WINNT\\system32";
inline constexpr std::u16string_view kTempDir = u"C:\\TEMP";

// "\\.\LPT1", "LPT1", "lpt1:", "NUL": true with the device name ("LPT1").
PLATAPI bool IsDevice(std::u16string_view win, std::u16string* device);

// Absolute, normalised Windows path ("C:\A\b"): relative paths against the
// current directory, "." and ".." folded (never above the drive), separators
// unified, trailing dots and spaces of components dropped. Errors:
// ERROR_INVALID_NAME (bad characters, empty), ERROR_FILENAME_EXCED_RANGE
// (MAX_PATH), ERROR_BAD_NETPATH (UNC paths).
PLATAPI DWORD Full(std::u16string_view win, std::u16string* full);

// The host path of a Windows file path inside the root. Each component is
// matched case-insensitively against what exists; missing components keep
// the case given. ERROR_PATH_NOT_FOUND for a drive the machine lacks or no
// root; the errors of Full otherwise.
PLATAPI DWORD ToHost(std::u16string_view win, std::string* host);

// The host path a Windows path names when each of its components exists as
// spelled, which is then what ToHost answers; nothing is checked on disk.
// The errors of ToHost other than a missing drive.
PLATAPI DWORD SpelledHost(std::u16string_view win, std::string* host);

// Windows path of a host path inside a drive of the root.
PLATAPI bool ToWindows(std::string_view host, std::u16string* win);

// The process's current directory (a Windows path, default "C:\").
PLATAPI std::u16string CurrentDirectory();
PLATAPI DWORD SetCurrentDirectory(std::u16string_view win);

}  // namespace plat::path
