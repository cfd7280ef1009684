// The monitor program between real processes: starts, hand-over, KillAll.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <nt/dialog.h>
#include <nt/kernel.h>
#include <nt/process.h>
#include <nt/user.h>
#include <plat/clock.h>
#include <plat/root.h>

#include "instance_table.h"
#include "printer_fixture.h"
#include "monitor_messages.h"
#include "monitor_settings.h"
#include "statmon_app.h"

namespace {

using statmon::InstanceTable;

// A started monitor; its exit code once it ended.
class Start {
 public:
  Start(const std::u16string& arguments, int show = SW_SHOWNORMAL) {
    // CreateProcessW may write into its command line, so this is a local, writable string. With no
    // application name given, the first word names the program: u"14" becomes "statmon.exe 14".
    std::u16string line = u"statmon.exe";
    if (!arguments.empty()) line += u" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = WORD(show);
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info_);
  }
  // A test that leaves early on a failed ASSERT may still have its monitor running. The wait of
  // zero milliseconds tells that apart from an ended one, and only a running process is
  // terminated.
  ~Start() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 99);
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
  }
  Start(const Start&) = delete;
  Start& operator=(const Start&) = delete;
  bool started() const { return started_; }
  // Waits without a limit. The answer 1000 stands for a start that failed or a wait that went
  // wrong, so it cannot pass for the exit code 0 the tests expect.
  DWORD Wait() {
    if (!started_ || WaitForSingleObject(info_.hProcess, INFINITE) != WAIT_OBJECT_0) return 1000;
    DWORD code = 1000;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }
  bool Running() const { return started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

 private:
  BOOL started_ = FALSE;
  PROCESS_INFORMATION info_{};
};

