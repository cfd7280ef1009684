// The status window's maintenance commands on a printer's context, over a
// fake virtual printer.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nt/dialog.h>
#include <plat/ui.h>

#include "cable_test.h"
#include "dialog_state.h"
#include "maintenance.h"
#include "procedures.h"
#include "request_done.h"
#include "status_fixture.h"

namespace {

using namespace statmon;
using Controls = std::vector<std::pair<ULONG, ULONG>>;

// Sends maintenance commands to status windows built over the fake printers in printers_, then
// checks the control codes each printer received, the context's procedure state and the messages
// logged. A test names its ports in printers_ before MakeWindows and keeps the hook from Answer
// alive while the command runs; asked_ then tells how many dialogs were answered. The dialog
// state, ProcedureRunning and RequestDone lie outside the fixture, so SetUp clears them before
// each test.
class MaintenanceTest : public stattest::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    Dialogs() = DialogState{};
    // Stored after the reset above, which would otherwise wipe it.
    Dialogs().resources = HandleToUlong(resources_);
    ProcedureRunning() = false;
    RequestDone() = false;
  }
  void TearDown() override {
    // The windows go before the base fixture is torn down; a context that never got a window is
    // passed over.
    for (PRTCONTEXT& c : contexts_)
      if (c.statusWindow) DestroyWindow(c.statusWindow);
    Dialogs() = DialogState{};
    ProcedureRunning() = false;
    MonitorFixture::TearDown();
  }
  // Each modal dialog that comes up is ended with the next answer.
  plat::ui::ScopedModalHook Answer(std::vector<int> answers) {
    answers_ = std::move(answers);
    asked_ = 0;
    return plat::ui::ScopedModalHook([this](HWND dialog) {
      // Once the answers are used up, or when the hook is called again for the dialog answered
      // last, nothing is clicked, so one dialog cannot take two answers.
      if (asked_ >= answers_.size() || dialog == last_) return false;
      last_ = dialog;
      // Runs before asked_ advances: the callback sees 0 in the first dialog and 1 in the second.
      if (duringDialog) duringDialog();
      return plat::ui::Click(plat::ui::FindControl(dialog, answers_[asked_++]));
    });
  }
  // The id alone fills wParam, so the notification code in its high word is 0, as for a button
  // click or a menu choice.
  LRESULT Command(int id) { return Send(WM_COMMAND, WPARAM(id)); }
  std::vector<std::string> Messages() { return stattest::Reports("MonDoMessage"); }

  std::vector<int> answers_;
  size_t asked_ = 0;
  HWND last_ = nullptr;
  std::function<void()> duringDialog;
};

TEST_F(MaintenanceTest, TheSelfTestPageSends109Then122Then111AndStartsTheProcedure) {
  printers_[u"LPT1"];
  MakeWindows({u"LPT1"});
  PRTCONTEXT& c = Context();
  {
    auto hook = Answer({IDOK});
    Command(kSelfTestCommand);
    EXPECT_EQ(asked_, 1u);
  }
  // The whole list is compared, so an extra, missing or reordered control code fails the test.
  EXPECT_EQ(printers_[u"LPT1"].controls, (Controls{{109, 0}, {122, 0}, {111, 0}}));
  EXPECT_EQ(c.procedureState, kProcedureSelfTest);
  EXPECT_EQ(c.pendingServicePages, 1u);
  EXPECT_EQ(c.deviceState.jobOpen, 1);
  EXPECT_EQ(c.progressMax, kProcedureProgressMaximum);
  EXPECT_TRUE(ProcedureRunning());
  // The request is finished as soon as the page is sent, while the procedure itself goes on
  // running.
  EXPECT_TRUE(RequestDone());
}

TEST_F(MaintenanceTest, ACancelledSelfTestSendsNothing) {
  printers_[u"LPT1"];
  MakeWindows({u"LPT1"});
  {
    auto hook = Answer({IDCANCEL});
    Command(kSelfTestCommand);
  }
  EXPECT_TRUE(printers_[u"LPT1"].controls.empty());
  EXPECT_EQ(Context().procedureState, kProcedureIdle);
  // Cancelling finishes the request too, so the next one is not held up.
  EXPECT_TRUE(RequestDone());
}

