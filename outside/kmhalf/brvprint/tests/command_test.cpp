// The print command as a process of its own, on a printer whose port is a
// file. Without the printer data that names a user-mode driver the spooler
// takes the job as it comes, so the port's file holds the pieces the
// command wrote: what the driver would have been handed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstring>

#include <nt/file.h>
#include <nt/registry.h>
#include <nt/spooler.h>
#include <plat/text.h>

#include "caps_fixture.h"
#include "flat_png.h"
#include "image_files.h"
#include "model_install.h"
#include "printer_fixture.h"

// POSIX leaves this declaration to the program. Print hands the variable to the child, so a setenv
// made in a test reaches the command.
extern char** environ;

namespace {

// What one run of the command left behind. The exit of -1 stays when the process could not be
// started, and no expected code matches it.
struct Outcome {
  int exit = -1;
  std::string err;
  std::string out;
};

// Each test sets up its printers from here, runs the command through Print and looks at what
// arrived through Port. The test and the command share no memory: they meet in the machine's files
// and registry, in the files under folder_ and in the environment.
class Command : public ::testing::Test {
 protected:
  void SetUp() override {
    printers::AddDriver(u"drvui.DLL");  // the job's DEVMODE comes through it
    // The port is added before the printer, which is attached to it by name below.
    PORT_INFO_1W port{printers::W(u"C:\\out.prn")};
    ASSERT_TRUE(AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&port), printers::W(u"Local Port")))
        << GetLastError();
    printers::AddInitialised(u"Desk", u"Brevant 1400C", u"C:\\out.prn");
    // No graphics driver: the packets themselves reach the port.
    printers::SetData(u"Desk", u"SPLUserModePrinterDriver", std::u16string(1, u'\0'));
    std::string error;
    // The command reads the printer's capabilities from this installed file and fails the job
    // without it, as the last test shows by deleting it.
    ASSERT_TRUE(capdb::InstallModel(captest::ModelFile(), "BRV1400.QZC", error)) << error;
    folder_ = brvprint_test::TempFolder();
  }

  // Runs the command to its end and collects both streams. They go to files rather than pipes, so
  // a child that writes much cannot block on a reader that is still waiting for it. Each run
  // truncates the files of the run before.
  Outcome Print(std::vector<std::string> args) {
    const std::string errFile = folder_ + "/stderr.txt", outFile = folder_ + "/stdout.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program's name becomes argv[0]. It has to go in before the pointers are taken below,
    // because the insertion moves the strings. The vector is a copy, so a caller's table of cases
    // stays as it was.
    args.insert(args.begin(), BRVPRINT_PROGRAM);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn. The
    // list ends with a null pointer, as argv requires.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    Outcome r;
    // posix_spawn returns an error number, with 0 for success, and does not report through -1 and
    // errno.
    if (posix_spawn(&pid, BRVPRINT_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      // The files are read only after the child has ended, when its output is complete.
      waitpid(pid, &status, 0);
      // A child killed by a signal gets 128 plus the signal's number, as in a shell: a
      // segmentation fault, signal 11, gives 139. A crash thus cannot pass for one of the
      // command's own codes, 0 to 3.
      r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.err = brvprint_test::ReadFile(errFile);
    r.out = brvprint_test::ReadFile(outFile);
    return r;
  }

  // Puts a file in the test's folder and returns its full path. The tests build the expected
  // messages from that path, as the command names a file the way it was given.
  std::string Write(const std::string& name, const std::string& text) {
    brvprint_test::WriteFile(folder_ + "/" + name, text);
    return folder_ + "/" + name;
  }

  // The port's file through the machine's own paths.
  static std::string Port() {
    HANDLE f = CreateFileW(u"C:\\out.prn", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A port file that was never made reads as empty, so Port().empty() serves as the check that
    // nothing was printed.
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string bytes(1 << 20, '\0'), all;
    DWORD got = 0;
    while (ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got) all.append(bytes.data(), got);
    CloseHandle(f);
    return all;
  }

  std::string folder_;
};

// Builds the value from the highest byte down: the bytes 00 40 00 80 give 0x80, 0x8000, 0x800040
// and then 0x80004000. The cast to uint8_t keeps a char above 0x7F from being sign-extended over
// the other bits. Nothing checks the range, so the caller must know that four bytes follow the
// offset.
uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(s[at + size_t(i)]);
  return v;
}
uint16_t Le16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

TEST_F(Command, PrintsADescriptionAndReportsThePortBytes) {
  // A binary grey map with one byte a pixel: 20 x 10 needs the 200 bytes that follow the header.
  brvprint_test::WriteFile(folder_ + "/grey.ppm", "P5\n20 10\n255\n" + std::string(200, '\x40'));
  const std::string job = Write("job.brp",
                                "job quality=best\n"
                                "page\n"
                                "image grey.ppm 1in 1in 2in auto\n"
                                "text 1in 4in \"Hello\" size=20\n"
                                "page\n"
                                "rect 1in 1in 1in 1in fill=red\n");
  // Copies, orientation and name come from the command line and the quality from the description,
  // so the one DEVMODE checked below has to combine both sources.
  Outcome r = Print({"-c", "2", "-o", "landscape", "-n", "Named", "Desk", job});
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::string port = Port();
  EXPECT_NE(r.err.find("brvprint: page 1 of 2 done"), std::string::npos) << r.err;
  // The count in the message must equal the size of the port's file. Two copies of two pages are
  // still reported as 2 pages, not 4.
  EXPECT_NE(r.err.find("brvprint: 2 pages printed, " + std::to_string(port.size()) +
                       " bytes written to the port C:\\out.prn\n"),
            std::string::npos)
      << r.err;
  // The StartDoc packet first, its DEVMODE changed for the command line and
  // the description: copies 2, landscape, best quality.
  ASSERT_GT(port.size(), 1320u);
  // A packet starts with its type in four bytes. The DEVMODE follows at 4, so its fields are read
  // at 4 plus their offset in the structure. The StartDoc packet ends with the reset flag at 1316,
  // which puts the next packet at 1320.
  EXPECT_EQ(Le32(port, 0), 0x80004000u);
  EXPECT_EQ(Le16(port, 4 + 86), 2);   // dmCopies
  // DEVMODE counts portrait as 1 and landscape as 2.
  EXPECT_EQ(Le16(port, 4 + 76), 2);   // dmOrientation
  EXPECT_EQ(Le16(port, 4 + 740), 0);  // the private quality: 0, the best
  EXPECT_GT(Le16(port, 4 + 788), 0);  // the paper in pixels: the driver merged the record
  // Five UTF-16 characters and their terminator are 12 bytes. The explicit length keeps the
  // comparison from stopping at the first zero byte.
  EXPECT_EQ(port.substr(4 + 796, 12), std::string("N\0a\0m\0e\0d\0\0\0", 12));  // the job name
  EXPECT_EQ(Le32(port, 1316), 0u);    // not a reset
  EXPECT_EQ(Le32(port, 1320), 0x80008000u);  // StartPage
  EXPECT_EQ(Le32(port, 1324), 0x80010000u);  // NEXTBAND
}

TEST_F(Command, APageOfOtherOrientationResetsTheDevModeBetweenPages) {
  // Two landscape pages, then one that names no orientation and so falls back to the job's
  // portrait. Only the step from the second page to the third may cause a reset.
  const std::string job = Write("turn.brp",
                                "page orientation=landscape\nrect 1in 1in 1in 1in fill=red\n"
                                "page orientation=landscape\nrect 1in 1in 1in 1in fill=red\n"
                                "page\nrect 1in 1in 1in 1in fill=blue\n");
  Outcome r = Print({"Desk", job});
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::string port = Port();
  std::vector<size_t> starts;
  // The type 0x80004000 as it lies in the file, lowest byte first. The length is given because the
  // text begins with a zero byte.
  const std::string startDoc("\x00\x40\x00\x80", 4);
  // The search moves on byte by byte, as it does not know the packets' lengths. The count of two
  // below therefore also expects these four bytes nowhere inside the packets' data.
  for (size_t at = port.find(startDoc); at != std::string::npos; at = port.find(startDoc, at + 1)) starts.push_back(at);
  // The first page's orientation from the start; the third page's by a reset.
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0], 0u);
  EXPECT_EQ(Le16(port, 4 + 76), 2);
  EXPECT_EQ(Le32(port, 1316), 0u);
  EXPECT_EQ(Le16(port, starts[1] + 4 + 76), 1);
  // The second StartDoc packet carries a 1 here, which marks it as a reset within the job, where
  // the first has 0.
  EXPECT_EQ(Le32(port, starts[1] + 1316), 1u);
}

