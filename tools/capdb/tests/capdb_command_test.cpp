// capdb as a process of its own: files it cannot take are named, with a
// failing exit, never an uncaught exception.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <plat/root.h>

// POSIX leaves this declaration to the program. Passing it to posix_spawn hands the child the
// current environment, including a BREVANT_ROOT changed by setenv.
extern char** environ;

namespace {

struct Outcome {
  int exit = -1;  // 128 + signal for a crash
  std::string err;
};

// Runs the program with its stderr sent to a file, waits for it to end, then reads that file. The
// argv pointers point into args, so args must not change once they are taken. If the spawn fails,
// exit stays -1.
Outcome RunCapdb(std::vector<std::string> args) {
  args.insert(args.begin(), CAPDB_PROGRAM);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string err = plat::root::Path() + "/capdb-stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  Outcome r;
  if (posix_spawn(&pid, CAPDB_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream f(err);
  r.err.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return r;
}

// Each case fails in ReadAll, hence exit code 2. The text is compared whole, so a further line on
// stderr would fail the test too.
TEST(CapdbCommand, FilesItCannotTakeAreNamed) {
  const std::string folder = plat::root::Path();
  const std::string empty = folder + "/empty.qzc", missing = folder + "/none.qzc";
  std::ofstream(empty).close();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"check", folder}, folder + ": is a directory\n"},
      {{"check", missing}, missing + ": No such file or directory\n"},
      {{"check", empty}, empty + ": is empty\n"},
      {{"compile", folder, folder + "/out.qzc"}, folder + ": is a directory\n"},
      {{"install", folder, "X.QZC"}, folder + ": is a directory\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = RunCapdb(c.args);
    EXPECT_EQ(r.exit, 2) << c.message;
    EXPECT_EQ(r.err, c.message);
  }
}

// Installing a model sets a machine up, so it alone makes a root that BREVANT_ROOT names.
TEST(CapdbCommand, InstallMakesTheRootItIsGiven) {
  const std::string fresh = plat::root::Path() + "/fresh-root";
  const std::string saved = plat::root::Path();
  setenv("BREVANT_ROOT", fresh.c_str(), 1);
  const Outcome check = RunCapdb({"install", CAPDB_MODEL_FILE, "BRV1400.QZC"});
  // The old root goes back before the checks, so later tests in this process do not inherit the
  // fresh one.
  setenv("BREVANT_ROOT", saved.c_str(), 1);
  EXPECT_EQ(check.exit, 0) << check.err;
  EXPECT_TRUE(std::filesystem::exists(fresh + "/drive_c/WINNT/BRV1400.QZC"));
}

}  // namespace
