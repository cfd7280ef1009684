// A helper program for the multi-process tests of message boxes and debug
// output: "msgbox TYPE WORDS..." shows a box with the words as its text and
// exits with the answer; "debug COUNT TAG" writes COUNT debug lines.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nt/kernel.h>
#include <nt/winmain.h>
#include <plat/text.h>

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  std::string line = plat::ToUtf8(commandLine);
  auto next = [&line]() {
    size_t sp = line.find(' ');
    std::string word = line.substr(0, sp);
    line = sp == std::string::npos ? std::string() : line.substr(sp + 1);
    return word;
  };
  std::string cmd = next();
  if (cmd == "msgbox") {
    UINT type = UINT(std::strtoul(next().c_str(), nullptr, 0));
    return MessageBoxW(nullptr, plat::ToUtf16(line).c_str(), u"Child", type);
  }
  if (cmd == "debug") {
    int count = std::atoi(next().c_str());
    for (int i = 0; i < count; ++i) {
      char text[128];
      std::snprintf(text, sizeof text, "%s line %d of the child", line.c_str(), i);
      OutputDebugStringA(text);
    }
    return 0;
  }
  return 100;
}