TEST_F(Command, AFilePortCountsTheBytesOfItsOutputFile) {
  printers::AddInitialised(u"Filed", u"Brevant 1400C", u"FILE:");
  const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Filed";
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &k), 0);
  const char16_t file[] = u"C:\\filed.prn";
  // The size is in bytes and includes the terminator, as REG_SZ data should: 12 characters and the
  // zero make 26 bytes.
  ASSERT_EQ(RegSetValueExW(k, u"Output File", 0, REG_SZ, reinterpret_cast<const BYTE*>(file), sizeof file), 0);
  RegCloseKey(k);
  const std::string job = Write("job.brp", "rect 0 0 1in 1in fill=blue\n");
  // Twice: the file grows by each job, and each job counts its own bytes.
  for (int round = 0; round < 2; ++round) {
    Outcome r = Print({"Filed", job});
    ASSERT_EQ(r.exit, 0) << r.err;
    const size_t at = r.err.find("1 pages printed, ");
    ASSERT_NE(at, std::string::npos) << r.err;
    // The text searched for is 17 characters long, so the number starts right after it. stoull
    // stops at the space behind the digits.
    const uint64_t bytes = std::stoull(r.err.substr(at + 17));
    EXPECT_GT(bytes, 1320u);
    EXPECT_NE(r.err.find(" bytes written to the port FILE:\n"), std::string::npos) << r.err;
    HANDLE f = CreateFileW(u"C:\\filed.prn", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // Both rounds print the same job, so the file holds the reported count once after the first
    // round and twice after the second. A command that reported the file's whole size would fail
    // in the second round.
    EXPECT_EQ(GetFileSize(f, nullptr), DWORD(bytes * (round + 1)));
    CloseHandle(f);
  }
}

