/*
 * Drives the setup dialogs without a user. A test stores the symbols a dialog reads, then either
 * queues answers for dialogs by number or caption, or installs a hook that looks at the open
 * dialog and runs commands in it; a hook that returns false leaves the dialog to the queued
 * answers. ShowDisplay then runs the display, and its result, the symbols, the errors and the log
 * are checked. Queued answers are used up in order, and the cable test's tick count, the clock and
 * the resource module are shared by the process, so tests reset them.
 */
#include <gtest/gtest.h>
#include <fw/app.h>
#include <nt/module.h>
#include <nt/process.h>
#include <nt/propsheet.h>
#include <nt/user.h>
#include <plat/clock.h>
#include <plat/root.h>
#include <plat/ui.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>

#include "backgroundwnd.h"
#include "cableteststatus.h"
#include "display_fixture.h"
#include "errors.h"
#include "installobject.h"
#include "licensedialog.h"
#include "localportpage.h"
#include "objecttypes.h"
#include "symbol.h"

namespace {

using Dialogs = DisplayTest;

constexpr char kDisplayFailed[] = "A setup dialog could not be shown or could not save its settings.";

// --- The alert -----------------------------------------------------------------

std::atomic<CDisplayActionThread*> gOuter{nullptr};

// A display that reports an engine error while its starter waits for it.
int ReportsAnError(int& keepThread, CDisplayActionThread* thread) {
  gOuter = thread;
  // The report is made on the display's own thread, so the alert has to open and close while this
  // function is still running.
  ReportError(0, __LINE__, u"test", kMsgDirNotCreated, u"C:\\Made");
  // Marks the outer display as failed, which the test reads from its object as kStatusFailed. It
  // also shows that the alert, which ends with 1, did not overwrite this result.
  thread->SetDisplaySucceeded(0);
  keepThread = 0;
  return 1;
}

// The alert runs from the display thread that reported; the main thread's
// wait for that display is neither released nor swallowed by the alert's
// own start and end.
TEST_F(Dialogs, AlertOfADisplayThreadsReportShowsWhileTheMainThreadWaits) {
  struct Row {
    const char* name;
    const char* fatalSymbol;  // IDS_FATAL_INSTALLATION_ERROR, or none
    std::string shown;
  } rows[] = {
      {"message text", nullptr, "The folder C:\\Made could not be created."},
      {"generic text", "Setup cannot go on.", "Setup cannot go on."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.fatalSymbol) {
      WString v(r.fatalSymbol, r.fatalSymbol + strlen(r.fatalSymbol));
      ASSERT_TRUE(StoreSymbol(u"IDS_FATAL_INSTALLATION_ERROR", v, u"string", true));
    }
    ASSERT_TRUE(StoreSymbol(u"AlertDisplay", u"Alert", u"string", true));
    AddSection("Alert", "Wait=TRUE\nDLL=setupres.dll\nStartDisplay=" + StartDisplayName("CAlertDialog") +
                            "\nResourceDLL=setupres\n");
    std::unique_ptr<CDisplayAction> outer(MakeAction("Outer"));
    std::string shown;
    DWORD alertThread = 0;
    plat::ui::ScopedModalHook hook([&](HWND dialog) {
      // The alert is recognised by its text control; other dialogs are left alone.
      if (!plat::ui::FindControl(dialog, 2002)) return false;
      shown = ControlText(dialog, 2002);
      // Asks which thread owns the dialog, since the hook's own thread need not be compared to
      // learn that.
      alertThread = GetWindowThreadProcessId(dialog, nullptr);
      return plat::ui::RunCommands(dialog, "end 1");
    });
    WString section = u"Outer";
    EXPECT_EQ(CDisplayActionThread::StartAsThread(&ReportsAnError, 1, section), 1);
    // Read only once the outer display's thread has ended.
    EXPECT_EQ(outer->Status(), kStatusFailed);
    EXPECT_EQ(shown, r.shown);
    EXPECT_NE(alertThread, GetCurrentThreadId());
    // Each row has to raise its alert anew, so both the recorded errors and the alert's dispatcher
    // are dropped before the next one.
    DeleteErrorObjects();
    DeleteAlertDispatcher();
  }
}

TEST_F(Dialogs, ProjectReportShowsItsOwnTextEvenWithTheGenericOne) {
  ASSERT_TRUE(StoreSymbol(u"IDS_FATAL_INSTALLATION_ERROR", u"Setup cannot go on.", u"string", true));
  ASSERT_TRUE(StoreSymbol(u"AlertDisplay", u"Alert", u"string", true));
  AddSection("Alert", "Wait=TRUE\nDLL=setupres.dll\nStartDisplay=" + StartDisplayName("CAlertDialog") +
                          "\nResourceDLL=setupres\n");
  std::string shown;
  plat::ui::ScopedModalHook hook([&](HWND dialog) {
    shown = ControlText(dialog, 2002);
    return plat::ui::RunCommands(dialog, "end 1");
  });
  // The alert has come and gone when this call returns, so its text can be checked on the next
  // line. Unlike the engine error above, a project message is not replaced by the generic text.
  ReportProjectError(0, __LINE__, u"test", 26);
  EXPECT_EQ(shown, "You must be logged on as an administrator to install or remove the printer software.");
}

// --- Cable test ---------------------------------------------------------------

class CableTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // With the virtual clock the dialog's 61 ticks pass without real waiting. The tick count
    // outlives a dialog, so it is set back for each test.
    plat::clock::SetVirtual(true);
    CCableTestStatus::ResetTickCount();
  }
  void TearDown() override {
    // The real clock returns before the base class cleans up.
    plat::clock::SetVirtual(false);
    DisplayTest::TearDown();
  }
  // Shows the dialog, a second passing each time its loop waits; the
  // number of ticks it took to close.
  int Show() {
    // The hook is called each time the dialog's loop waits. Moving the clock by one period makes
    // the next timer tick due, so the number of calls equals the number of ticks until the dialog
    // closes.
    int ticks = 0;
    plat::ui::ScopedModalHook hook([&](HWND dialog) {
      if (!plat::ui::FindControl(dialog, CCableTestStatus::kPictureA)) return false;
      ++ticks;
      plat::clock::Advance(CCableTestStatus::kPeriodMs);
      return true;
    });
    // The display counts as successful however it closes: at the limit, because the test has run,
    // or because the test object is missing.
    EXPECT_EQ(ShowDisplay(*this, "CCableTestStatus"), 1);
    return ticks;
  }
};

