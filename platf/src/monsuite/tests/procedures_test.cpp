// The printer procedures: the self-test page's control sequence and its
// failure report, and the cable test run through the port to the
// simulated printer with its stored result.
#include <nt/msgbox.h>
#include <nt/profile.h>
#include <plat/prompts.h>
#include <printersim/store.h>

#include "cable_test.h"
#include "dialog_fixture.h"
#include "procedures.h"
#include "resource_dialog.h"

namespace {

using statmon_test::DialogTest;

// Runs the self-test page and the cable test with their dialogs answered by scripted steps. For
// the self test a control callback gives chosen answers and records the codes sent, so a table can
// show what still follows after a refusal. The cable test goes through LPT1 to a simulated
// printer, plugged or unplugged beforehand, and its result is read back from the profile file.
// Both procedures work with the process-wide ProcedureRunning flag, which setup clears; the cable
// test also uses the shared Dialogs() record.
constexpr statmon::ProcedureReport kReport{77, 0x16041C21, 14};

// One run of the self test: answers is what the printer replies, and the fields after it are what
// the run must have done by its end.
struct SelfTestCase {
  const char* what;
  std::vector<LONG> answers;  // of the control calls in turn; 0 after them
  std::vector<ULONG> sent;
  bool started;
  uint32_t pending;
  bool reported;
};

class ProceduresTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The flag belongs to the process and not to the fixture, so a procedure left running by one
    // test would carry over into the next.
    statmon::ProcedureRunning() = false;
  }
  static bool Press(HWND dialog, int id) { return plat::ui::Click(GetDlgItem(dialog, id)); }
  // Makes a step that presses one button. The snapshot comes first because the press can close the
  // dialog. The step keeps only the pointer to the snapshot's name, so pass a literal.
  static Step Pressing(int id, const char* snapshot = nullptr) {
    return [id, snapshot](HWND h) {
      if (snapshot) Snapshot(h, snapshot);
      return Press(h, id);
    };
  }
};

TEST_F(ProceduresTest, SelfTestSendsItsSequenceAndReportsAFailure) {
  // Whether the procedure starts hinges on 109 alone. Code 111 goes out in each row: straight
  // after a refused 109, after 122 whether that was taken or not, and a second time when 111
  // itself is refused. A page counts as pending only if nothing was refused.
  const SelfTestCase cases[] = {
      {"every call taken", {0, 0, 0}, {109, 122, 111}, true, 1, false},
      {"109 refused", {-2}, {109, 111}, false, 0, true},
      {"page refused", {0, -1116}, {109, 122, 111}, true, 0, true},
      {"page done refused", {0, 0, -2}, {109, 122, 111, 111}, true, 0, true},
  };
  for (const SelfTestCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs a fresh log, or the report of an earlier failure would be found again and
    // taken for this row's.
    std::remove((plat::root::Folder("log") + "/msgmon.log").c_str());
    statmon::ProcedureRunning() = false;
    std::vector<ULONG> sent;
    const statmon::PrinterControl control = [&](ULONG code, ULONG value) {
      EXPECT_EQ(value, 0u);
      // The size before the push is the index of this call, so answers[n] belongs to sent[n]. In
      // the row with {0, -1116} the second call, 122, is the refused one.
      const size_t n = sent.size();
      sent.push_back(code);
      return n < c.answers.size() ? c.answers[n] : LONG{0};
    };
    int starts = 0;
    // Nine is neither expected result, so 0 or 1 must have been written by the run.
    uint32_t pending = 9;
    // The printer's fields as the context keeps them.
    uint32_t state = 0, maximum = 0, value = 5, start = 5;
    int32_t jobOpen = 0;
    // A refusal may put up a message box; answering it here keeps the run from waiting for a user.
    plat::prompts::ScopedMessageBoxHook boxes([](std::u16string_view, std::u16string_view, UINT) { return IDOK; });
    auto hook = Answer({Pressing(IDOK)});
    const auto startProcedure = [&] {
      ++starts;
      statmon::StartProcedure(state, jobOpen, maximum, value, start, statmon::kSelfTestState);
    };
    // True for refused rows as well: the result says that the user agreed to the test, not that
    // the printer took it. Cancelling gives false.
    EXPECT_TRUE(statmon::RunSelfTest(nullptr, nullptr, control, startProcedure, pending, kReport));
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(starts, c.started ? 1 : 0);
    if (c.started) {
      EXPECT_EQ(state, 3u);
      EXPECT_EQ(jobOpen, 1);
      EXPECT_EQ(maximum, 3000u);
      EXPECT_EQ(value + start, 0u);
    }
    // Once started, the flag stays set when RunSelfTest returns, even after a later refusal; the
    // end of the procedure is not part of this call.
    EXPECT_EQ(statmon::ProcedureRunning(), c.started);
    EXPECT_EQ(pending, c.pending);
    // The id and the extra number are those passed in kReport, 0x16041C21 and 14.
    const bool reported = MsgmonLog().find("MonDoError monitor=\"\" id=0x16041C21 line=592 extra=14 "
                                           "file=\"u:\\vcs\\platf\\src\\monsuite\\stsfunc\" severity=0") !=
                          std::string::npos;
    EXPECT_EQ(reported, c.reported) << MsgmonLog();
  }
}