TEST_F(Command, AnImageIsAPage) {
  // Three bytes for each of the 30 x 20 pixels, 1800 in all.
  std::vector<uint8_t> rgb(30 * 20 * 3, 200);
  ASSERT_TRUE(brvprint_test::WritePng(folder_ + "/a.png", {30, 20, 2, 8, false, rgb, {}, {}}));
  Outcome r = Print({"Desk", folder_ + "/a.png"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.err.find("brvprint: 1 pages printed"), std::string::npos) << r.err;
  // StretchBlt packets carry the image.
  const std::string port = Port();
  // The packet type 0x400, lowest byte first, with the length given because of its zero bytes.
  EXPECT_NE(port.find(std::string("\x00\x04\x00\x00", 4)), std::string::npos);
}

// Exit code 3 stands for a file that cannot be used and 2 for a wrong command line. The last two
// cases also pass the bad description, yet only the option is reported: options are judged before
// files are read.
TEST_F(Command, BadInputIsRefusedBeforeAnyJob) {
  const std::string bad = Write("bad.brp", "page\nrect 0 0 1in 1in\ncircle 1 2 3\n");
  const std::string noImage = Write("noimage.brp", "page\nimage none.png\n");
  // 4 x 4 pixels of three bytes need 48 bytes, and the file has 10.
  const std::string cut = Write("cut.ppm", "P6\n4 4\n255\n" + std::string(10, 'x'));
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string message;
  } cases[] = {
      {{"Desk", bad}, 3, "brvprint: " + bad + ":3: unknown command 'circle'\n"},
      {{"Desk", noImage}, 3, "brvprint: " + noImage + ":2: " + folder_ + "/none.png: No such file or directory\n"},
      {{"Desk", cut}, 3, "brvprint: " + cut + ": file ends early: 10 bytes of pixels, 48 needed\n"},
      {{"Desk", folder_ + "/missing.brp"}, 3, "brvprint: " + folder_ + "/missing.brp: No such file or directory\n"},
      {{"-q", "superb", "Desk", bad}, 2, "brvprint: unknown quality 'superb'\n"},
      {{"-c", "0", "Desk", bad}, 2, "brvprint: copies must be 1 to 99, not '0'\n"},
  };
  for (const Case& c : cases) {
    Outcome r = Print(c.args);
    EXPECT_EQ(r.exit, c.exit) << c.message;
    // The whole of standard error is compared, so a second message would fail the case too.
    EXPECT_EQ(r.err, c.message);
  }
  Outcome usage = Print({"Desk"});
  EXPECT_EQ(usage.exit, 2);
  // rfind with position 0 can match only at the start, which makes it a test for a prefix.
  EXPECT_EQ(usage.err.rfind("usage: brvprint", 0), 0u) << usage.err;
  // One look at the end covers all the runs above, since none of them may leave anything in the
  // port's file.
  EXPECT_TRUE(Port().empty());
}

