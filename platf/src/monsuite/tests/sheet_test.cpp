// The monitor's sheet over printers of the machine's spooler and fake
// virtual printers: the close policy, tool requests, dropped files, the
// rebuild after a change of the installed printers.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nt/dialog.h>
#include <nt/msgbox.h>
#include <nt/process.h>
#include <nt/spooler.h>
#include <plat/prompts.h>
#include <plat/text.h>
#include <plat/ui.h>

#include <crossinstancestore.h>

#include "about_box.h"
#include "instance_table.h"
#include "maintenance.h"
#include "monitor_messages.h"
#include "monitor_settings.h"
#include "monitor_sheet.h"
#include "printer_fixture.h"
#include "request_done.h"
#include "scanner_tool.h"
#include "status_fixture.h"

#include "dialog_fixture.h"

namespace {

using namespace statmon;

// Exercises the monitor's sheet window as its callers see it: tests add printers, have Make create
// and show the sheet, send it messages and then look at the windows, Settings(), the instance
// table and the logs. fakes_ takes the place of the virtual printers and must live as long as the
// sheet. Where only the resulting maintenance command matters, the status windows are subclassed
// so that commands are recorded and not run. Timer ticks are sent by hand, and messages that are
// posted need Pump before their effect can be checked.
constexpr const char16_t* kModel = u"Brevant 1400C";  // model code 14

// Kept outside the fixture because the recorder is a plain window procedure without access to it.
// The map outlives a test, so SetUp clears it.
std::map<HWND, std::vector<int>>& Commands() {
  static std::map<HWND, std::vector<int>> commands;
  return commands;
}
// The procedure each window had before it was subclassed. The recorder needs it to pass on the
// messages it does not keep.
std::map<HWND, WNDPROC>& Originals() {
  static std::map<HWND, WNDPROC> originals;
  return originals;
}

// What a recorded command does in place of the status window's: nothing,
// or say it is done with a service page pending.
PRTCONTEXT*& PrintsAServicePage() {
  // While this is null the recorder only notes the command, so the request that caused it is never
  // reported as done.
  static PRTCONTEXT* context = nullptr;
  return context;
}

// Records a status window's maintenance commands and keeps them from it.
LRESULT CALLBACK CommandRecorder(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Relies on the maintenance commands having ids from kCleaningCommand to kConfigCommand. A
  // command outside that range would reach the real procedure and run.
  if (m == WM_COMMAND && LOWORD(w) >= kCleaningCommand && LOWORD(w) <= kConfigCommand) {
    Commands()[h].push_back(LOWORD(w));
    if (PRTCONTEXT* c = PrintsAServicePage()) {
      // The pending page is what makes the sheet wait. With the done flag alone the request would
      // end as soon as the command returned.
      c->pendingServicePages = 1;
      RequestDone() = true;
    }
    return 0;
  }
  return CallWindowProcW(Originals()[h], h, m, w, l);
}

class SheetTest : public statmon_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    printers::AddDriver();
    Commands().clear();
    Originals().clear();
    PrintsAServicePage() = nullptr;
  }
  void TearDown() override {
    // Many tests end with the sheet already destroyed, so the handle is checked first. Pumping
    // then empties the queue before the base fixture goes.
    if (sheet_ && IsWindow(sheet_)) DestroyWindow(sheet_);
    Pump();
    DialogTest::TearDown();
  }

  // For LPT1 this adds "Printer LPT1" on the spooler port "LPT1:". The fake is filed under the
  // port without the colon, the form that the contexts carry.
  void AddPrinters(const std::vector<std::u16string>& ports) {
    for (const std::u16string& port : ports) {
      const std::u16string name = u"Printer " + port;
      printers::AddInitialised(name.c_str(), kModel, (port + u":").c_str());
      fakes_[port];
    }
  }
  // Only the spooler loses the printer; its fake stays in fakes_. The sheet learns nothing until
  // it is told that the devices have changed.
  void RemovePrinter(const std::u16string& port) {
    const std::u16string name = u"Printer " + port;
    HANDLE h = printers::Open(name.c_str());
    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
  }
  // The sheet as a start makes it: shown with the start's command.
  void Make(const std::u16string& startText = u"", int show = SW_SHOWNORMAL) {
    sheet_ = CreateMonitorSheet(14, startText, &fakes_);
    ASSERT_NE(sheet_, nullptr);
    MonitorSettings& s = Settings();
    // Sets the flags as a start would, before the window is shown. Only SW_SHOWMINNOACTIVE counts
    // as not shown by the user; SW_HIDE leaves shownByUser set, so a test that wants such a sheet
    // to close must clear it.
    s.minimised = show == SW_SHOWMINNOACTIVE;
    s.shownByUser = !s.minimised;
    ShowMonitorSheet(sheet_, show);
  }
  MonitorSheet& Sheet() { return *MonitorSheet::FromWindow(sheet_); }
  // A rebuild replaces the block, so fetch the pointer again after one.
  PRTCONTEXT* Contexts() { return static_cast<PRTCONTEXT*>(Settings().contextBlock); }
  PRTCONTEXT* Current() { return static_cast<PRTCONTEXT*>(Settings().currentContext); }
  // Call it after Make, when the status windows exist. Windows made by a later rebuild are not
  // recorded.
  void RecordCommands() {
    for (uint32_t i = 0; i < Settings().contextCount; ++i) {
      HWND w = Contexts()[i].statusWindow;
      Originals()[w] = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(w, GWLP_WNDPROC, LONG_PTR(reinterpret_cast<uintptr_t>(&CommandRecorder))));
    }
  }
  // Handles what is queued at the moment and returns without waiting for more.
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // Opens the table anew for each question, so it sees what the sheet has written. False also when
  // the table cannot be opened.
  bool Registered() {
    InstanceTable table;
    return table.Open() && table.HasModel(14);
  }
  // Delivers a message whose text travels by way of the instance table. Posting UM_DSM_PAGEBEGIN
  // is the means of leaving the text there; the message under test is then sent directly, so its
  // handling is over when this returns. An empty text writes nothing to the table.
  void Hand(UINT message, const std::u16string& text, WPARAM w = 0, LPARAM l = 0) {
    {
      // The inner scope lets go of the table before the send, so the test does not hold it while
      // the sheet handles the message.
      InstanceTable table;
      ASSERT_TRUE(table.Open());
      if (!text.empty()) {
        ASSERT_EQ(table.PostToModel(14, UM_DSM_PAGEBEGIN, text, 0), kTableOk);  // leaves the text
      }
    }
    SendMessageW(sheet_, message, w, l);
  }
  std::vector<plat::ui::HookCall> Prints() {
    std::vector<plat::ui::HookCall> out;
    for (auto& call : plat::ui::RecordedHooks())
      if (call.name == "ShellExecuteW") out.push_back(call);
    return out;
  }

  stattest::FakePrinters fakes_;
  HWND sheet_ = nullptr;
};