TEST_F(ProceduresTest, ACancelledSelfTestSendsNothing) {
  std::vector<ULONG> sent;
  uint32_t pending = 0;
  int starts = 0;
  auto hook = Answer({Pressing(IDCANCEL)});
  EXPECT_FALSE(statmon::RunSelfTest(
      nullptr, nullptr, [&](ULONG code, ULONG) { return sent.push_back(code), LONG{0}; }, [&] { ++starts; }, pending,
      kReport));
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(starts, 0);
  EXPECT_FALSE(statmon::ProcedureRunning());
}

TEST_F(ProceduresTest, MonitorMessagesNeedBothStrings) {
  std::vector<std::u16string> shown;
  plat::prompts::ScopedMessageBoxHook boxes([&](std::u16string_view, std::u16string_view text, UINT type) {
    shown.emplace_back(text);
    EXPECT_EQ(type, statmon::kProcedureMessageStyle);
    return IDOK;
  });
  const DWORD monitor = statmon::ProgramMonitor();
  EXPECT_EQ(statmon::ShowMonMessage(monitor, 1861, 1860, statmon::kProcedureMessageStyle), IDOK);
  ASSERT_EQ(shown.size(), 1u);
  WCHAR first[128] = {}, second[128] = {};
  MonLoadString(monitor, 1861, first, 128);
  MonLoadString(monitor, 1860, second, 128);
  // The two strings are joined in the order of the arguments with an empty line between them.
  EXPECT_EQ(shown[0], std::u16string(first) + u"\n\n" + second);
  // A missing second string and a zero monitor both answer kMessageMissing without a box, so the
  // number of boxes shown stays at one.
  EXPECT_EQ(statmon::ShowMonMessage(monitor, 1861, 59999, statmon::kProcedureMessageStyle), statmon::kMessageMissing);
  EXPECT_EQ(statmon::ShowMonMessage(0, 1861, 1860, statmon::kProcedureMessageStyle), statmon::kMessageMissing);
  EXPECT_EQ(shown.size(), 1u);
}