TEST_F(CableTest, ClosesAtTheTickAfterTheLimitWhenTheTestNeverRuns) {
  // The object only has to exist under this name for the dialog to find it. It gets no status, so
  // the test looks as if it had not run yet.
  CInstallObject test(u"Cable Test", kTypeExecuteAction, false);
  // The limit is 60 ticks, and the dialog closes when the count goes past it: at a tick a second,
  // just over a minute.
  EXPECT_EQ(Show(), 61);
  EXPECT_EQ(CCableTestStatus::TickCount(), 61u);
  EXPECT_NE(Log().find("Cable Test Timeout\r\n"), std::string::npos);
}

TEST_F(CableTest, ClosesAtTheFirstTickWhenTheTestHasRun) {
  CInstallObject test(u"Cable Test", kTypeExecuteAction, false);
  // A failed test has run as well; the dialog waits for the end of the test, not for its success.
  test.SetStatus(kStatusFailed);
  EXPECT_EQ(Show(), 1);
  // The status is looked at before the tick is counted, so the count stays at 0.
  EXPECT_EQ(CCableTestStatus::TickCount(), 0u);
  EXPECT_NE(Log().find("Cable Test Done\r\n"), std::string::npos);
}

// Without the object, the first showing animates twice; the count is the
// process's, so a later showing closes at once.
TEST_F(CableTest, WithoutTheObjectTheCountCarriesOverToTheNextShowing) {
  // Two counted ticks and the closing one, which is not counted, make three. In the second showing
  // the count is already 2, so its first tick closes it.
  EXPECT_EQ(Show(), 3);
  EXPECT_EQ(CCableTestStatus::TickCount(), 2u);
  EXPECT_EQ(Show(), 1);
  const std::string log = Log();
  EXPECT_NE(log.find("Cable Test object not found\r\n"), std::string::npos);
  EXPECT_NE(log.find("Cable Test must have already run\r\n"), std::string::npos);
}

