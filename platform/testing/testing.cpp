/*
 * Gives each test its own machine root in a temporary folder and runs helper programs as real
 * processes. A Child is spawned in its constructor and then polled by Wait, which stores the exit
 * status once; that stored status is what Kill and the destructor check before touching the pid.
 * Children inherit this process's environment, so a TempRoot has to exist before them.
 * WaitForFileLine polls for a child's answer in the same 2 ms steps.
 */
#include <plat/testing.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <plat/root.h>

extern char** environ;

namespace plat::testing {

std::string ModuleDir() { return BREVANT_MODULE_DIR; }

TempRoot::TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/brevant-root-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, terminated buffer.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!::mkdtemp(buf.data())) std::abort();
  path_ = buf.data();
  plat::root::Use(path_);
  // Set after Use, because the setting belongs to the root in use.
  plat::machine::Set("ModuleDir", ModuleDir());
}

TempRoot::~TempRoot() {
  if (std::getenv("BREVANT_KEEP_ROOT")) return;
  std::error_code ec;
  // The error_code form doesn't throw on a failed removal, which matters in a destructor.
  std::filesystem::remove_all(path_, ec);
}

Child::Child(const std::string& program, const std::vector<std::string>& args, const std::string& errorFile)
    : errorFile_(errorFile) {
  std::string path = !program.empty() && program[0] == '/' ? program : ModuleDir() + "/" + program;
  // The pointers borrow from `path` and `args`, which both live until the spawn has returned.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (!errorFile_.empty())
    ::posix_spawn_file_actions_addopen(&actions, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  ::posix_spawn_file_actions_destroy(&actions);
}

std::string Child::Error() const {
  if (errorFile_.empty()) return {};
  std::ifstream f(errorFile_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Child::~Child() {
  if (pid_ > 0 && status_ < 0) {
    Kill();
    // Reaps the killed child, which would otherwise stay a zombie.
    Wait();
  }
}

void Child::Kill() {
  // Once the child is reaped its pid may be given to another process, so no signal is sent then.
  if (pid_ > 0 && status_ < 0) ::kill(pid_, SIGKILL);
}

// A time-out returns -1 and leaves the child running, so Wait can be called again. Even a timeout
// of 0 checks once. A child ended by SIGKILL (9) gives 128 + 9 = 137.
int Child::Wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  if (status_ >= 0) return status_;
  for (int waited = 0;; waited += 2) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (waited >= timeoutMs) return -1;
    timespec ts{0, 2000000};
    ::nanosleep(&ts, nullptr);
  }
}

std::string WaitForFileLine(const std::string& path, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 2) {
    std::ifstream f(path);
    std::string line;
    // getline reaches the end of the file only when the newline is missing, so eof marks a line
    // still being written.
    if (f && std::getline(f, line) && !f.eof()) return line;
    if (f) {
      // A line without its newline is still being written.
    }
    timespec ts{0, 2000000};
    ::nanosleep(&ts, nullptr);
  }
  return {};
}

}  // namespace plat::testing
