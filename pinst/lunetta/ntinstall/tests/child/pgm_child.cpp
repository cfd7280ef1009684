// A program that Pgm steps start: after a pause long enough that only a
// waiting step sees the result, it adds its working directory and command
// line as one line to C:\pgm.txt. With the argument "hold" it first waits
// (at most 20 s) for the file C:\release, and adds "released" or "timeout";
// with "window" it adds whether the installer's main window exists and is
// hidden.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <nt/base.h>

#include <nt/file.h>
#include <nt/user.h>
#include <nt/winmain.h>
#include <plat/root.h>
#include <plat/text.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::u16string line = commandLine ? commandLine : u"";
  std::string outcome;
  if (line.find(u"hold") != std::u16string::npos) {
    std::string release;
    plat::path::ToHost(u"C:\\release", &release);
    outcome = "|timeout";
    for (int i = 0; i < 400; ++i) {
      if (std::ifstream(release).good()) {
        outcome = "|released";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (line.find(u"window") != std::u16string::npos) {
    HWND main = FindWindowW(nullptr, u"QZ Brevant Installer");
    outcome += !main ? "|no main window" : IsWindowVisible(main) ? "|visible main window" : "|hidden main window";
  }
  WCHAR dir[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, dir);
  std::string host;
  if (plat::path::ToHost(u"C:\\pgm.txt", &host) != 0) return 2;
  std::ofstream out(host, std::ios::app);
  out << plat::ToUtf8(dir) << "|" << plat::ToUtf8(line) << outcome << "\n";
  return 7;
}