// Options anywhere, in either spelling; each case's copies (dmCopies) and
// orientation (dmOrientation) show in the StartDoc packet's DEVMODE.
TEST_F(Command, OptionsComeAnywhereInShortOrLongForm) {
  const std::string job = Write("job.brp", "rect 0 0 1in 1in fill=blue\n");
  const std::string dashed = Write("-dashed.brp", "rect 0 0 1in 1in fill=red\n");
  struct Case {
    std::vector<std::string> args;
    int copies, orientation;
  } cases[] = {
      {{"Desk", job, "-c", "3"}, 3, 1},
      {{"Desk", "-o", "landscape", job, "-c3"}, 3, 2},
      {{"--copies=4", "Desk", job, "--orientation", "landscape"}, 4, 2},
      {{"Desk", job, "--quality=best", "--name", "Long", "--copies", "2"}, 2, 1},
      // After "--" a word that looks like an option is a file.
      {{"-c", "5", "Desk", "--", dashed}, 5, 1},
  };
  for (const Case& c : cases) {
    // The checks read the packet at offset 0, so what the case before printed has to go first. In
    // the first round there is no file yet, and that error is accepted.
    ASSERT_TRUE(DeleteFileA("C:\\out.prn") || GetLastError() == ERROR_FILE_NOT_FOUND);
    Outcome r = Print(c.args);
    ASSERT_EQ(r.exit, 0) << c.args[1] << ": " << r.err;
    const std::string port = Port();
    ASSERT_GT(port.size(), 1320u);
    EXPECT_EQ(Le16(port, 4 + 86), c.copies) << c.args[1];
    EXPECT_EQ(Le16(port, 4 + 76), c.orientation) << c.args[1];
  }
}

TEST_F(Command, HelpAndWrongWordsAreNamed) {
  Outcome help = Print({"--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: brvprint [OPTION]... PRINTER FILE...\n", 0), 0u) << help.out;
  for (const char* part : {"--copies=N", "--quality=Q", "A page description is", "image FILE [X Y W H]", "Exit codes"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  // The short form after a printer's name gives the same text, with no file asked for.
  EXPECT_EQ(Print({"Desk", "-h"}).out, help.out);

  const std::string job = Write("job.brp", "rect 0 0 1in 1in fill=blue\n");
  const std::string faces = Write("faces.brp", "text 1in 1in \"Hi\" face=\"No Such Face\"\n");
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string message;  // the whole of standard error, or its first line
  } cases[] = {
      {{"--colour", "Desk", job}, 2, "brvprint: unknown option '--colour'\n"},
      {{"Desk", job, "-x"}, 2, "brvprint: unknown option '-x'\n"},
      {{"--help=yes"}, 2, "brvprint: unknown option '--help=yes'\n"},
      {{"Desk", job, "--copies"}, 2, "brvprint: option '--copies' needs a value\n"},
      {{"--quality=superb", "Desk", job}, 2, "brvprint: unknown quality 'superb'\n"},
      {{"-p", "9999", "Desk", job}, 1, "brvprint: paper 9999 is not a paper of Brevant 1400C\n"},
      {{"Desk", job, "--paper=270"}, 0, ""},  // a paper of the model's list
      {{"-m", "9", "Desk", job}, 1, "brvprint: media 9 is not a media of Brevant 1400C\n"},
      {{"Desk", folder_}, 3, "brvprint: " + folder_ + ": is a directory\n"},
      {{"Desk", faces}, 0,
       "brvprint: warning: " + faces +
           ":1: no font face \"No Such Face\" on this machine; the default face \"DejaVu Sans\" is used instead\n"},
  };
  for (const Case& c : cases) {
    Outcome r = Print(c.args);
    EXPECT_EQ(r.exit, c.exit) << c.message << r.err;
    // A successful run goes on to report its pages, so only the start is compared. For the case
    // with an empty message the exit code alone decides.
    if (c.exit == 0)
      EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
    else
      EXPECT_EQ(r.err, c.message);
  }
}

TEST_F(Command, AMachineRootThatDoesNotExistIsReportedAndNotMade) {
  const std::string job = Write("job.brp", "rect 0 0 1in 1in fill=blue\n");
  const std::string typo = folder_ + "/no-such-root";
  // Copied into a string, because the pointer from getenv may not outlive the setenv below. The
  // variable must be set when the test starts.
  const std::string saved = std::getenv("BREVANT_ROOT");
  setenv("BREVANT_ROOT", typo.c_str(), 1);
  Outcome missing = Print({"Desk", job});
  unsetenv("BREVANT_ROOT");
  Outcome unset = Print({"Desk", job});
  // Put back before the checks, so later code in this process finds its machine root whatever they
  // give.
  setenv("BREVANT_ROOT", saved.c_str(), 1);
  EXPECT_EQ(missing.exit, 1);
  EXPECT_EQ(missing.err.rfind("brvprint: the machine root " + typo + " (BREVANT_ROOT) does not exist", 0), 0u)
      << missing.err;
  // A single line break: the failure is told in one line, with no further errors after it.
  EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1);
  EXPECT_FALSE(std::filesystem::exists(typo));
  EXPECT_EQ(unset.exit, 1);
  EXPECT_EQ(unset.err.rfind("brvprint: no machine root: set BREVANT_ROOT", 0), 0u) << unset.err;
}

