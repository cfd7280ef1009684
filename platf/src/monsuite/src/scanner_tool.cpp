#include "scanner_tool.h"

#include <string>

#include <nt/file.h>
#include <nt/msgbox.h>
#include <nt/profile.h>
#include <nt/registry.h>

#include <cssystem.h>

#include "request_done.h"

namespace statmon {
namespace {

constexpr DWORD kDirectoryBytes = 512;
constexpr DWORD kDirectoryChars = 512;
constexpr SHORT kShowNormal = 1;
constexpr UINT kErrorBox = MB_OK | MB_ICONSTOP | MB_TASKMODAL;

void Tell(const char16_t* text, const char16_t* title) { MessageBoxW(nullptr, text, title, kErrorBox); }

// False when the key cannot be opened (the user has been told).
bool DirectoryFromRegistry(std::u16string& directory) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kScannerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    Tell(kScannerKey, u"Registry open error");
    return false;
  }
  WCHAR value[kDirectoryBytes / sizeof(WCHAR) + 1] = {};
  DWORD size = kDirectoryBytes;
  DWORD type = 0;
  if (RegQueryValueExW(key, kScannerDirectoryValue, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
          ERROR_SUCCESS &&
      type == REG_SZ)
    directory = value;
  RegCloseKey(key);
  return true;
}

void DirectoryFromProfile(std::u16string& directory) {
  WCHAR value[kDirectoryChars] = {};
  GetPrivateProfileStringW(u"Preferences", u"Default Directory", u"", value, kDirectoryChars, u"PRNSHARE.INI");
  directory = value;
}

}  // namespace

const char16_t* ScannerToolOf(UINT requestCode) {
  switch (requestCode) {
    case 53: return u"scantool1.exe";
    case 54: return u"scantool2.exe";
    case 55: return u"scantool3.exe";
    default: return nullptr;
  }
}

void StartScannerTool(const char16_t* programFile) {
  std::u16string directory;
  const CSOSVersion os = CSGetOSVersion();
  if (os == CSOSWinNT || os == CSOSWin95) {
    if (!DirectoryFromRegistry(directory)) return;
  } else {
    DirectoryFromProfile(directory);
  }
  if (directory.empty()) {
    Tell(u"The Scanner Service location was not found", u"Error");
    return;
  }
  SetCurrentDirectoryW(directory.c_str());
  // Quoted, since the line is split without an application name: a folder
  // with blanks would otherwise start its first word. A stored folder with
  // a quote in it could end the quotes early, so it starts nothing.
  LONG started = CSSYS_PROCESS_NOT_STARTED;
  if (directory.find(u'"') == std::u16string::npos && programFile) {
    std::u16string line = u"\"" + directory + u"\\" + programFile + u"\"";
    started = CSCreateProcess(line.c_str(), kShowNormal);
  }
  if (started != 0) Tell(u"The Scanner Service could not be performed", u"Error");
  RequestDone() = true;
}

}  // namespace statmon