// --- Licence and its wizard ---------------------------------------------------------

TEST_F(Dialogs, LicenceRefusedOnlyWhenTheQuestionIsAnsweredWithCancel) {
  // The queue plays a full round: cancel the licence, resume from the question, cancel again and
  // confirm. Only the last answer makes the display return 0.
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#109", "click 2"));
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#123", "click 1"));  // resume: the licence stays
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#109", "click 2"));
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#123", "click 2"));
  std::string agreement, question;
  plat::ui::ScopedModalHook hook([&](HWND dialog) {
    // Both dialogs open twice, so the text is kept from the first showing. Returning false leaves
    // the closing to the queued answers.
    if (agreement.empty()) agreement = ControlText(dialog, 1021);
    if (question.empty()) question = ControlText(dialog, 1026);
    return false;
  });
  EXPECT_EQ(ShowDisplay(*this, "CLicenseDialog"), 0);
  // Searching backwards from position 0 can match only at the start, so this tests how the text
  // begins.
  EXPECT_EQ(agreement.rfind("SOFTWARE LICENSE AGREEMENT\r\n\r\nPlease read", 0), 0u);
  EXPECT_NE(agreement.find("bound by the terms below.\r\nIf you do not agree"), std::string::npos);
  // The control holds the whole text, longer than a window title holds:
  fw::SetResourceModule(GetModuleHandleW(u"setupres"));
  // The text is built from the strings of the current resource module, so setupres is set for this
  // direct call and taken away again afterwards.
  const std::string whole = Narrow(CLicenseDialog::AgreementText());
  fw::SetResourceModule(nullptr);
  EXPECT_GT(whole.size(), 255u);
  EXPECT_EQ(agreement, whole);
  EXPECT_EQ(whole.substr(whole.size() - 20), "END OF AGREEMENT\r\n\r\n");
  EXPECT_NE(whole.find("END OF AGREEMENT"), std::string::npos);
  EXPECT_EQ(whole.find("\r\n\r\n\r\n"), std::string::npos);  // every string of the list is there
  EXPECT_EQ(question.rfind("The printer software is not installed yet.", 0), 0u);
  // Refusing the licence is a choice of the user and is not reported as an error.
  EXPECT_EQ(ErrorCount(), 0u);
}

// Accepting runs the wizard; its first page's choice becomes the symbols
// the printer routines install from.
class Wizard : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // The first character is the separator, so this list holds two models. They fill the model
    // list in this order.
    ASSERT_TRUE(StoreSymbol(u"SupportedProducts", u"|QZ Orlenta 600|QZ Orlenta Pro Mirrak", u"string", false));
    ASSERT_TRUE(StoreSymbol(u"PrinterAttributes", u"0x40", u"hex", false));
    // Each run of the wizard begins with the licence, so its acceptance is queued here. A test
    // that runs the wizard more than once has to queue another.
    ASSERT_TRUE(plat::ui::AddDialogAnswer("#109", "click 1000"));
  }
  // The wizard's first page as it opened: its model, port and note.
  struct Opened {
    std::string model, port, note;
    bool makeDefaultEnabled = true;
  };
  Opened opened_;
  int Run() {
    bool seen = false;
    plat::ui::ScopedModalHook hook([&](HWND dialog) {
      // The hook is called again while the wizard is open, so only the first call records the
      // page. Later calls would see what the queued commands have changed.
      if (!seen && plat::ui::FindControl(dialog, CLocalPortPage::kModels)) {
        seen = true;
        opened_ = {ControlText(dialog, CLocalPortPage::kModels), ControlText(dialog, CLocalPortPage::kPorts),
                   ControlText(dialog, CLocalPortPage::kNote),
                   IsWindowEnabled(plat::ui::FindControl(dialog, CLocalPortPage::kMakeDefault)) != FALSE};
      }
      return false;
    });
    return ShowDisplay(*this, "CLicenseDialog");
  }
};

constexpr char kSheet[] = "Printer Setup";
const std::string kNext = "click " + std::to_string(ID_WIZNEXT);
const std::string kFinish = "click " + std::to_string(ID_WIZFINISH);