TEST_F(SheetTest, TheSheetRegistersItsPagesAndTheCurrentPrinter) {
  AddPrinters({u"LPT1", u"LPT2"});
  Make(u"LPT2");
  EXPECT_TRUE(Registered());
  EXPECT_EQ(Sheet().pageCount(), 3);
  EXPECT_EQ(Sheet().activeIndex(), 0);
  // The start text chose the second printer; without a match it would be the first.
  EXPECT_EQ(std::u16string(Current()->port), u"LPT2");
  EXPECT_EQ(Sheet().toolsPage()->text(), u"LPT2");
  // The status windows live on the tools page.
  EXPECT_EQ(GetParent(Contexts()[0].statusWindow), Sheet().toolsPage()->hwnd());
  std::u16string printer, port;
  // Asks for the stored choice and not for Settings(), which shows that the start has already
  // stored it.
  ReadCurrentPrinter(printer, port);
  EXPECT_EQ(port, u"LPT2");
  Snapshot(sheet_, "sheet_help");
  // Index 2 is the tools page, the last of the three.
  ASSERT_TRUE(plat::ui::SwitchPage(sheet_, 2));
  Snapshot(sheet_, "sheet_tools");
}

TEST_F(SheetTest, WithStatusOnlyTheCurrentPrintersWindowShowsOnTheToolsPage) {
  AddPrinters({u"LPT1", u"LPT2"});
  Settings().showStatus = 1;
  Make(u"LPT2");
  ASSERT_TRUE(plat::ui::SwitchPage(sheet_, 2));
  EXPECT_TRUE(IsWindowVisible(Contexts()[1].statusWindow));
  EXPECT_FALSE(IsWindowVisible(Contexts()[0].statusWindow));
  Snapshot(sheet_, "sheet_tools_status");
  // The port is passed as a bare pointer, which has a meaning only inside this process. The send
  // does not return before it has been read.
  SendMessageW(sheet_, UM_MON_SELECTPRINTER, 0, reinterpret_cast<LPARAM>(u"LPT1"));
  EXPECT_TRUE(IsWindowVisible(Contexts()[0].statusWindow));
  EXPECT_FALSE(IsWindowVisible(Contexts()[1].statusWindow));
}

