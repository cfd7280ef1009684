/*
 * Finds the machine's Chinese-language environment in two stages. The top-level windows are
 * searched for one exact title first, and a match settles the answer. Without one, the registry
 * gives an installation folder, two libraries are loaded from it, and an exported function of the
 * second is asked for its default code. In that second stage a failed step ends the probe with
 * kNoEnvironment, so a caller cannot tell a failure from an absent installation.
 */
#include "environment_probe.h"

#include <cstring>
#include <string>

#include <nt/module.h>
#include <nt/registry.h>
#include <nt/user.h>

#include "language_choice.h"

namespace langsetup {

namespace {

constexpr DWORD kPathNameBytes = 512;
constexpr size_t kLibraryPathChars = MAX_PATH;

// EnumWindows goes on while this returns TRUE and stops at FALSE, so a match ends the walk.
// `found` carries the address of ProbeEnvironment's local bool, valid because EnumWindows returns
// only after the walk.
BOOL CALLBACK FindChineseStar(HWND window, LPARAM found) {
  WCHAR title[256] = {};
  GetWindowTextW(window, title, 256);
  if (std::u16string_view(title) != kChineseStarTitle) return TRUE;
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

// Richwin's folder; false when the key or value is missing, is no string, or
// does not fit its 512 bytes with the terminator.
bool RichwinFolder(std::string* folder) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRichwinKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char path[kPathNameBytes] = {};
  DWORD type = 0, size = kPathNameBytes;
  const LONG r = RegQueryValueExA(key, "PathName", nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // A registry string may be stored without its terminator, so the length is bounded by the bytes
  // actually returned.
  const size_t length = ::strnlen(path, size);
  if (length == kPathNameBytes) return false;  // no room left for the terminator
  folder->assign(path, length);
  return true;
}

// The folder's library, or false when the joined path would not fit.
bool LibraryPath(const std::string& folder, const char* name, std::string* out) {
  std::string path = folder;
  if (!path.empty() && path.back() != '\\') path += '\\';
  path += name;
  // MAX_PATH, 260, counts the terminator, so at most 259 characters pass.
  if (path.size() >= kLibraryPathChars) return false;
  *out = std::move(path);
  return true;
}

struct Library {
  HMODULE module = nullptr;
  explicit Library(const std::string& path) : module(LoadLibraryA(path.c_str())) {}
  ~Library() {
    if (module) FreeLibrary(module);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

int RichwinEnvironment() {
  std::string folder, common, codes;
  if (!RichwinFolder(&folder) || !LibraryPath(folder, "WSECM32.DLL", &common) ||
      !LibraryPath(folder, "WSE32.DLL", &codes))
    return kNoEnvironment;
  // Both libraries stay loaded until the function returns, after the call through `query`; the
  // second is released before the first.
  Library first(common);
  if (!first.module) return kNoEnvironment;
  Library second(codes);
  if (!second.module) return kNoEnvironment;
  using DefaultCode = DWORD(WINAPI*)();
  auto query = reinterpret_cast<DefaultCode>(reinterpret_cast<void*>(GetProcAddress(second.module, "WseGetDefaultCode")));
  if (!query) return kNoEnvironment;
  // Only the low word counts: 0x10001 is taken as 1.
  switch (query() & 0xFFFF) {
    case 1:
    case 21: return kSimplifiedChinese;
    case 2: return kTraditionalChinese;
    case 932: return kJapaneseCodePage;
    default: return kNoEnvironment;
  }
}

}  // namespace

int ProbeEnvironment() {
  bool found = false;
  EnumWindows(FindChineseStar, reinterpret_cast<LPARAM>(&found));
  if (found) return kSimplifiedChinese;
  return RichwinEnvironment();
}

}  // namespace langsetup