TEST_F(Wizard, DefaultPairIsSelectedAndTheChoiceBecomesTheSymbols) {
  // The pairs are a port and the device found on it. Mirrak occurs in the second model's name, so
  // that model and LPT2: are preselected. If nothing matches, the first model and the first listed
  // port, LPT3:, are taken with a note, and selecting index 2 of LPT3:, LPT2:, LPT1: gives LPT1:.
  // Making the printer the default adds 4 to the attributes: 0x40 becomes 0x44.
  struct Row {
    const char* name;
    bool nt40;  // Finish on the first page, its check box disabled, the attributes left alone
    const char16_t* pairs;
    const char* commands;  // on the first page, before Next (Finish on Windows NT 4.0)
    Opened opened;
    const char* port;
    const char* portNC;
    const char16_t* attributes;
  } rows[] = {
      // The built-in LPT ports, listed in reverse order of enumeration.
      {"pair found", false, u"|LPT2:|Mirrak|LPT3:|Color", "", {"QZ Orlenta Pro Mirrak", "LPT2:", ""}, "LPT2:",
       "LPT2", u"0x44"},
      {"no device matches", false, u"|LPT2:|Nothing", "select 1007 2",
       {"QZ Orlenta 600", "LPT3:", "No printer was found on the listed ports. Choose the printer model and its port."},
       "LPT1:", "LPT1", u"0x44"},
      {"on NT 4.0", true, u"|LPT2:|Mirrak", "", {"QZ Orlenta Pro Mirrak", "LPT2:", ""}, "LPT2:", "LPT2", u"0x40"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(plat::machine::Set("OSMajor", r.nt40 ? "4" : "5"));
    // Set back for each row because the previous one may have left 0x44.
    ASSERT_TRUE(StoreSymbol(u"PrinterAttributes", u"0x40", u"hex", true));
    ASSERT_TRUE(StoreSymbol(u"ListOfPortsAndDevices", r.pairs, u"string", true));
    if (r.nt40) {
      // On Windows NT 4.0 the first page is also the last, so one answer finishes the wizard.
      // Otherwise the sheet is answered twice, with Next and then Finish.
      ASSERT_TRUE(plat::ui::AddDialogAnswer(kSheet, std::string(r.commands) + ";" + kFinish));
    } else {
      ASSERT_TRUE(plat::ui::AddDialogAnswer(kSheet, std::string(r.commands) + ";" + kNext));
      ASSERT_TRUE(plat::ui::AddDialogAnswer(kSheet, kFinish));
    }
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(opened_.makeDefaultEnabled, !r.nt40);
    EXPECT_EQ(opened_.model, r.opened.model);
    EXPECT_EQ(opened_.port, r.opened.port);
    EXPECT_EQ(opened_.note, r.opened.note);
    EXPECT_EQ(Narrow(Value(u"PORT")), r.port);
    EXPECT_EQ(Narrow(Value(u"PORTNC")), r.portNC);
    // No printer has the model's name yet, so no copy suffix is needed and the friendly name is
    // the plain model.
    EXPECT_EQ(Value(u"CopyN"), u"");
    EXPECT_EQ(Narrow(Value(u"PrinterFriendlyName")), opened_.model);
    EXPECT_EQ(Narrow(Value(u"Product")), opened_.model);
    EXPECT_EQ(Value(u"PrinterAttributes"), r.attributes);  // made the default printer
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    // The acceptance queued by SetUp is used up, and the next row needs its own.
    ASSERT_TRUE(plat::ui::AddDialogAnswer("#109", "click 1000"));
  }
}

TEST_F(Wizard, CancelAsksAndOnlyItsCancelFailsTheDisplay) {
  ASSERT_TRUE(StoreSymbol(u"ListOfPortsAndDevices", u"|LPT2:|Mirrak", u"string", false));
  // Each cancel of the sheet leads to the question. Its first answer returns to the wizard, which
  // is why the sheet can be cancelled a second time.
  ASSERT_TRUE(plat::ui::AddDialogAnswer(kSheet, "click 2"));
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#123", "click 1"));  // back to the wizard
  ASSERT_TRUE(plat::ui::AddDialogAnswer(kSheet, "click 2"));
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#123", "click 2"));
  EXPECT_EQ(Run(), 0);
  // The choice is stored when the wizard finishes, so a cancelled one leaves no port behind.
  EXPECT_EQ(Value(u"PORT"), u"<none>");
}

// Help on the first page is the local port help; the wizard stays.
TEST_F(Wizard, HelpOfTheFirstPageShowsItsOwnHelp) {
  ASSERT_TRUE(StoreSymbol(u"ListOfPortsAndDevices", u"|LPT2:|Mirrak", u"string", false));
  ASSERT_TRUE(plat::ui::AddDialogAnswer(kSheet, "click " + std::to_string(IDHELP)));
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#130", "click 1"));
  ASSERT_TRUE(plat::ui::AddDialogAnswer(kSheet, kFinish));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Value(u"PORT"), u"LPT2:");
  // An empty answer file means that all queued answers were used. This shows that dialog #130
  // really opened, since its answer would otherwise still be waiting.
  std::ifstream script(plat::ui::DialogScriptPath());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(script), std::istreambuf_iterator<char>()), "");
}