TEST_F(SheetTest, AStartTextNoPrinterHasLeavesTheFirstCurrent) {
  AddPrinters({u"LPT1", u"LPT2"});
  Make(u"LPT7");
  EXPECT_EQ(Current(), &Contexts()[0]);
}

TEST_F(SheetTest, TheEndOfAJobClosesOnlyAMonitorTheUserDidNotTakeOver) {
  // The second, third and fifth rows each change one fact of the first, and that fact alone keeps
  // the sheet from closing: a restore by the user, a start by the model, or a busy printer.
  struct Case {
    const char* name;
    uint32_t showStatus;
    int show;
    bool userRestores;
    bool startedByModel;
    bool printerBusy;
    bool closes;
  } cases[] = {
      {"minimised by the job", 1, SW_SHOWMINNOACTIVE, false, false, false, true},
      {"restored by the user", 1, SW_SHOWMINNOACTIVE, true, false, false, false},
      {"started by the model", 1, SW_SHOWMINNOACTIVE, false, true, false, false},
      {"hidden without status", 0, SW_HIDE, false, false, false, true},
      {"a printer still busy", 1, SW_SHOWMINNOACTIVE, false, false, true, false},
  };
  AddPrinters({u"LPT1"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings().showStatus = c.showStatus;
    Settings().startedByModel = c.startedByModel;
    Make(u"LPT1", c.show);
    if (c.userRestores) SendMessageW(sheet_, WM_SIZE, 0, 0);  // SIZE_RESTORED after minimised
    // Written straight into the context, so no real procedure has to run for the printer to count
    // as busy.
    if (c.printerBusy) Current()->procedureState = kProcedurePrinting;
    SendMessageW(sheet_, UM_DSM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(!IsWindow(sheet_), c.closes);
    // The registration goes together with the window; a sheet that stays must still be found by
    // others.
    EXPECT_EQ(!Registered(), c.closes);
    if (c.printerBusy) {
      EXPECT_FALSE(IsWindowVisible(sheet_));  // hidden until the printer is ready
      Current()->procedureState = kProcedureIdle;
    }
    // Rows that do not close leave a window, a table entry and changed settings behind. All of it
    // is undone here, so the next row begins like the first.
    if (IsWindow(sheet_)) DestroyWindow(sheet_);
    Pump();
    InstanceTable table;
    ASSERT_TRUE(table.Open());
    table.Remove(14);
    Settings() = MonitorSettings{};
    // Obtained again because the next row's sheet needs a monitor of its own to work with.
    ProgramMonitor() = MonUseMonitor(u"statmon");
  }
}

TEST_F(SheetTest, JobsAttachedWithoutStatusAreCountedUntilTheirEnd) {
  AddPrinters({u"LPT1"});
  Make(u"LPT1", SW_HIDE);
  Settings().showStatus = 0;
  // A count left over from an earlier job, which attaching a new one must reset.
  Current()->pageCount = 5;
  Hand(UM_MON_ATTACH, u"LPT1");
  Hand(UM_MON_ATTACH, u"LPT1");
  EXPECT_EQ(Sheet().pendingJobs(), 2);
  EXPECT_EQ(Current()->pageCount, 0u);
  ShowWindow(sheet_, SW_SHOWNORMAL);  // a visible sheet waits for the count
  // Two attached jobs make a count of 2. Each UM_DSM_IODONE takes one off, from 2 to 1 and then to
  // 0, where the end of the job follows.
  SendMessageW(sheet_, UM_DSM_IODONE, 0, 0);
  EXPECT_EQ(Sheet().pendingJobs(), 1);
  SendMessageW(sheet_, UM_DSM_IODONE, 0, 0);
  EXPECT_EQ(Sheet().pendingJobs(), 0);
  // Make set this flag for the hidden start. Left on, it would mark the monitor as taken over by
  // the user and the end of the job would not close it.
  Settings().shownByUser = 0;
  Pump();  // the posted end of job
  EXPECT_FALSE(IsWindow(sheet_));
}

TEST_F(SheetTest, ToolRequestsBecomeTheStatusWindowsCommands) {
  AddPrinters({u"LPT1"});
  Make(u"LPT1");
  RecordCommands();
  const struct {
    UINT request;
    int command;
  } cases[] = {{50, kAlignmentCommand}, {51, kCleaningCommand}, {52, kCableTestCommand}, {56, kSelfTestCommand}};
  // One window serves the whole table, because a request from the tools page goes to the current
  // printer.
  HWND window = Current()->statusWindow;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    Settings().toolsPageActive = 1;  // a busy request does not hold back the tools page's
    Hand(UM_MON_REQUEST, u"", c.request, kFromToolsPage);
    ASSERT_FALSE(Commands()[window].empty());
    EXPECT_EQ(Commands()[window].back(), c.command);
    // The recorder never says done: the request stays busy.
    EXPECT_TRUE(Sheet().requestBusy());
  }
  // While busy, a request from outside the tools page is ignored.
  Settings().toolsPageActive = 0;
  // An ignored request leaves no trace of its own, so the unchanged number of commands is the
  // proof.
  const size_t sent = Commands()[window].size();
  Hand(UM_MON_REQUEST, u"LPT1", 51);
  EXPECT_EQ(Commands()[window].size(), sent);
  // A code without a command ends at once and frees the sheet.
  Settings().toolsPageActive = 1;
  Hand(UM_MON_REQUEST, u"", 57, kFromToolsPage);
  EXPECT_EQ(Commands()[window].size(), sent);
  EXPECT_FALSE(Sheet().requestBusy());
}

TEST_F(SheetTest, ACommandThatIsDoneWithoutPagesEndsTheRequest) {
  AddPrinters({u"LPT1"});
  Settings().showStatus = 1;
  Make(u"LPT1");
  Settings().toolsPageActive = 1;
  // Monitored: the instructions come up, and the command is done.
  std::vector<std::u16string> captions;
  UINT style = 0;
  {
    // The hook also answers the box, which would otherwise hold up the request. It lasts only for
    // this scope; the second request is checked through the log.
    plat::prompts::ScopedMessageBoxHook boxes([&](std::u16string_view caption, std::u16string_view, UINT type) {
      captions.emplace_back(caption);
      style = type;
      return IDOK;
    });
    Hand(UM_MON_REQUEST, u"", 51, kFromToolsPage);
  }
  ASSERT_FALSE(captions.empty());  // the activation's state report may come first
  EXPECT_EQ(captions.back(), u"Instructions for Clean Cartridges");
  EXPECT_EQ(style, UINT(MB_OK | MB_ICONINFORMATION | MB_TASKMODAL));
  EXPECT_FALSE(Sheet().requestBusy());
  // Not monitored: the command says so on the tools page and is done.
  SendMessageW(Current()->statusWindow, UM_DSM_ACTIVATEPRINTER, 0, 0);
  // Registrations are refused from here on. Monitoring was switched off just before, by a wParam
  // of 0, so the request cannot lean on the earlier registration.
  fakes_[u"LPT1"].registerResult = -5;
  Hand(UM_MON_REQUEST, u"", 51, kFromToolsPage);
  EXPECT_FALSE(Sheet().requestBusy());
  EXPECT_NE(MsgmonLog().find("second=\"Printer status is not available.\""), std::string::npos) << MsgmonLog();
}

TEST_F(SheetTest, ARequestWaitsForItsServicePageThenEnds) {
  AddPrinters({u"LPT1"});
  Make(u"LPT1", SW_SHOWMINNOACTIVE);  // as a tool request's start shows it
  RecordCommands();
  // From now on the recorder reports each command as done with one page pending, which leaves the
  // sheet waiting on its timer.
  PrintsAServicePage() = Current();
  Hand(UM_MON_REQUEST, u"LPT1", 56);
  EXPECT_TRUE(Sheet().requestBusy());
  EXPECT_FALSE(RequestDone());  // taken back by the sheet
  // Sent by hand, so the test does not depend on real time. With a page still pending this tick
  // must change nothing.
  SendMessageW(sheet_, WM_TIMER, kPageWaitTimer, 0);
  EXPECT_TRUE(Sheet().requestBusy());
  // The page's completion; the next tick ends the request and, as no one
  // showed the monitor, the monitor.
  Current()->pendingServicePages = 0;
  SendMessageW(sheet_, WM_TIMER, kPageWaitTimer, 0);
  EXPECT_FALSE(IsWindow(sheet_));
}

TEST_F(SheetTest, ScannerRequestsStartTheirTools) {
  AddPrinters({u"LPT1"});
  Make(u"LPT1");
  std::vector<std::u16string> texts;
  plat::prompts::ScopedMessageBoxHook boxes([&](std::u16string_view, std::u16string_view text, UINT) {
    texts.emplace_back(text);
    return IDOK;
  });
  // No scanner software: the key's path is the message, and the request
  // is not done.
  Hand(UM_MON_REQUEST, u"", 53, kFromToolsPage);
  // Exactly one box, so the missing software is reported once and nothing else is asked.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], kScannerKey);
  EXPECT_TRUE(Sheet().requestBusy());
}

TEST_F(SheetTest, RequestsFromTheToolsPageNeverAskForAPrinter) {
  // Two printers are needed here: with a single one there would be no choice to ask about, and the
  // count of zero would prove nothing.
  AddPrinters({u"LPT1", u"LPT2"});
  Make(u"LPT1");
  RecordCommands();
  size_t asked = 0;
  // Counts the modal dialogs that come up while the request is handled; a question for the printer
  // would be one of them.
  plat::ui::ScopedModalHook hook([&](HWND) {
    ++asked;
    return false;
  });
  Hand(UM_MON_REQUEST, u"", 51, kFromToolsPage);
  EXPECT_EQ(asked, 0u);
  EXPECT_EQ(Commands()[Contexts()[0].statusWindow], std::vector<int>{kCleaningCommand});
}

TEST_F(SheetTest, TheAskedPrinterTakesTheRequestAndNoChoiceRunsNothing) {
  AddPrinters({u"LPT1", u"LPT2"});
  Make(u"LPT1");
  RecordCommands();
  HWND second = Contexts()[1].statusWindow;
  {
    // Escape leaves the dialog without choosing a printer. The scope removes this answer before
    // the next one is set up.
    auto hook = Answer({[](HWND dialog) { return plat::ui::PressKey(dialog, 0x1B); }});
    Hand(UM_MON_REQUEST, u"", 56);
    EXPECT_EQ(stepsTaken(), 1u);
  }
  // Looking a window up in the map can add an empty list, so what counts is that neither list
  // holds a command.
  EXPECT_TRUE(Commands().empty() || (Commands()[Contexts()[0].statusWindow].empty() && Commands()[second].empty()));
  EXPECT_FALSE(Sheet().requestBusy());
  {
    auto hook = Answer({[](HWND dialog) {
      // Row 1 of the port list is the second printer, so its window and not the current one's must
      // get the command.
      return plat::ui::Select(plat::ui::FindControl(dialog, 924), 1) &&
             plat::ui::Click(plat::ui::FindControl(dialog, IDOK));
    }});
    Hand(UM_MON_REQUEST, u"", 56);
  }
  EXPECT_EQ(Commands()[second], std::vector<int>{kSelfTestCommand});
  // The choice lasts beyond the request: the second printer becomes the current one and the tools
  // page shows its port.
  EXPECT_EQ(Current(), &Contexts()[1]);
  EXPECT_EQ(Sheet().toolsPage()->text(), u"LPT2");
}

TEST_F(SheetTest, APortNoPrinterHasChangesNothing) {
  AddPrinters({u"LPT1", u"LPT2"});
  Make(u"LPT1");
  RecordCommands();
  size_t asked = 0;
  plat::ui::ScopedModalHook hook([&](HWND) {
    ++asked;
    return false;
  });
  Hand(UM_MON_REQUEST, u"LPT7", 51);
  EXPECT_EQ(asked, 0u);
  EXPECT_EQ(Current(), &Contexts()[0]);
  // The unknown port does not stop the request. The printer that is current takes it, and the user
  // is not asked.
  EXPECT_EQ(Commands()[Contexts()[0].statusWindow], std::vector<int>{kCleaningCommand});
  SendMessageW(sheet_, UM_MON_SELECTPRINTER, 0, reinterpret_cast<LPARAM>(u"LPT7"));
  EXPECT_EQ(Current(), &Contexts()[0]);
  SendMessageW(sheet_, UM_MON_SELECTPRINTER, 0, reinterpret_cast<LPARAM>(u"LPT2"));
  EXPECT_EQ(Current(), &Contexts()[1]);
  // IsWindowVisible is also false when a parent window is hidden, so a hidden sheet is let
  // through.
  EXPECT_TRUE(IsWindowVisible(Contexts()[1].statusWindow) || !IsWindowVisible(sheet_));
}

TEST_F(SheetTest, DroppedFilesPrintOneATickWhileThePortIsFree) {
  AddPrinters({u"LPT1"});
  Make(u"LPT1");
  LONG busy = kPortBusy;
  // Replaces the port check by one that reads the local variable, so a later change of busy alters
  // the answer at the next tick.
  Sheet().portBusy = [&busy](const WCHAR*) { return busy; };
  ASSERT_TRUE(plat::ui::DropFiles(sheet_, {u"C:\\docs\\a.txt", u"C:\\docs\\b.txt"}));
  // The drop tries to print at once. With the port busy nothing is started, the state is reported,
  // and the files wait for the timer.
  EXPECT_TRUE(Prints().empty());
  EXPECT_NE(MsgmonLog().find("id=0x11060042 line=2026"), std::string::npos) << MsgmonLog();
  EXPECT_TRUE(Sheet().printingDrop());
  // A second drop while the first prints is ignored.
  ASSERT_TRUE(plat::ui::DropFiles(sheet_, {u"C:\\docs\\late.txt"}));
  busy = kPortFree;
  // Exactly one file per tick: a.txt goes now and b.txt at the following tick, in the order they
  // were dropped.
  SendMessageW(sheet_, WM_TIMER, kDropTimer, 0);
  ASSERT_EQ(Prints().size(), 1u);
  EXPECT_EQ(Prints()[0].args, (std::vector<std::u16string>{u"print", u"C:\\docs\\a.txt", u"", u"", u"6"}));
  SendMessageW(sheet_, WM_TIMER, kDropTimer, 0);
  ASSERT_EQ(Prints().size(), 2u);
  EXPECT_EQ(Prints()[1].args[1], u"C:\\docs\\b.txt");
  // The drop is over as soon as its last file has been handed to the shell, without waiting for
  // another tick.
  EXPECT_FALSE(Sheet().printingDrop());
  // One more tick shows that the list is used up and that late.txt was dropped for good and not
  // queued behind it.
  SendMessageW(sheet_, WM_TIMER, kDropTimer, 0);
  EXPECT_EQ(Prints().size(), 2u);
}

TEST_F(SheetTest, AShellFailureIsReportedAndTheNextFileFollows) {
  AddPrinters({u"LPT1"});
  Make(u"LPT1");
  Sheet().portBusy = [](const WCHAR*) { return kPortFree; };
  {
    std::ofstream script(plat::ui::HookScriptPath(), std::ios::app);
    // ShellExecuteW signals failure by a value of 32 or less, so the first two files fail, with 31
    // and 2. The third call has no scripted answer.
    script << "ShellExecuteW\t31\nShellExecuteW\t2\n";
  }
  ASSERT_TRUE(plat::ui::DropFiles(sheet_, {u"a.txt", u"b.txt", u"c.txt"}));
  SendMessageW(sheet_, WM_TIMER, kDropTimer, 0);
  SendMessageW(sheet_, WM_TIMER, kDropTimer, 0);
  // The port is free, so the first file goes at the drop itself and the other two at one tick
  // each: 1 + 2 = 3, failures included.
  EXPECT_EQ(Prints().size(), 3u);
  const std::string log = MsgmonLog();
  EXPECT_NE(log.find("id=0x10000011 line=1994"), std::string::npos) << log;
  EXPECT_NE(log.find("id=0x10000012 line=1994"), std::string::npos) << log;
  EXPECT_NE(log.find("tbsheet"), std::string::npos) << log;
}

TEST_F(SheetTest, FewerPrintersRebuildTheToolsPageAndMoreEndTheMonitor) {
  AddPrinters({u"LPT1", u"LPT2"});
  Make(u"LPT2");
  ASSERT_TRUE(plat::ui::SwitchPage(sheet_, 2));
  RemovePrinter(u"LPT1");
  // The message has to name the "devices" section for the sheet to count its printers again. It
  // had two and finds one, so it rebuilds in place.
  SendMessageW(sheet_, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(u"devices"));
  ASSERT_TRUE(IsWindow(sheet_));
  EXPECT_EQ(Settings().contextCount, 1u);
  // LPT2 moves from index 1 to index 0, so the current printer must be found again by what it is
  // and not by its old position.
  EXPECT_EQ(std::u16string(Current()->port), u"LPT2");
  EXPECT_EQ(Sheet().pageCount(), 3);
  // The tools page was active before the rebuild and has to be active again, although its contents
  // were made anew.
  EXPECT_EQ(Sheet().activeIndex(), 2);
  EXPECT_EQ(Sheet().toolsPage()->text(), u"LPT2");
  EXPECT_EQ(GetParent(Current()->statusWindow), Sheet().toolsPage()->hwnd());
  EXPECT_NE(ProgramMonitor(), 0u);
  // Another section changes nothing.
  PRTCONTEXT* before = Contexts();
  SendMessageW(sheet_, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(u"windows"));
  // Comparing the block's address is enough, because a rebuild would have put another block in its
  // place.
  EXPECT_EQ(Contexts(), before);

  AddPrinters({u"LPT1"});  // two printers now, where one was
  // The count grows from one to two, which is not rebuilt in place; the monitor ends instead.
  SendMessageW(sheet_, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(u"devices"));
  Pump();
  EXPECT_FALSE(IsWindow(sheet_));
}

TEST_F(SheetTest, ARebuildWaitsForABusyPrinter) {
  AddPrinters({u"LPT1", u"LPT2"});
  Make(u"LPT1");
  PRTCONTEXT* before = Contexts();
  // The busy printer is the one that stays installed. A procedure on either one holds up the
  // rebuild, which would take the contexts away beneath it.
  before[1].procedureState = kProcedureCableTest;
  RemovePrinter(u"LPT1");
  SendMessageW(sheet_, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(u"devices"));
  EXPECT_EQ(Settings().devicesChangeDeferred, 1u);
  EXPECT_EQ(Contexts(), before);
  EXPECT_EQ(Settings().contextCount, 2u);
  // The pointer is still good because the rebuild was put off. After the next message it must not
  // be used any more.
  before[1].procedureState = kProcedureIdle;
  // The same message again, now with no printer busy: the rebuild goes through and the mark is
  // taken back.
  SendMessageW(sheet_, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(u"devices"));
  EXPECT_EQ(Settings().devicesChangeDeferred, 0u);
  EXPECT_EQ(Settings().contextCount, 1u);
}

TEST_F(SheetTest, TheSystemMenuOpensTheAboutBox) {
  AddPrinters({u"LPT1"});
  Make(u"LPT1");
  std::string caption;
  auto hook = Answer({[&caption](HWND dialog) {
    caption = Text(dialog);
    // The box is modal, so the step has to end it or its message loop would go on.
    EndDialog(dialog, IDOK);
    return true;
  }});
  ASSERT_TRUE(plat::ui::ChooseSystemMenu(sheet_, kAboutCommand));
  EXPECT_EQ(stepsTaken(), 1u);
  EXPECT_FALSE(caption.empty());
}

TEST_F(SheetTest, SelectingAPrinterIsHonouredOnlyFromTheMonitorsOwnProcess) {
  AddPrinters({u"LPT1", u"LPT2"});
  Make(u"LPT1");
  // Static, so its address stays good for the whole test. The child sends this very address: in
  // this process it names an existing printer, so a refusal can only come from the check of who
  // sent the message.
  static const char16_t kPort[] = u"LPT2";
  // The child gets the window, the message number, wParam and lParam as decimal numbers on its
  // command line.
  std::u16string line = u"statmon_table_child send " + plat::ToUtf16(std::to_string(HandleToUlong(sheet_))) + u" " +
                        plat::ToUtf16(std::to_string(UM_MON_SELECTPRINTER)) + u" 0 " +
                        plat::ToUtf16(std::to_string(reinterpret_cast<uintptr_t>(kPort)));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write to the command line, so it is given the string's own buffer and not a
  // literal.
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // The child's send waits until this thread handles messages. A plain wait for the process would
  // leave both waiting for each other, so the loop pumps between checks and sleeps at most 50 ms
  // at a time.
  while (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
    Pump();
    MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 50, QS_ALLINPUT);
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  // LPT2 exists and differs from the current printer, so a message that was obeyed would show
  // here.
  EXPECT_EQ(Current(), &Contexts()[0]);
}

// Only a close writes the status windows' handles as gone; a kill and a
// rebuild leave them for their readers to check.
TEST_F(SheetTest, OnlyACloseForgetsTheStatusWindowsHandles) {
  // Reads the stored handle, lowest byte first: the bytes 0x34, 0x12, 0, 0 give 0x1234. The result
  // is zero when the window is recorded as gone, and also when the store cannot be read, which is
  // why the live handle is checked first.
  const auto handleBytes = [] {
    CISErr e = CISErrOK;
    CrossInstanceStore store(&e, u"MsuiWndHandles", CISTypeNamed, u"statmon.INI");
    uint8_t bytes[4] = {};
    unsigned short length = 0;
    if (e == CISErrOK) store.RetrieveGenericBytes(u"Brevant 1400C,LPT1", bytes, sizeof bytes, &length, nullptr);
    return uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
  };
  AddPrinters({u"LPT1"});
  for (UINT ending : {UINT(UM_MON_KILL), UINT(WM_CLOSE)}) {
    SCOPED_TRACE(ending);
    Make(u"LPT1");
    // Noted before the ending, which frees the context it is read from.
    const uint32_t window = HandleToUlong(Current()->statusWindow);
    EXPECT_EQ(handleBytes(), window);
    SendMessageW(sheet_, ending, 0, 0);
    EXPECT_FALSE(IsWindow(sheet_));
    EXPECT_EQ(Settings().contextBlock, nullptr);
    EXPECT_EQ(handleBytes(), ending == WM_CLOSE ? 0u : window);
    Pump();
    // Both endings run in one test, so the second one gets default settings and a newly obtained
    // monitor.
    Settings() = MonitorSettings{};
    ProgramMonitor() = MonUseMonitor(u"statmon");
  }
}

TEST_F(SheetTest, MinimisingDeactivatesAndRestoringShowsTheModelTitle) {
  AddPrinters({u"LPT1"});
  Settings().showStatus = 1;
  Make(u"LPT1");
  Settings().toolsPageActive = 1;
  Settings().activateOnPage = 1;
  SendMessageW(Current()->statusWindow, UM_DSM_ACTIVATEPRINTER, 1, 0);
  // Monitoring has to be on first, or the later check that minimising stops it would prove
  // nothing.
  ASSERT_TRUE(Current()->monitoringActive);
  SendMessageW(sheet_, WM_SIZE, 1, 0);  // SIZE_MINIMIZED
  EXPECT_TRUE(Settings().minimised);
  // The flag is kept twice, in the settings for the sheet and in the context for the printer, and
  // both must change.
  EXPECT_TRUE(Current()->minimised);
  EXPECT_FALSE(Current()->monitoringActive);
  // Cleared so that the restore has to set it: bringing back a minimised sheet counts as the user
  // showing it.
  Settings().shownByUser = 0;
  SendMessageW(sheet_, WM_SIZE, 0, 0);  // restored
  EXPECT_FALSE(Settings().minimised);
  EXPECT_TRUE(Settings().shownByUser);
  EXPECT_TRUE(Current()->monitoringActive);
  EXPECT_EQ(Text(sheet_), "Brevant 1400C Colour Inkjet Printer");
  // A restore of a sheet that was not minimised changes nothing.
  Settings().shownByUser = 0;
  SendMessageW(sheet_, WM_SIZE, 0, 0);
  EXPECT_FALSE(Settings().shownByUser);
}

TEST_F(SheetTest, ShowCommandsSetWhoShowedTheSheet) {
  // In the first three rows the flags start as the opposite of what is expected, so each must be
  // written. In the last they must stay as they were.
  const struct {
    bool visible;
    int command;
    uint16_t minimisedBefore;
    uint32_t shownByUserBefore;
    uint16_t minimised;
    uint32_t shownByUser;
  } cases[] = {
      {false, SW_SHOWMINNOACTIVE, 0, 1, 1, 0},
      {false, SW_SHOWNORMAL, 1, 0, 0, 1},
      {true, SW_SHOWNORMAL, 1, 0, 0, 1},
      {true, SW_SHOWMINNOACTIVE, 0, 1, 0, 1},  // a visible sheet keeps the flags
  };
  AddPrinters({u"LPT1"});
  Make(u"LPT1", SW_HIDE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Comes before the flags are set, because showing a window can send WM_SIZE, and the sheet's
    // handling of that message writes the same flags.
    ShowWindow(sheet_, c.visible ? SW_SHOWNOACTIVATE : SW_HIDE);
    Settings().minimised = c.minimisedBefore;
    Settings().shownByUser = c.shownByUserBefore;
    SendMessageW(sheet_, UM_MON_SHOW, WPARAM(c.command), 0);
    EXPECT_EQ(Settings().minimised, c.minimised);
    EXPECT_EQ(Settings().shownByUser, c.shownByUser);
    // Holds for the minimised rows too, since a minimised window still counts as visible.
    EXPECT_TRUE(IsWindowVisible(sheet_));
  }
}

}  // namespace
