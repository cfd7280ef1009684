// What the utilities' tests share: the recording stand-in's log, the
// message-box log, and starting a built program in the test's root.
#pragma once

#include <string>
#include <vector>

namespace utiltest {

// One start recorded by the stand-in program startrec.
struct Start {
  std::string commandLine;
  int show = -1;
  std::string directory;
};
// Waits until `count` starts were recorded (at most 30 s) and answers them.
std::vector<Start> WaitForStarts(size_t count);
// The starts recorded so far.
std::vector<Start> Starts();

// One message box of log/messagebox.log.
struct Box {
  std::string caption, text;
  unsigned type = 0;
};
std::vector<Box> Boxes();

// Runs a program of the module folder with Linux arguments and waits for
// its exit code.
int RunProgram(const std::string& name, const std::vector<std::string>& args);

// Copies the stand-in startrec to a Windows path of the machine, so that
// path runs it.
bool PlaceRecorder(const std::u16string& windowsPath);

}  // namespace utiltest