// A port without a colon is its own PORTNC.
TEST_F(Wizard, PortWithoutAColonIsItsOwnPortNC) {
  ASSERT_TRUE(StoreSymbol(u"ListOfPortsAndDevices", u"|LPT2:|Mirrak", u"string", false));
  plat::ui::ScopedModalHook hook([&](HWND dialog) {
    HWND ports = plat::ui::FindControl(dialog, CLocalPortPage::kPorts);
    // Skips dialogs without a port list, and the sheet itself once LPTX has been added, so the
    // entry is made a single time. The -1 searches the whole list.
    if (!ports || SendMessageW(ports, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(u"LPTX")) >= 0)
      return false;
    SendMessageW(ports, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"LPTX"));
    // The three built-in ports have the indexes 0 to 2, so the added one is at 3.
    return plat::ui::RunCommands(dialog, "select 1007 3; " + kFinish);
  });
  EXPECT_EQ(ShowDisplay(*this, "CLicenseDialog"), 1);
  EXPECT_EQ(Value(u"PORT"), u"LPTX");
  EXPECT_EQ(Value(u"PORTNC"), u"LPTX");
}

TEST_F(Wizard, NetworkPageStaysOpenUntilItsPathConnects) {
  ASSERT_TRUE(plat::machine::Set("PrintShares", "Office;Lab"));
  ASSERT_TRUE(StoreSymbol(u"ListOfPortsAndDevices", u"|LPT2:|Mirrak", u"string", false));
  std::vector<std::string> stayedOn;
  int step = 0;
  plat::ui::ScopedModalHook hook([&](HWND sheet) {
    if (!plat::ui::FindControl(sheet, CLocalPortPage::kModels)) return false;
    // Each call of the hook is one step. The first turns to the network page, the second tries a
    // path that does not connect, and the third can run only because the wizard stayed open. It
    // keeps the rejected text and then enters a path that works.
    switch (step++) {
      case 0: return plat::ui::SwitchPage(sheet, 2);
      case 1: return plat::ui::RunCommands(sheet, "text 1012 \\\\elsewhere\\Office; " + kFinish);
      case 2:
        stayedOn.push_back(ControlText(sheet, 1012));
        // The share is called Lab, so the match does not depend on case; PORT keeps the spelling
        // that was typed.
        return plat::ui::RunCommands(sheet, "text 1012 \\\\localhost\\lab; " + kFinish);
    }
    return false;
  });
  EXPECT_EQ(ShowDisplay(*this, "CLicenseDialog"), 1);
  EXPECT_EQ(stayedOn, std::vector<std::string>{"\\\\elsewhere\\Office"});
  EXPECT_EQ(Value(u"PORT"), u"\\\\localhost\\lab");
  EXPECT_EQ(Value(u"PrinterAttributes"), u"0x40");
  // The failed attempt leaves one report although the display succeeds in the end.
  EXPECT_EQ(Errors(), std::vector<std::string>{kDisplayFailed});
}