TEST_F(MaintenanceTest, RefusedCommandsSayWhyAndSendNothing) {
  const struct Case {
    const char* name;
    std::u16string port;
    uint32_t state;
    uint32_t network;
    int command;
    const char* text;  // the second msgmon string
    // RequestDone afterwards: a refused self-test finishes the request, a refused cable test
    // leaves the flag false.
    bool done;
  } cases[] = {
      // A file port has no virtual printer: it is not monitored, which is said first.
      {"self-test to a file", u"FILE", 0, 0, kSelfTestCommand, "Printer status is not available.", true},
      {"self-test while printing", u"LPT1", kProcedurePrinting, 0, kSelfTestCommand, "Printhead alignment", true},
      {"cable test to GENI", u"GENI", 0, 0, kCableTestCommand, "Wait until the printer has finished.", false},
      {"cable test while printing", u"LPT1", kProcedurePrinting, 0, kCableTestCommand, "Test page", false},
      {"cable test on the network", u"LPT1", 0, 1, kCableTestCommand, "The printer is busy.", false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    printers_[t.port];
    MakeWindows({t.port});
    Activate();
    // Forced after Activate, so that activation cannot overwrite the state the case needs.
    Context().procedureState = t.state;
    Context().deviceState.networkFlag = t.network;
    Settings().activateOnPage = 1;  // the tools page's printer is active already
    RequestDone() = false;
    // The log keeps the messages of earlier cases, so the case looks for exactly one more and
    // reads the last.
    const size_t before = Messages().size();
    Command(t.command);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_NE(messages.back().find(std::string("second=\"") + t.text + "\""), std::string::npos) << messages.back();
    EXPECT_TRUE(printers_[t.port].controls.empty());
    EXPECT_EQ(RequestDone(), t.done);
    // The window is destroyed while its context still exists; then the settings drop their pointer
    // and count, so the next case's MakeWindows starts from nothing.
    DestroyWindow(Window());
    contexts_.clear();
    Settings().contextBlock = nullptr;
    Settings().contextCount = 0;
  }
}

TEST_F(MaintenanceTest, AnUnmonitoredPrinterIsReportedOnlyOnTheToolsPage) {
  // The failed registration leaves this printer unmonitored.
  printers_[u"LPT1"].registerResult = -5;
  MakeWindows({u"LPT1"});
  Settings().toolsPageActive = 0;
  Command(kCleaningCommand);
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(RequestDone());  // the request stays busy
  Settings().toolsPageActive = 1;
  // The same command again; only the page flag differs, and it decides between silence and a
  // message.
  Command(kCleaningCommand);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("first=\"Printer is offline\""), std::string::npos) << Messages()[0];
  EXPECT_TRUE(RequestDone());
}

TEST_F(MaintenanceTest, ControlActivatesAPrinterWithoutTrapsFirst) {
  printers_[u"LPT1"];
  MakeWindows({u"LPT1", u"LPT9"});  // LPT9 has no printer
  EXPECT_TRUE(printers_[u"LPT1"].trapMessages.empty());
  // The printer has no traps yet, so this call registers them before it passes on the pair 5, 7
  // unchanged.
  EXPECT_EQ(ControlPrinterOfContext(Context(0), 5, 7), 0);
  EXPECT_FALSE(printers_[u"LPT1"].trapMessages.empty());
  EXPECT_EQ(printers_[u"LPT1"].controls, (Controls{{5, 7}}));
  EXPECT_EQ(ControlPrinterOfContext(Context(1), 5, 7), -1);
}

TEST_F(MaintenanceTest, ACableTestRunsInTheCableTestStateAndPostsADeferredChangeAtItsEnd) {
  printers_[u"LPT1"];
  MakeWindows({u"LPT1"});
  Settings().devicesChangeDeferred = 1;
  uint32_t stateDuring = 0;
  bool runningDuring = false;
  // Sampled inside the second dialog, because the state is idle again by the time RunCableTest
  // returns.
  duringDialog = [&] {
    if (asked_ == 1) {  // the outcome's dialog, after the run
      stateDuring = Context().procedureState;
      runningDuring = ProcedureRunning();
    }
  };
  {
    // Asked, then the run's outcome, left without confirming a failure.
    auto hook = Answer({IDOK, IDCANCEL});
    // The result is true although the outcome's dialog is left with Cancel.
    EXPECT_TRUE(RunCableTest(Window(), Context()));
    EXPECT_EQ(asked_, 2u);
  }
  EXPECT_EQ(stateDuring, kProcedureCableTest);
  EXPECT_TRUE(runningDuring);
  EXPECT_EQ(Context().procedureState, kProcedureIdle);
  EXPECT_EQ(Context().deviceState.jobOpen, 0);
  EXPECT_FALSE(ProcedureRunning());
  EXPECT_EQ(Settings().devicesChangeDeferred, 0u);
  // The change is posted, not sent, so the sheet has it only after the messages are pumped.
  Pump();
  EXPECT_EQ(SheetGot(WM_WININICHANGE), 1u);
}

}  // namespace
