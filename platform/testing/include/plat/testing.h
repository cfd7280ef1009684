// Test support: a fresh machine root per test and real child processes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace plat::testing {

// A new temporary machine root that this process uses from now on (and its
// children through BREVANT_ROOT). Its module folder is the build's. Removed
// at destruction unless BREVANT_KEEP_ROOT is set.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The build's module folder (programs and libraries of the system).
std::string ModuleDir();

// A program of the module folder (or the one an absolute path names), started
// directly (not through the platform's CreateProcess), with the environment
// of this process. With an `errorFile`, its standard error goes to that file
// and Error() reads it back.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args, const std::string& errorFile = {});
  ~Child();  // kills a child that is still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Exit code, or 128+signal; -1 when not started. Waits at most timeoutMs.
  int Wait(int timeoutMs = 30000);
  void Kill();
  std::string Error() const;

 private:
  std::string errorFile_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// Reads a line the child writes to a file in the root (a simple rendezvous):
// waits until the file exists and holds a full line.
std::string WaitForFileLine(const std::string& path, int timeoutMs = 30000);

}  // namespace plat::testing