// The first free name, whatever order the taken ones come in.
TEST(UniquePrinterName, TakesTheFirstCopyNumberNoPrinterHas) {
  const WString model = u"QZ Orlenta Pro Mirrak";
  // The plain model name is used whenever it is free, whatever copies exist. If it is taken,
  // numbers are tried from 2 upwards, so a gap is filled: with the plain name and copy 3 taken,
  // the result is copy 2.
  struct Row {
    std::vector<WString> taken;
    WString name, copy;
  } rows[] = {
      {{}, model, u""},
      {{model + u" (Copy 2)"}, model, u""},
      {{model, model + u" (Copy 2)"}, model + u" (Copy 3)", u"(Copy 3)"},
      {{model + u" (Copy 2)", model}, model + u" (Copy 3)", u"(Copy 3)"},
      {{model, model + u" (Copy 3)"}, model + u" (Copy 2)", u"(Copy 2)"},
      {{u"qz orlenta pro mirrak"}, model, u""},  // compared exactly
  };
  for (const Row& r : rows) {
    // Starts with some text to show that the suffix is cleared when no copy number is needed.
    WString copy = u"stale";
    EXPECT_EQ(CLocalPortPage::UniqueName(model, r.taken, u"(Copy %d)", &copy), r.name);
    EXPECT_EQ(copy, r.copy);
  }
}

}  // namespace

namespace {

// --- End of install, uninstall ------------------------------------------------------

TEST_F(Dialogs, InstallCompleteShowsTheProductThePrinterAndTheRightNote) {
  ASSERT_TRUE(StoreSymbol(u"Product", u"QZ Orlenta Pro Mirrak", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"ShortPrinterName", u"Mirrak", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"SummaryText", u"3 files copied.", u"string", false));
  // BidiEnabled comes first: with both symbols TRUE the note speaks of two-way communication.
  // DevidQueried decides only when BidiEnabled is FALSE.
  struct Row {
    const char16_t* bidi;  // BidiEnabled, DevidQueried (nullptr: not defined)
    const char16_t* devid;
    const char* note;
  } rows[] = {
      {u"TRUE", u"TRUE", "Two-way communication with the printer is working"},
      {u"FALSE", u"TRUE", "The printer identified itself"},
      {u"FALSE", u"FALSE", ""},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(StoreSymbol(u"BidiEnabled", r.bidi, u"bool", true));
    ASSERT_TRUE(StoreSymbol(u"DevidQueried", r.devid, u"bool", true));
    std::vector<std::string> texts;
    plat::ui::ScopedModalHook hook([&](HWND dialog) {
      // The order of the control numbers fixes the indexes used below: the summary, 1037, is text
      // 5 and the note, 1036, is text 6.
      for (int id : {1055, 1056, 1057, 1058, 1059, 1037, 1036}) texts.push_back(ControlText(dialog, id));
      return plat::ui::RunCommands(dialog, "click 1019");
    });
    EXPECT_EQ(ShowDisplay(*this, "CInstallCompleteDialog"), 1);
    // A count above 7 would mean that the dialog was still open after its button was clicked.
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[0], "QZ Orlenta Pro Mirrak is now installed.");
    EXPECT_EQ(texts[3], "The printer Mirrak has been added to your Printers folder.");
    EXPECT_EQ(texts[4], "Mirrak is ready to print.");
    EXPECT_EQ(texts[5], "3 files copied.");
    EXPECT_EQ(texts[6].substr(0, strlen(r.note)), r.note);
    // Comparing with a prefix of length 0 succeeds for whatever text there is, so the empty note
    // needs its own check.
    if (!*r.note) {
      EXPECT_EQ(texts[6], "");
    }
  }
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(Dialogs, InstallCompleteWithoutThePrinterNameStillOpens) {
  ASSERT_TRUE(StoreSymbol(u"Product", u"QZ Orlenta Pro Mirrak", u"string", false));
  bool opened = false;
  plat::ui::ScopedModalHook hook([&](HWND dialog) {
    opened = true;
    return plat::ui::RunCommands(dialog, "click 1019");
  });
  EXPECT_EQ(ShowDisplay(*this, "CInstallCompleteDialog"), 1);
  EXPECT_TRUE(opened);
  // The missing name, then the filling as a whole.
  EXPECT_EQ(Errors(), (std::vector<std::string>{kDisplayFailed, kDisplayFailed}));
  const std::string log = Log();
  EXPECT_NE(log.find("\r\nCould not resolve the ShortPrinterName symbol\r\n"), std::string::npos);
  // DevidQueried is looked up after the printer's name, so the filling goes on past the first
  // missing symbol.
  EXPECT_NE(log.find("\r\nCould not resolve the DevidQueried symbol\r\n"), std::string::npos);
}

class Uninstall : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    plat::clock::SetVirtual(true);  // its pause before the background check
    ASSERT_TRUE(StoreSymbol(u"Product", u"QZ Orlenta Pro Mirrak", u"string", false));
  }
  void TearDown() override {
    plat::clock::SetVirtual(false);
    DisplayTest::TearDown();
  }
};

