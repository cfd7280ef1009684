// pclpages as a process of its own: what it says of files that hold no
// stream, and which job of a port file it draws.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  // Stays -1 when the program could not be started, which matches none of the exit codes the tests
  // expect.
  int exit = -1;  // 128 + signal for a crash
  std::string out, err;
};

// A file that cannot be opened gives an empty string, the same as an empty file, so a caller that
// needs the contents has to check for that.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class Pclpages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders.
    // Tests within one process reuse the path, which TearDown empties between them.
    folder_ = std::filesystem::temp_directory_path() / ("pclpages-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), PCLPAGES_PROGRAM);
    std::vector<char*> argv;
    // argv points into the strings of args, so the program name has to be inserted before this
    // loop: a later insertion could move the strings and leave the pointers dangling.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = folder_ + "/out.txt", err = folder_ + "/err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files, not pipes, so the child cannot block on a full pipe while waitpid
    // waits for it. O_TRUNC lets a test call Run several times and see just the latest run's text.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    Outcome r;
    if (posix_spawn(&pid, PCLPAGES_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      // A child killed by signal 11 gives 139, so a crash is not taken for the program's own exit
      // code 1.
      r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }

  std::string folder_;
};

TEST_F(Pclpages, FilesThatHoldNoStreamAreNamedAndFail) {
  std::ofstream(folder_ + "/empty.prn").close();
  // Not an empty file: its 64 zero bytes are padding between commands, hence the different message
  // below.
  std::ofstream(folder_ + "/blank.prn") << std::string(64, '\0');
  const std::string prefix = folder_ + "/page";
  struct Case {
    std::string stream;
    std::string message;
  } cases[] = {
      {folder_, "pclpages: " + folder_ + ": is a directory\n"},
      {folder_ + "/none.prn", "pclpages: " + folder_ + "/none.prn: No such file or directory\n"},
      {folder_ + "/empty.prn", "pclpages: " + folder_ + "/empty.prn: is empty: it holds no page\n"},
      {folder_ + "/blank.prn", "pclpages: " + folder_ + "/blank.prn: holds no page\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = Run({c.stream, prefix});
    EXPECT_EQ(r.exit, 1) << c.stream;
    EXPECT_EQ(r.err, c.message);
  }
  // The file is empty too, yet the message is about the job number: a bad option is reported ahead
  // of what the file holds.
  const Outcome badJob = Run({"--job", "0", folder_ + "/empty.prn", prefix});
  EXPECT_EQ(badJob.exit, 1);
  EXPECT_EQ(badJob.err, "pclpages: --job takes a number from 1, not '0'\n");
  EXPECT_FALSE(std::filesystem::exists(prefix + "-001.png"));
}

TEST_F(Pclpages, APortFileOfTwoJobsGivesTheLastJobUnlessOneIsNamed) {
  // Two streams of the corpus, one after the other, as a FILE: port keeps them.
  const std::string first = Slurp(PCLPAGES_CORPUS "/configured.prn"), second = Slurp(PCLPAGES_CORPUS "/method2.prn");
  // Without this a corpus file that cannot be read would come back empty, and the port file would
  // hold fewer than two jobs.
  ASSERT_FALSE(first.empty() || second.empty());
  std::ofstream(folder_ + "/port.prn", std::ios::binary) << first << second;
  const std::string port = folder_ + "/port.prn", prefix = folder_ + "/page";
  struct Case {
    std::vector<std::string> options;
    std::string out;  // its first two lines
    int exit;
  } cases[] = {
      {{}, "job 2 of 2\npage 1: 1048 x 6 at 300 x 300 dpi", 0},
      {{"--job", "1"}, "job 1 of 2\npage 1: 4800 x 604 at 600 x 600 dpi", 0},
      {{"--job", "1", "--dpi", "300"}, "job 1 of 2\npage 1: 2400 x 302 at 300 x 300 dpi", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {port, prefix});
    const Outcome r = Run(args);
    EXPECT_EQ(r.exit, c.exit) << r.err;
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    EXPECT_TRUE(std::filesystem::exists(prefix + "-001.png"));
  }
  const Outcome third = Run({"--job", "3", port, prefix});
  EXPECT_EQ(third.exit, 1);
  EXPECT_EQ(third.err, "pclpages: " + port + " holds 2 jobs, no job 3\n");
}

// A stream of a few bytes can declare a page of billions of pixels (a row
// 204,040 pixels wide and one 65,000 rows below it): that page is refused
// at once, the pages around it are drawn, and a smaller grid draws it.
TEST_F(Pclpages, APageTooLargeToDrawIsRefusedAndTheOthersAreDrawn) {
  const std::string small = "\x1b*r1A\x1b*b1W\xff\x1b*rC\x0c";
  // The first row is at 0 and leaves the position at 1; the move of 65000 puts the second at
  // 65001, so the page is 65002 lines high. The form feed at the end closes the page and lets the
  // next one start.
  const std::string huge = "\x1b*r204040S\x1b*r1A\x1b*b1W\xff\x1b*b65000Y\x1b*b1W\xff\x1b*rC\x0c";
  // The escape and the E are separate literals because E is a hex digit and \x1bE would be read as
  // one escape.
  std::ofstream(folder_ + "/huge.prn", std::ios::binary) << "\x1b" "E\x1b*t300R" << small << huge << small;
  const std::string prefix = folder_ + "/page";
  const Outcome r = Run({folder_ + "/huge.prn", prefix});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "page 2: 204040 x 65002 pixels at 300 x 300 dpi is more than the 268435456 pixels a page is drawn "
                   "with; give a smaller --dpi\n");
  EXPECT_TRUE(std::filesystem::exists(prefix + "-001.png"));
  EXPECT_FALSE(std::filesystem::exists(prefix + "-002.png"));
  EXPECT_TRUE(std::filesystem::exists(prefix + "-003.png"));
  // At 4 dpi in place of 300 both sides shrink 75 times, to roughly 2.4 million pixels, well under
  // the limit.
  const Outcome coarse = Run({"--dpi", "4", folder_ + "/huge.prn", prefix});
  EXPECT_EQ(coarse.exit, 0) << coarse.err;
  EXPECT_TRUE(std::filesystem::exists(prefix + "-002.png"));
}

}  // namespace
