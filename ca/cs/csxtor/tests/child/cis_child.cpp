// A helper program for the settings-store tests: uses a store as another
// process (and, through BREVANT_USER, as another user).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <crossinstancestore.h>
#include <nt/winmain.h>
#include <plat/child_io.h>
#include <plat/text.h>

namespace {

using plat::testing::Say;
using plat::testing::Split;

CISType TypeOf(const std::string& s) { return static_cast<CISType>(std::atoi(s.c_str())); }

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  auto a = Split(commandLine);
  if (a.empty()) return 100;
  auto w = [](const std::string& s) { return plat::ToUtf16(s); };

  // type, section, key prefix, count, start file: once the start file exists,
  // stores the words prefix0..prefixN-1, each of value i, one store per write.
  if (a[0] == "store-words" && a.size() == 6) {
    while (::access(a[5].c_str(), F_OK) != 0) ::usleep(500);
    int n = std::atoi(a[4].c_str());
    for (int i = 0; i < n; ++i) {
      CISErr e;
      CrossInstanceStore s(&e, w(a[2]).c_str(), 0, TypeOf(a[1]), u"");
      unsigned short value = static_cast<unsigned short>(i);
      if (e != CISErrOK || s.StoreWord(w(a[3] + std::to_string(i)).c_str(), value) != CISErrOK) return 1;
    }
    return 0;
  }
  // type, section, key, answer file: says the stored string, or "<missing>".
  if (a[0] == "get" && a.size() == 5) {
    CISErr e;
    CrossInstanceStore s(&e, w(a[2]).c_str(), 0, TypeOf(a[1]), u"");
    WCHAR buf[256];
    Say(a[4], s.RetrieveStr(w(a[3]).c_str(), buf, 256) == CISErrOK ? plat::ToUtf8(buf) : "<missing>");
    return 0;
  }
  return 100;
}
