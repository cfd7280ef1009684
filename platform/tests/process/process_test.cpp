/*
 * Tests process creation, waiting, exit codes and process handles against real children. Start
 * deletes the old echo.txt and calls CreateProcessW, proc_child writes what it received into a new
 * echo.txt, Finish waits and closes both handles, and ReadEcho turns the file back into values to
 * compare. The files in the machine root are the shared state: echo.txt may be read only once the
 * child has ended or the file has been seen, and a child started with "hold" runs until a file
 * named release appears or it is killed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nt/kernel.h>
#include <plat/clock.h>
#include <plat/process.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>

#include "cmdline_cases.h"

namespace {

std::string RootFile(const std::string& name) { return plat::root::Path() + "/" + name; }

// Creates an empty file or truncates an existing one. A failed assertion leaves this helper but
// not the calling test, which then goes on without the file.
void Touch(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// Reverses the child's hex encoding, two digits to a byte: "6162" gives "ab". An odd last digit
// would be dropped.
std::string Unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += char(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

// What the child wrote about its start.
struct Echo {
  std::u16string cmdline, tail, cwd;
  std::vector<std::u16string> argv;
  std::string probe, passed;
  // The starting values -1 and 99 match no expected result, so a line missing from the echo shows
  // up as a failure.
  int show = -1;
  DWORD flags = 99, wshow = 99;
};

// Parses one key and value per line. Without a file it returns the defaults, which then fail the
// caller's comparisons. Repeated argv lines are appended in file order, so the argument order is
// kept.
Echo ReadEcho() {
  Echo e;
  std::ifstream f(RootFile("echo.txt"));
  std::string key, value;
  while (f >> key) {
    std::getline(f, value);
    // Removes just the separator after the key. An empty argument is written as "argv " with
    // nothing behind it and must come back as an empty string, not be skipped.
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    if (key == "cmdline") e.cmdline = plat::ToUtf16(Unhex(value));
    if (key == "tail") e.tail = plat::ToUtf16(Unhex(value));
    if (key == "cwd") e.cwd = plat::ToUtf16(Unhex(value));
    if (key == "argv") e.argv.push_back(plat::ToUtf16(Unhex(value)));
    if (key == "probe") e.probe = Unhex(value);
    if (key == "passed") e.passed = value;
    if (key == "show") e.show = std::stoi(value);
    if (key == "flags") e.flags = DWORD(std::stoul(value));
    if (key == "wshow") e.wshow = DWORD(std::stoul(value));
  }
  return e;
}

// Keeps the last error next to the result, because later calls could overwrite it. The error has a
// meaning only when ok is FALSE.
struct Started {
  BOOL ok = FALSE;
  DWORD error = 0;
  PROCESS_INFORMATION pi{};
};

// The command line is taken by value because CreateProcessW wants a buffer it may write to.
Started Start(const WCHAR* app, std::u16string cmd, STARTUPINFOW si = {}, void* env = nullptr, DWORD flags = 0,
              const WCHAR* dir = nullptr) {
  // Without this a child that never reports would seem to pass on the echo of the one before it.
  std::remove(RootFile("echo.txt").c_str());
  si.cb = sizeof si;
  Started s;
  // An empty line becomes null only when an application name is given; with neither, the empty
  // string itself is passed.
  s.ok = CreateProcessW(app, cmd.empty() && app ? nullptr : cmd.data(), nullptr, nullptr, FALSE, flags, env, dir,
                        &si, &s.pi);
  s.error = GetLastError();
  return s;
}

// Waits before closing, so the child has ended and its echo is complete on return. Call it once
// per successful start, since it closes both handles.
void Finish(const Started& s) {
  EXPECT_EQ(WaitForSingleObject(s.pi.hProcess, INFINITE), WAIT_OBJECT_0);
  CloseHandle(s.pi.hThread);
  CloseHandle(s.pi.hProcess);
}

// Runs a child to its end and returns what it reported.
Echo RunChild(std::u16string cmd, STARTUPINFOW si = {}, void* env = nullptr, DWORD flags = 0, const WCHAR* dir = nullptr,
         const WCHAR* app = nullptr) {
  Started s = Start(app, std::move(cmd), si, env, flags, dir);
  EXPECT_TRUE(s.ok) << "error " << s.error;
  // There are no handles to wait on after a failed start, so the default echo goes back instead.
  if (!s.ok) return {};
  Finish(s);
  return ReadEcho();
}

// Tells whether a child has ended without reaping it, which a wait would do.
bool IsZombieOrGone(DWORD pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  if (!f) return true;
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The state letter follows the name in parentheses, as in "12 (proc_child) Z". The search runs
  // from the end because a name may contain a parenthesis itself.
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A zombie still has its /proc entry, so this is true only after the child has been reaped, not
// merely ended.
bool Gone(DWORD pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

TEST(CreateProcess, ChildGetsTheSplitArgumentsAndTheExactLine) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> argv;
  };
  std::vector<Case> cases;
  for (const auto& c : testcases::kSplitCases) {
    // Rows whose program token is not plainly prog cannot be turned into a line that starts
    // proc_child by swapping four characters.
    if (c.argv.empty() || c.argv[0] != u"prog" || c.line.substr(0, 4) != u"prog") continue;
    // For example "prog a b" becomes "proc_child a b", with the rest of the line untouched.
    Case k{u"proc_child" + std::u16string(c.line.substr(4)), c.argv};
    k.argv[0] = u"proc_child";
    cases.push_back(k);
  }
  // The program token: a quoted Windows path, found by its base name.
  cases.push_back({u"\"C:\\Program Files\\proc_child.exe\" x", {u"C:\\Program Files\\proc_child.exe", u"x"}});
  // The upper-case name with its extension must still find proc_child, while argv keeps the
  // spelling given.
  cases.push_back({u"C:\\dir\\\"pro g\"\\PROC_CHILD.EXE z\\\"", {u"C:\\dir\\pro g\\PROC_CHILD.EXE", u"z\""}});
  // The table supplies 15 rows and two are added, 17 in all. The check catches a filter that
  // silently drops most of them.
  ASSERT_GT(cases.size(), 15u);
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.line));
    Echo e = RunChild(c.line);
    EXPECT_EQ(e.cmdline, c.line);
    EXPECT_EQ(e.argv, c.argv);
    EXPECT_EQ(e.tail, plat::process::ArgumentsOf(c.line));
    EXPECT_EQ(e.passed, "taken");  // not handed on to grandchildren
  }
}

TEST(CreateProcess, ShowCommandReachesTheChild) {
  STARTUPINFOW si{};
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = 7;  // SW_SHOWMINNOACTIVE
  Echo e = RunChild(u"proc_child", si);
  EXPECT_EQ(e.show, 7);
  EXPECT_EQ(e.flags, DWORD(STARTF_USESHOWWINDOW));
  EXPECT_EQ(e.wshow, 7u);

  si.dwFlags = 0;  // the value without the flag is not passed
  // wShowWindow still holds 7 here, so the 0 reported below shows that it was held back.
  e = RunChild(u"proc_child", si);
  EXPECT_EQ(e.show, 10);  // SW_SHOWDEFAULT
  EXPECT_EQ(e.flags, 0u);
  EXPECT_EQ(e.wshow, 0u);
}

TEST(CreateProcess, ProgramFromTheMachineOrByApplicationName) {
  const std::string tools = plat::root::Path() + "/drive_c/Tools";
  std::filesystem::create_directories(tools);
  // Stored as Tools/PC.exe but started below as tools\pc.exe and TOOLS\pc, so the lookup has to
  // ignore case.
  std::filesystem::copy_file(plat::testing::ModuleDir() + "/proc_child", tools + "/PC.exe");

  Echo e = RunChild(u"C:\\tools\\pc.exe a");
  EXPECT_EQ(e.argv, (std::vector<std::u16string>{u"C:\\tools\\pc.exe", u"a"}));
  e = RunChild(u"c:\\TOOLS\\pc b");  // ".exe" is implied
  EXPECT_EQ(e.argv, (std::vector<std::u16string>{u"c:\\TOOLS\\pc", u"b"}));

  // The application name picks the program; the first word of the line is handed on as argv[0] and
  // need not name anything.
  e = RunChild(u"anything x \"y z\"", {}, nullptr, 0, nullptr, u"proc_child.exe");
  EXPECT_EQ(e.cmdline, u"anything x \"y z\"");
  EXPECT_EQ(e.argv, (std::vector<std::u16string>{u"anything", u"x", u"y z"}));

  // Start passes a null line here, and the application name takes its place.
  e = RunChild(u"", {}, nullptr, 0, nullptr, u"PROC_CHILD");
  EXPECT_EQ(e.cmdline, u"PROC_CHILD");
}

TEST(CreateProcess, ExitCodesAndWaits) {
  Started s = Start(nullptr, u"proc_child hold");
  ASSERT_TRUE(s.ok) << s.error;
  // On Linux the main thread's id equals the process id.
  EXPECT_EQ(s.pi.dwProcessId, s.pi.dwThreadId);
  EXPECT_EQ(plat::process::PidOf(s.pi.hProcess), pid_t(s.pi.dwProcessId));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(s.pi.hProcess, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(s.pi.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(s.pi.hThread, 0), WAIT_TIMEOUT);
  const HANDLE both[] = {s.pi.hProcess, s.pi.hThread};
  // FALSE asks for either handle and TRUE, further down, for both; a running child satisfies
  // neither.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);

  Touch(RootFile("release"));
  EXPECT_EQ(WaitForSingleObject(s.pi.hThread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s.pi.hProcess, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(s.pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_TRUE(Gone(s.pi.dwProcessId));  // reaped once seen ending
  // A thread handle can be waited on like the process but has no process exit code to give.
  EXPECT_FALSE(GetExitCodeProcess(s.pi.hThread, &code));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(GetExitCodeProcess(s.pi.hProcess, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  Finish(s);

  struct Case {
    std::u16string cmd;
    DWORD code;
  };
  // Linux keeps eight bits of an exit status, so 300 arrives as 300 - 256 = 44.
  for (const Case& c : {Case{u"proc_child exit 7", 7}, Case{u"proc_child exit 0", 0}, Case{u"proc_child exit-process 9", 9},
                        Case{u"proc_child exit 300", 300 & 0xFF}}) {
    Started t = Start(nullptr, c.cmd);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(WaitForSingleObject(t.pi.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(t.pi.hProcess, &code));
    EXPECT_EQ(code, c.code) << plat::ToUtf8(c.cmd);
    Finish(t);
  }
}

TEST(CreateProcess, TimedWaitOnARunningChildTimesOut) {
  plat::clock::SetVirtual(true);
  Started s = Start(nullptr, u"proc_child hold");
  ASSERT_TRUE(s.ok);
  std::atomic<bool> done{false};
  // The clock is virtual, so another thread has to move it while the main thread waits. At 10 ms a
  // step, five steps cover the 50 ms limit.
  std::thread ticker([&] {
    while (!done) {
      plat::clock::Advance(10);
      plat::clock::PollPause();
    }
  });
  EXPECT_EQ(WaitForSingleObject(s.pi.hProcess, 50), WAIT_TIMEOUT);
  done = true;
  // The ticker must be joined before done and the thread object go out of scope; destroying a
  // joinable thread ends the program.
  ticker.join();
  Touch(RootFile("release"));
  Finish(s);
}

TEST(CreateProcess, TerminateProcessSetsTheExitCode) {
  Started s = Start(nullptr, u"proc_child hold");
  ASSERT_TRUE(s.ok);
  // The child is never released, so termination alone ends it, and the code read back is the one
  // passed here.
  EXPECT_TRUE(TerminateProcess(s.pi.hProcess, 42));
  EXPECT_EQ(WaitForSingleObject(s.pi.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(s.pi.hProcess, &code));
  EXPECT_EQ(code, 42u);
  // A process that has ended cannot be terminated again, and the first code stands.
  EXPECT_FALSE(TerminateProcess(s.pi.hProcess, 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(TerminateProcess(s.pi.hThread, 1));
  Finish(s);
}

TEST(CreateProcess, FailuresAreReported) {
  // 11 characters and 40000 more make 40011, above the 32767 that Windows allows for a command
  // line.
  const std::u16string longLine = u"proc_child " + std::u16string(40000, u'x');
  // Serves two rows below: as a file that is not a program, and as a working directory that is not
  // a directory.
  Touch(plat::root::Path() + "/drive_c/notes.txt");
  struct Case {
    const WCHAR* app;
    std::u16string cmd;
    const WCHAR* dir;
    DWORD error;
  };
  const Case cases[] = {
      {nullptr, u"no_such_program a", nullptr, ERROR_FILE_NOT_FOUND},
      {nullptr, u"C:\\nothing\\here.exe", nullptr, ERROR_FILE_NOT_FOUND},
      {nullptr, u"C:\\notes.txt", nullptr, ERROR_FILE_NOT_FOUND},  // not a program
      {nullptr, u"platform.so", nullptr, ERROR_FILE_NOT_FOUND},    // a library is not a program
      {nullptr, u"\"\" x", nullptr, ERROR_FILE_NOT_FOUND},
      {nullptr, u"   ", nullptr, ERROR_FILE_NOT_FOUND},
      {u"no_such_program.exe", u"proc_child", nullptr, ERROR_FILE_NOT_FOUND},
      {nullptr, u"proc_child", u"C:\\missing", ERROR_DIRECTORY},
      {nullptr, u"proc_child", u"C:\\notes.txt", ERROR_DIRECTORY},
      {nullptr, longLine, nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    Started s = Start(c.app, c.cmd, {}, nullptr, 0, c.dir);
    // The message is cut to 40 characters so that the overlong line does not flood the output.
    EXPECT_FALSE(s.ok) << plat::ToUtf8(c.cmd.substr(0, 40));
    EXPECT_EQ(s.error, c.error) << plat::ToUtf8(c.cmd.substr(0, 40));
  }
  PROCESS_INFORMATION pi{};
  STARTUPINFOW si{};
  EXPECT_FALSE(CreateProcessW(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  std::u16string cmd = u"proc_child";
  EXPECT_FALSE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // A suspended start is refused outright rather than run as a normal one, which would let the
  // child go before the caller is ready.
  EXPECT_FALSE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
}

TEST(CreateProcess, EnvironmentAndCurrentDirectory) {
  // The block ends with two zeros: the one written out and the one the literal adds.
  const char16_t wide[] = u"PROBE=wide \u20ac\0OTHER=1\0";
  Echo e = RunChild(u"proc_child", {}, const_cast<char16_t*>(wide), CREATE_UNICODE_ENVIRONMENT);
  EXPECT_EQ(e.probe, "wide \xe2\x82\xac");  // and the root came along: the child found it
  const char ansi[] = "PROBE=caf\xe9\0";
  // Without the Unicode flag the block is read as narrow text, so the single byte E9 reaches the
  // child as the two UTF-8 bytes C3 A9.
  e = RunChild(u"proc_child", {}, const_cast<char*>(ansi));
  EXPECT_EQ(e.probe, "caf\xc3\xa9");
  // With a null block the child gets this process's environment as it is at the start, hence unset
  // now and "inherited" after the setenv below.
  e = RunChild(u"proc_child");
  EXPECT_EQ(e.probe, "<unset>");
  ::setenv("PROBE", "inherited", 1);
  e = RunChild(u"proc_child");
  EXPECT_EQ(e.probe, "inherited");
  ::unsetenv("PROBE");

  EXPECT_EQ(e.cwd, plat::path::CurrentDirectory());
  // The directory is normalised on the way: the dot goes and the drive letter becomes upper case.
  e = RunChild(u"proc_child", {}, nullptr, 0, u"c:\\temp\\.");
  EXPECT_EQ(e.cwd, u"C:\\temp");
}

TEST(CreateProcess, NarrowFormAndWinExec) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = 8;
  PROCESS_INFORMATION pi{};
  char cmd[] = "proc_child caf\xe9";
  // This test calls CreateProcessA and WinExec directly, not through Start, so it has to clear the
  // old echo itself.
  std::remove(RootFile("echo.txt").c_str());
  ASSERT_TRUE(CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  Echo e = ReadEcho();
  EXPECT_EQ(e.cmdline, u"proc_child caf\u00e9");
  EXPECT_EQ(e.show, 8);

  std::remove(RootFile("echo.txt").c_str());
  // WinExec reports success with a value above 31 and failure with an error code below that.
  EXPECT_GT(WinExec("proc_child from-winexec", 3), 31u);
  // WinExec gives no handle to wait on, so the echo file is the signal. The child renames it into
  // place when complete, so it is never seen half written.
  EXPECT_FALSE(plat::testing::WaitForFileLine(RootFile("echo.txt")).empty());
  e = ReadEcho();
  EXPECT_EQ(e.argv, (std::vector<std::u16string>{u"proc_child", u"from-winexec"}));
  EXPECT_EQ(e.show, 3);
  EXPECT_EQ(WinExec("no_such_program", 1), UINT(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(WinExec(nullptr, 1), UINT(ERROR_FILE_NOT_FOUND));
}

TEST(CreateProcess, ChildrenWhoseHandlesClosedAreReapedLater) {
  Started s = Start(nullptr, u"proc_child exit 0");
  ASSERT_TRUE(s.ok);
  const DWORD pid = s.pi.dwProcessId;
  // Both handles close without a wait, so the ended child can stay a zombie until something reaps
  // it.
  CloseHandle(s.pi.hThread);
  CloseHandle(s.pi.hProcess);
  while (!IsZombieOrGone(pid)) plat::clock::PollPause();
  // The next start reaps what is left.
  Started t = Start(nullptr, u"proc_child exit 0");
  ASSERT_TRUE(t.ok);
  Finish(t);
  EXPECT_TRUE(Gone(pid));
}

TEST(OpenProcess, OwnChildrenOthersAndUnknownIds) {
  Started s = Start(nullptr, u"proc_child hold");
  ASSERT_TRUE(s.ok);
  HANDLE opened = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, s.pi.dwProcessId);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);

  // Started by the test helper instead of CreateProcessW, so the platform does not know it as a
  // child of its own.
  plat::testing::Child other("proc_child", {"hold"});
  ASSERT_TRUE(other.started());
  HANDLE foreign = OpenProcess(SYNCHRONIZE, FALSE, DWORD(other.pid()));
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(WaitForSingleObject(foreign, 0), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(foreign, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));

  // One file releases both children, since each polls for the same name.
  Touch(RootFile("release"));
  EXPECT_EQ(WaitForSingleObject(opened, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(opened, &code));
  EXPECT_EQ(code, 3u);  // the child's own state, shared with the first handle
  EXPECT_EQ(WaitForSingleObject(foreign, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(foreign, &code));
  EXPECT_EQ(code, 0u);  // not ours: Linux keeps the status for the parent
  EXPECT_EQ(other.Wait(), 3);
  CloseHandle(foreign);
  CloseHandle(opened);
  Finish(s);

  // Ids that name no process to open: 0 and 0xFFFFFFFF, which is -1 as a pid_t, have special
  // meanings in Linux calls, and 0x3FFFFFFF lies above the largest pid Linux gives out, 4194304.
  for (DWORD pid : {DWORD(0), DWORD(0x3FFFFFFF), DWORD(0xFFFFFFFF)}) {
    // Cleared so that an error left by the previous round cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, pid), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
}

TEST(CurrentProcess, PseudoHandlesAndIds) {
  EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(intptr_t(-1)));
  EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(intptr_t(-2)));
  // A process cannot see itself ended, so a wait on its own handle times out.
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  EXPECT_EQ(GetCurrentProcessId(), DWORD(::getpid()));
  EXPECT_EQ(plat::process::PidOf(GetCurrentProcess()), ::getpid());
  EXPECT_EQ(plat::process::PidOf(UlongToHandle(0x123458)), -1);

  HANDLE dup = nullptr;
  // Duplicating turns the pseudo handle into a real one, which names the same process and has to
  // be closed.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &dup, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_EQ(WaitForSingleObject(dup, 0), WAIT_TIMEOUT);
  EXPECT_EQ(plat::process::PidOf(dup), ::getpid());
  HANDLE self = OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_TIMEOUT);
  CloseHandle(self);
  CloseHandle(dup);

  DWORD other = 0;
  // The join comes before the read of other, so the value is set and there is no race.
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, GetCurrentThreadId());
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentProcessId());  // the main thread
}

TEST(CurrentProcess, CommandLineAndStartupOfAProgramStartedFromLinux) {
  // Without a platform parent the line is argv with the Windows quoting.
  std::u16string line = GetCommandLineW();
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(std::string(GetCommandLineA()), plat::WideToAnsi(line));
  auto args = plat::process::SplitCommandLine(line);
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find(u"platform_process_tests"), std::u16string::npos);
  STARTUPINFOW si;
  // Filled with AB bytes so that the zero flags and the null title must have been written by the
  // call.
  std::memset(&si, 0xAB, sizeof si);
  GetStartupInfoW(&si);
  EXPECT_EQ(si.cb, sizeof si);
  EXPECT_EQ(si.dwFlags, 0u);
  EXPECT_EQ(si.lpTitle, nullptr);
  // With no show value passed by a parent, the default applies, the same 10 a child reports when
  // the flag is clear.
  EXPECT_EQ(plat::process::ShowCommand(), 10);
}

}  // namespace
