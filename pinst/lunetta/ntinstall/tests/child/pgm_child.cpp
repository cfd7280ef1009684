// A program that Pgm steps start: after a pause long enough that only a
// waiting step sees the result, it adds its working directory and command
// line as one line to C:\pgm.txt.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <nt/base.h>

#include <nt/file.h>
#include <nt/winmain.h>
#include <plat/root.h>
#include <plat/text.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  WCHAR dir[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, dir);
  std::string host;
  if (plat::path::ToHost(u"C:\\pgm.txt", &host) != 0) return 2;
  std::ofstream out(host, std::ios::app);
  out << plat::ToUtf8(dir) << "|" << plat::ToUtf8(commandLine ? commandLine : u"") << "\n";
  return 7;
}