TEST_F(Uninstall, OnlyAnAdministratorIsAskedAndNoStopsTheRun) {
  struct Row {
    const char16_t* admin;
    const char* answer;  // to the question, when it is asked
    int result;
    bool asked;
  } rows[] = {
      {u"TRUE", "click 6", 1, true},
      {u"TRUE", "click 7", 0, true},
      {u"FALSE", "", 0, false},
  };
  int run = 0;
  // Click 6 is Yes and click 7 is No. Without administrator rights the question does not open, so
  // the hook is not called and the recorded text stays empty.
  for (const Row& r : rows) {
    ASSERT_TRUE(StoreSymbol(u"IsAdministrator", r.admin, u"bool", true));
    std::string question;
    plat::ui::ScopedModalHook hook([&](HWND dialog) {
      question = ControlText(dialog, 1061);
      return plat::ui::RunCommands(dialog, r.answer);
    });
    // Each run gets a section name of its own, from Uninst1 to Uninst3.
    EXPECT_EQ(ShowDisplay(*this, "CUninstAreYouSure", "Uninst" + std::to_string(++run)), r.result);
    EXPECT_EQ(question, r.asked ? "Do you want to remove the printer software of QZ Orlenta Pro Mirrak from this computer?"
                                : "");
  }
  // One error for three runs: answering No stops the uninstall without a report, and only the
  // missing rights are reported.
  EXPECT_EQ(Errors(), std::vector<std::string>{
                          "You must be logged on as an administrator to install or remove the printer software."});
  const std::string log = Log();
  EXPECT_NE(log.find("\r\nCould not get BackgroundWindowUp event handle\r\n"), std::string::npos);
  EXPECT_NE(log.find("\r\nUser is not System Administrator\r\n"), std::string::npos);
}

// --- The background window ------------------------------------------------------

TEST_F(Dialogs, BackgroundWindowNeedsItsBitmap) {
  // The window takes its bitmap from the current resource module, so the library must be set
  // before the window is created.
  fw::SetResourceModule(LoadLibraryW(u"setupres"));
  {
    CBackgroundWnd background;
    ASSERT_TRUE(background.CreateBackgroundWindow());
    EXPECT_TRUE(IsWindowVisible(background.hwnd()));
    EXPECT_TRUE(GetWindowLongW(background.hwnd(), GWL_STYLE) & WS_MAXIMIZE);
    WCHAR title[64];
    GetWindowTextW(background.hwnd(), title, 64);
    EXPECT_EQ(std::u16string(title), u"QZ Brevant Printer Setup");
    // A click on the background must not activate it, or it would come in front of the setup
    // dialogs.
    EXPECT_EQ(SendMessageW(background.hwnd(), WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
  }
  // A library without the picture: the window is not made, and that is told.
  fw::SetResourceModule(LoadLibraryW(u"setupprj"));
  CBackgroundWnd without;
  EXPECT_FALSE(without.CreateBackgroundWindow());
  // After the failure the object holds no window handle, so a caller can test for that.
  EXPECT_EQ(without.hwnd(), nullptr);
  fw::SetResourceModule(nullptr);
  EXPECT_EQ(Errors(), std::vector<std::string>{kDisplayFailed});
}

}  // namespace