// What a page's images come to at the printer's resolution has a limit in
// the band engine: it is named before anything is sent.
TEST_F(Command, APageWhoseImagesExceedWhatAPageHoldsIsRefusedFirst) {
  // At three bytes a pixel this is 99,000,000 bytes, about 94 MiB, before any scaling to the
  // printer's resolution.
  ASSERT_TRUE(brvprint_test::WriteFlatPng(folder_ + "/sheet.png", 5000, 6600, 90, 90, 90));
  // Twelve images of a whole page each; one alone prints (the second page).
  std::string text = "job quality=best\npage\n";
  for (int i = 0; i < 12; ++i) text += "image sheet.png\n";
  const std::string job = Write("twelve.brp", text + "page\nimage sheet.png\n");
  Outcome r = Print({"Desk", job});
  EXPECT_EQ(r.exit, 3);
  EXPECT_NE(r.err.find("brvprint: page 1: its images come to "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" MiB at the printer's resolution; a page holds at most 192 MiB of them\n"),
            std::string::npos)
      << r.err;
  // The second page would print on its own, but the first page's fault keeps the whole job from
  // being sent.
  EXPECT_TRUE(Port().empty());
}

TEST_F(Command, DamagedPixelsFoundMidJobAbortTheJob) {
  std::vector<uint8_t> noise(64 * 64 * 3);
  uint32_t seed = 7;
  // A simple generator with a fixed seed, so each run makes the same picture. It wraps at 32 bits,
  // and bits 16 to 23 are taken because the low ones repeat soon. The seed 7 gives 3429651764
  // first, and from it the byte 108.
  for (auto& b : noise) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
  ASSERT_TRUE(brvprint_test::WritePng(folder_ + "/noise.png", {64, 64, 2, 8, false, noise, {}, {}}));
  const std::string png = brvprint_test::ReadFile(folder_ + "/noise.png");
  // Noise hardly compresses, so half of the file still has the header but lacks many rows. The
  // damage then shows only when the pixels are decoded, unlike the short PPM file above, which is
  // refused at the start.
  brvprint_test::WriteFile(folder_ + "/noise.png", png.substr(0, png.size() / 2));
  const std::string job = Write("cut.brp", "rect 0 0 1in 1in fill=blue\nimage noise.png 1in 1in 2in 2in\n");
  Outcome r = Print({"Desk", job});
  EXPECT_EQ(r.exit, 3);
  EXPECT_NE(r.err.find("brvprint: page 1: " + job + ":2: " + folder_ + "/noise.png: corrupt image data"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(Port().empty());  // the job was aborted: nothing reached the port
  // The same image given on its own: named with its row, without a line.
  r = Print({"Desk", folder_ + "/noise.png"});
  EXPECT_EQ(r.exit, 3);
  EXPECT_NE(r.err.find("brvprint: page 1: " + folder_ + "/noise.png: corrupt image data at row "), std::string::npos)
      << r.err;
  // An image given on its own has no line in a description, and a line number of 0 must not appear
  // in its place.
  EXPECT_EQ(r.err.find(":0:"), std::string::npos) << r.err;
}

TEST_F(Command, AnUnknownPrinterOrAMissingCapabilityFileFailsTheJob) {
  const std::string job = Write("job.brp", "rect 0 0 1in 1in fill=blue\n");
  Outcome r = Print({"Nowhere", job});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "brvprint: opening the printer \"Nowhere\" failed, error " +
                       std::to_string(ERROR_INVALID_PRINTER_NAME) + ": the printer name is invalid\n");
  // Removes what SetUp installed. The printer itself still exists, so this run gets past the
  // failure of the first one.
  ASSERT_TRUE(DeleteFileA("C:\\WINNT\\BRV1400.QZC")) << GetLastError();
  r = Print({"Desk", job});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err,
            "brvprint: the printer's capabilities cannot be read: its capability file is missing or corrupt\n");
  EXPECT_TRUE(Port().empty());
}

}  // namespace