// The cable test through LPT1 to the simulated printer.
class CableTestRun : public ProceduresTest {
 protected:
  void SetUp() override {
    ProceduresTest::SetUp();
    // Must be written before the test opens the port, since it is what leads LPT1 to the
    // simulator.
    std::ofstream(plat::root::Folder("ports") + "/LPT1.conf") << "Backend=sim\n";
  }
  // Loads, changes and saves under one lock, so that another user of the store cannot have its
  // change overwritten in between.
  void Plug(bool plugged) {
    printersim::Store store("LPT1");
    printersim::Store::Lock lock(store);
    printersim::Settings s = store.LoadSettings();
    s.plugged = plugged;
    ASSERT_TRUE(store.SaveSettings(s));
  }
  static std::u16string Stored() {
    WCHAR value[32] = {};
    // The section is the port, a comma and the model. The default text tells a result that was
    // never stored from an empty one.
    GetPrivateProfileStringW(u"LPT1,Brevant 1400C", u"2CableTest", u"<none>", value, 32, u"statmon.INI");
    return value;
  }
  bool Run() {
    // The callback is told of the start and the end of the run, and each time the process-wide
    // flag must already agree with it.
    return statmon::RunCableTest(nullptr, nullptr, u"LPT1", u"Brevant 1400C (LPT1)", u"Brevant 1400C",
                                 [this](bool running) {
                                   states_.push_back(running);
                                   EXPECT_EQ(statmon::ProcedureRunning(), running);
                                 });
  }
  std::vector<bool> states_;
};

TEST_F(CableTestRun, APassedTestStoresTwo) {
  Plug(true);
  auto hook = Answer({Pressing(IDOK, "cable_test_ask"), Pressing(IDOK)});
  EXPECT_TRUE(Run());
  EXPECT_EQ(stepsTaken(), 2u);
  // Result 2 reads back as 0200; a confirmed failure, stored as 1, reads back as 0100 in the next
  // test.
  EXPECT_EQ(Stored(), u"0200");
  EXPECT_EQ(states_, (std::vector<bool>{true, false}));
  // The meter went through every step; the dialog is gone.
  EXPECT_EQ(statmon::Dialogs().meterRange, 40);
  EXPECT_EQ(statmon::Dialogs().meterPosition, 40);
  EXPECT_EQ(statmon::Dialogs().cableTestDialog, nullptr);
  EXPECT_EQ(statmon::Dialogs().cableTestPicture, nullptr);
}

TEST_F(CableTestRun, AFailedTestIsStoredOnlyWhenConfirmed) {
  Plug(false);
  struct Case {
    int answer;
    const char16_t* stored;
  };
  // The order matters: the rows share one profile entry that is not cleared between them, so the
  // confirmed failure, which writes it, has to come last.
  const Case cases[] = {{IDCANCEL, u"<none>"}, {statmon::kLinkCommand, u"<none>"}, {IDOK, u"0100"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    states_.clear();
    auto hook = Answer({Pressing(IDOK), Pressing(c.answer)});
    EXPECT_TRUE(Run());
    EXPECT_EQ(Stored(), c.stored);
    EXPECT_EQ(states_, (std::vector<bool>{true, false}));
  }
  // Left by the row that answered with kLinkCommand; following the link does not store a result.
  EXPECT_NE(MsgmonLog().find("MonDoQuintorLink letter=84 context=39 model=14"), std::string::npos);
}

TEST_F(CableTestRun, DeclinedTestRunsNothing) {
  Plug(true);
  auto hook = Answer({Pressing(IDCANCEL)});
  EXPECT_FALSE(Run());
  EXPECT_TRUE(states_.empty());
  EXPECT_EQ(Stored(), u"<none>");
  // The meter gets its range only after the user has agreed, so it is still zero here.
  EXPECT_EQ(statmon::Dialogs().meterRange, 0);
}

TEST_F(CableTestRun, WithoutItsTemplateTheTestDoesNotRun) {
  Plug(true);
  // Kept and put back below, so that the second call differs from the first only in having its
  // template.
  const ULONG resources = statmon::Dialogs().resources;
  statmon::Dialogs().resources = 0;
  EXPECT_EQ(statmon::CableTestOnce(nullptr, nullptr, u"LPT1", u""), statmon::kCableTestNotRun);
  statmon::Dialogs().resources = resources;
  EXPECT_EQ(statmon::CableTestOnce(nullptr, nullptr, u"LPT1", u""), 0);
  EXPECT_EQ(statmon::StoreCableTestResult(2, u"LPT1:", u"Brevant 1400C"), TRUE);  // the port's colon is dropped
  EXPECT_EQ(Stored(), u"0200");
}

}  // namespace
