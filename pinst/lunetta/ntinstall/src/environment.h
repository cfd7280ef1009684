// Questions about the machine, from which the run-time symbols are made.
#pragma once

#include <cstdint>

#include "utility.h"

// Chinese shells, in the order they are looked for.
enum ChineseShell : int32_t {
  kNoChineseShell = 0,
  kShellRichwin = 1,
  kShellCStar = 2,
  kShellTwin = 3,
};

enum OSVersionClass : int32_t {
  kOSUnknown = 0,
  kOSWin32s = 1,
  kOSWin95 = 2,
  kOSWinNT351 = 3,
  kOSWinNT40 = 4,
};

class CEnvironment {
 public:
  // The first of RICHWIN, CSTAR, TWIN40CC loaded in this process.
  int32_t IsChineseShellLoaded() const;
  WString GetShellLanguage() const;
  // Three-letter code (LNG) of the system default language, or its name
  // (LANGUAGE) with nameFlag.
  WString GetLanguageCode(bool nameFlag) const;
  int32_t GetOSVersionClass() const;
  WString GetOSName() const;
  bool IsNT40() const { return GetOSVersionClass() == kOSWinNT40; }
  // Member of the local Administrators group, from the token's groups.
  bool IsAdministrator() const;
  bool IsNECKeyboard() const;
  // Free space for the caller under the root path, in kilobytes.
  bool GetFreeDiskSpaceKB(WView rootPath, uint64_t& kilobytes) const;
};

CEnvironment* GetEnvironment();
void DeleteEnvironment();
