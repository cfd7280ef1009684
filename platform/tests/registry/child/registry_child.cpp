// A helper program for the registry tests: reads and writes keys as another
// process (and, through BREVANT_USER, as another user).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nt/registry.h>
#include <nt/winmain.h>
#include <plat/child_io.h>
#include <plat/text.h>

namespace {

using plat::testing::Say;
using plat::testing::Split;

HKEY Root(const std::string& name) {
  if (name == "HKLM") return HKEY_LOCAL_MACHINE;
  if (name == "HKCU") return HKEY_CURRENT_USER;
  if (name == "HKU") return HKEY_USERS;
  return nullptr;
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  auto a = Split(commandLine);
  if (a.empty()) return 100;
  auto w = [](const std::string& s) { return plat::ToUtf16(s); };

  // root, path, value, answer file: says "ok:<string>" or "error:<code>".
  if (a[0] == "query" && a.size() == 5) {
    HKEY k;
    LONG e = RegOpenKeyExW(Root(a[1]), w(a[2]).c_str(), 0, KEY_QUERY_VALUE, &k);
    if (e == ERROR_SUCCESS) {
      WCHAR buf[128] = {};
      DWORD size = sizeof buf - sizeof(WCHAR);
      e = RegQueryValueExW(k, w(a[3]).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
      RegCloseKey(k);
      if (e == ERROR_SUCCESS) {
        Say(a[4], "ok:" + plat::ToUtf8(buf));
        return 0;
      }
    }
    Say(a[4], "error:" + std::to_string(e));
    return 0;
  }
  // prefix, count, start file: once the start file exists, creates
  // HKLM\SOFTWARE\Race\<prefix><i> and sets the DWORD <prefix><i> = i in
  // HKLM\SOFTWARE\Race.
  if (a[0] == "race" && a.size() == 4) {
    while (::access(a[3].c_str(), F_OK) != 0) ::usleep(500);
    HKEY race;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Race", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &race, nullptr))
      return 1;
    int n = std::atoi(a[2].c_str());
    for (int i = 0; i < n; ++i) {
      std::u16string name = w(a[1] + std::to_string(i));
      HKEY sub;
      if (RegCreateKeyExW(race, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr)) return 2;
      RegCloseKey(sub);
      DWORD v = DWORD(i);
      if (RegSetValueExW(race, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4)) return 3;
    }
    RegCloseKey(race);
    return 0;
  }
  return 100;
}
