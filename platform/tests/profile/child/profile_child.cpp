// A helper program for the profile tests: writes or reads entries of an INI
// file as another process (and, through BREVANT_USER, as another user).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nt/profile.h>
#include <nt/winmain.h>
#include <plat/child_io.h>
#include <plat/text.h>

namespace {

using plat::testing::Say;
using plat::testing::Split;

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  auto a = Split(commandLine);
  if (a.empty()) return 100;
  auto w = [](const std::string& s) { return plat::ToUtf16(s); };

  // file, section, key prefix, count, start file: writes prefix0..prefixN-1
  // once the start file exists, each with its own name as the value.
  if (a[0] == "write-keys" && a.size() == 6) {
    while (::access(a[5].c_str(), F_OK) != 0) ::usleep(500);
    int n = std::atoi(a[4].c_str());
    for (int i = 0; i < n; ++i) {
      std::u16string key = w(a[3] + std::to_string(i));
      if (!WritePrivateProfileStringW(w(a[2]).c_str(), key.c_str(), key.c_str(), w(a[1]).c_str())) return 1;
    }
    return 0;
  }
  // file, section, key, answer file: says the value, or "<missing>".
  if (a[0] == "get" && a.size() == 5) {
    WCHAR buf[256];
    GetPrivateProfileStringW(w(a[2]).c_str(), w(a[3]).c_str(), u"<missing>", buf, 256, w(a[1]).c_str());
    Say(a[4], plat::ToUtf8(buf));
    return 0;
  }
  // file, section, key, count, answer file: reads the key count times and
  // says "ok" when every read gave a whole value of one letter repeated, else
  // what it read.
  if (a[0] == "watch" && a.size() == 6) {
    int n = std::atoi(a[4].c_str());
    for (int i = 0; i < n; ++i) {
      WCHAR buf[512];
      DWORD len = GetPrivateProfileStringW(w(a[2]).c_str(), w(a[3]).c_str(), u"", buf, 512, w(a[1]).c_str());
      bool whole = len == 300;
      for (DWORD j = 1; whole && j < len; ++j) whole = buf[j] == buf[0];
      if (!whole) {
        Say(a[5], "bad:" + plat::ToUtf8(buf));
        return 0;
      }
    }
    Say(a[5], "ok");
    return 0;
  }
  // file, section, key, value
  if (a[0] == "put" && a.size() == 5)
    return WritePrivateProfileStringW(w(a[2]).c_str(), w(a[3]).c_str(), w(a[4]).c_str(), w(a[1]).c_str()) ? 0 : 1;
  return 100;
}