// Reads the whole file anew on each call, so a caller that polls sees new lines. A log that does
// not exist reads as an empty string.
std::string Log() {
  std::ifstream in(plat::root::Folder("log") + "/statmon.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t Occurrences(const std::string& log, const std::string& text) {
  size_t n = 0;
  // Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
  // in "aaa".
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// Waits (a bound for a broken build, not a measure) until the log holds the
// text at least that often.
bool LogShows(const std::string& text, size_t times = 1) {
  // Uses the real steady clock, not plat::clock, because one test makes that one virtual and moves
  // it by hand.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Occurrences(Log(), text) < times) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A monitor needs a printer of its model on the machine.
void AddPrinterOf(const char16_t* name, const char16_t* model, const char16_t* port) {
  // Static, so the driver is added by the first call only, however many printers the tests add.
  static bool driverAdded = false;
  if (!driverAdded) printers::AddDriver();
  driverAdded = true;
  printers::AddInitialised(name, model, port);
}

bool Registered(int32_t model) {
  InstanceTable table;
  return table.Open() && table.HasModel(model);
}

TEST(StatmonApp, ALaterStartHandsItsRequestToTheRunningMonitor) {
  AddPrinterOf(u"Office", u"Brevant 1400C", u"LPT1:");
  Start first(u"LPT1:,14", SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(first.started());
  // "showstatus" 0: the job's monitor stays hidden; it posts to itself.
  ASSERT_TRUE(LogShows("14 created\n14 show 0\n14 attaching\n14 attach LPT1\n")) << Log();
  ASSERT_TRUE(Registered(14));

  // A bare model number carries no request, so the running monitor is only shown, with the later
  // start's show value: SW_SHOWMAXIMIZED is 3. The later process then ends with 0.
  Start bare(u"14", SW_SHOWMAXIMIZED);
  EXPECT_EQ(bare.Wait(), 0u);
  EXPECT_TRUE(LogShows("14 show 3\n")) << Log();
  Start port(u"lpt2:,14");
  EXPECT_EQ(port.Wait(), 0u);
  EXPECT_TRUE(LogShows("14 attach LPT2\n")) << Log();
  Start tool(u"P51 14 LPT3:");
  EXPECT_EQ(tool.Wait(), 0u);
  EXPECT_TRUE(LogShows("14 request 51 LPT3\n")) << Log();

  // Two texts before the monitor takes one: only the later is kept.
  {
    // The table stays open over both posts, so the monitor cannot take LPT4 in between. It still
    // gets two messages: the first finds LPT5, the second finds the text already taken and logs an
    // empty attach.
    InstanceTable table;
    ASSERT_TRUE(table.Open());
    ASSERT_EQ(table.PostToModel(14, statmon::UM_MON_ATTACH, u"LPT4", 0), statmon::kTableOk);
    ASSERT_EQ(table.PostToModel(14, statmon::UM_MON_ATTACH, u"LPT5", 0), statmon::kTableOk);
  }
  EXPECT_TRUE(LogShows("14 attach LPT5\n14 attaching\n14 attach \n")) << Log();
  EXPECT_EQ(Log().find("LPT4"), std::string::npos);
  EXPECT_TRUE(first.Running());

  // KillAll ends the monitor and itself; the entry goes at the next open.
  Start kill(u"KillAll");
  EXPECT_EQ(kill.Wait(), 0u);
  EXPECT_EQ(first.Wait(), 0u);
  EXPECT_TRUE(LogShows("14 kill\n")) << Log();
  EXPECT_FALSE(Registered(14));
}

TEST(StatmonApp, AMonitorStartedByModelShowsItselfAndClosesOut) {
  // Stored before the start, because an empty command line takes its model from the current
  // printer: "Brevant 520" is model 2.
  statmon::StoreCurrentPrinter(u"Brevant 520", u"LPT1:");
  AddPrinterOf(u"Hall", u"Brevant 520", u"LPT1:");
  Start first(u"", SW_SHOWNORMAL);
  ASSERT_TRUE(LogShows("2 created\n2 show 1\n")) << Log();
  // "killall" is a port form of the fallback model.
  Start lower(u"killall");
  EXPECT_EQ(lower.Wait(), 0u);
  EXPECT_TRUE(LogShows("2 attach KILLALL\n")) << Log();
  HWND sheet = nullptr;
  {
    // The block closes the table before WM_CLOSE is posted, so the monitor does not find it held
    // by this test while it shuts down.
    InstanceTable table;
    ASSERT_TRUE(table.Open());
    sheet = table.WindowOf(2);
  }
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(PostMessageW(sheet, WM_CLOSE, 0, 0));
  EXPECT_EQ(first.Wait(), 0u);
  EXPECT_TRUE(LogShows("2 close\n")) << Log();
}

TEST(StatmonApp, StartsThatEndAtOnce) {
  // Model 0 from the fallback is no model; nothing is made.
  statmon::StoreCurrentPrinter(u"Brevant 500", u"LPT1:");
  // The 0 on the command line is no accepted model, so the fallback is asked, and "Brevant 500"
  // gives 0 again. The start ends with exit code 0 all the same.
  Start zero(u"LPT1:,0");
  EXPECT_EQ(zero.Wait(), 0u);
  // Twenty registered monitors refuse a twenty-first.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Occupant";
  RegisterClassW(&wc);
  {
    InstanceTable table;
    ASSERT_TRUE(table.Open());
    // Models 1 to 20 fill the table with windows of this process. Model 21 is not among them, so
    // the start below cannot hand over to a running monitor and needs an entry of its own.
    for (int32_t model = 1; model <= 20; ++model) {
      HWND w = CreateWindowExW(0, u"Occupant", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
      ASSERT_EQ(table.Add(w, model), statmon::kTableOk);
    }
  }
  Start refused(u"21");
  EXPECT_EQ(refused.Wait(), 0u);
  EXPECT_FALSE(Registered(21));
  EXPECT_EQ(Log(), "");
}

TEST(StatmonApp, KillAllGoesOnPastAMonitorWaitingForTheTable) {
  AddPrinterOf(u"Basement", u"Brevant 530", u"LPT1:");
  AddPrinterOf(u"Office", u"Brevant 1400C", u"LPT2:");
  Start busy(u"LPT1:,3");
  Start free(u"LPT2:,14");
  ASSERT_TRUE(LogShows("3 attach LPT1\n")) << Log();
  ASSERT_TRUE(LogShows("14 attach LPT2\n")) << Log();

  // Made virtual only after both monitors have attached. From here the time in this process passes
  // just as fast as the thread below advances it, 100 ms a turn, so the wait inside
  // KillAllMonitors ends without taking that long in reality.
  plat::clock::SetVirtual(true, 0);
  std::atomic<bool> stop{false};
  std::thread clockHand([&] {
    while (!stop) {
      plat::clock::Advance(100);
      plat::clock::PollPause();
    }
  });
  InstanceTable table;
  ASSERT_TRUE(table.Open());
  // Monitor 3 opens the table for this and waits for the mutex we hold.
  ASSERT_EQ(table.PostToModel(3, statmon::UM_MON_ATTACH, u"LPT9", 0), statmon::kTableOk);
  // Its second "attaching": it is inside the handler and serves nothing more.
  ASSERT_TRUE(LogShows("3 attaching", 2)) << Log();
  statmon::KillAllMonitors();
  // Read before the hand stops. The clock began at 0, so this is also the least time that has
  // passed for the kill, and it must cover the full wait spent on monitor 3.
  const uint64_t killedAt = plat::clock::NowMs();
  stop = true;
  clockHand.join();
  EXPECT_GE(killedAt, uint64_t{statmon::kKillWaitMs});
  // Monitor 14 ends while the table is still held and monitor 3 is still blocked: one stuck
  // monitor does not keep the kill from the others.
  EXPECT_EQ(free.Wait(), 0u);
  EXPECT_TRUE(busy.Running());
  table.Release();
  // Once the table is free it finishes its attach, then takes the kill.
  EXPECT_EQ(busy.Wait(), 0u);
  EXPECT_TRUE(LogShows("3 attach LPT9\n3 kill\n")) << Log();
}

UINT gCommand = 0;

// Keeps the id from the low word of WM_COMMAND, so the test can see which command the dialog was
// given.
LRESULT CALLBACK DialogStandIn(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND) gCommand = LOWORD(w);
  return DefWindowProcW(h, m, w, l);
}

TEST(StatmonApp, KeysOfTheRegisteredDialogGoThroughDialogHandling) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DialogStandIn;
  wc.lpszClassName = u"DialogStandIn";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND dialog = CreateWindowExW(0, u"DialogStandIn", u"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  HWND control = CreateWindowExW(0, u"DialogStandIn", u"", WS_CHILD, 0, 0, 5, 5, dialog, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExW(0, u"DialogStandIn", u"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  statmon::StatusMonitorApp app;
  MSG escape{control, WM_KEYDOWN, 0x1B, 0, 0, {}};
  // No dialog is registered yet, so the key is left to the normal dispatch.
  EXPECT_FALSE(app.PreTranslateMessage(&escape));
  // RegisteredDialog() gives a reference, so assigning to it registers the window. Escape in a
  // child of that dialog now reaches the dialog as IDCANCEL before the call returns.
  statmon::RegisteredDialog() = dialog;
  EXPECT_TRUE(app.PreTranslateMessage(&escape));
  EXPECT_EQ(gCommand, UINT(IDCANCEL));
  MSG elsewhere{other, WM_KEYDOWN, 0x1B, 0, 0, {}};
  EXPECT_FALSE(app.PreTranslateMessage(&elsewhere));
  // Cleared before the windows go, so no dead handle stays registered. Destroying the dialog also
  // destroys its child control, which is why the loop names only two windows.
  statmon::RegisteredDialog() = nullptr;
  for (HWND w : {other, dialog}) DestroyWindow(w);
}

}  // namespace
