// The status window's message handling over a fake virtual printer that
// answers the state queries as scripted and posts traps.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <nt/kernel.h>
#include <nt/process.h>
#include <plat/clock.h>
#include <plat/root.h>
#include <plat/text.h>

#include "model_descriptor.h"
#include "status_fixture.h"
#include "status_text.h"

namespace {

using namespace statmon;
using stattest::FakePrinter;

// The event code a window stores when the state query fails after a successful registration.
constexpr uint32_t kQueryFailedCode = 0x16041C21;
// The event code stored when the traps cannot be registered or the port has no printer; no query
// follows in that case.
constexpr uint32_t kRegistrationFailedCode = 0x26041A20;

class StatusWindowTest : public stattest::MonitorFixture {
 protected:
  // Often called for its side effect alone: a bare Printer() enters LPT1 in the map, so that
  // Attach finds it.
  FakePrinter& Printer(const std::u16string& port = u"LPT1") { return printers_[port]; }
  std::u16string Text(size_t i = 0) {
    WCHAR text[kStatusTextChars];
    // The text is made from the context, so this checks the state's meaning and not what the
    // window's control displays.
    LoadStatusText(Context(i), text);
    return text;
  }
  // Lines of msgmon's log for the reports of one source line.
  std::vector<std::string> ReportsAt(int line) { return stattest::Reports(" line=" + std::to_string(line) + " "); }
};

TEST_F(StatusWindowTest, ActivationRegistersQueriesReportsAndStartsThePollTimer) {
  Printer();
  MakeWindows({u"LPT1"});
  PRTCONTEXT& c = Context();
  EXPECT_EQ(c.descriptor, FindModelDescriptor(14));
  EXPECT_EQ(std::u16string(c.modelTitle), u"Brevant 1400C Colour Inkjet Printer");
  EXPECT_FALSE(c.monitoringActive);
  Activate();
  EXPECT_EQ(Printer().trapMessages, std::vector<UINT>{UM_DSM_TRAP});
  // The request number tells who asked: an activation uses 2, the poll timer 1, cancelling 7, and
  // a trap passes on its own wParam.
  EXPECT_EQ(Printer().queries, std::vector<UINT>{2});
  EXPECT_TRUE(c.monitoringActive);
  EXPECT_EQ(StatusWindows().pollTimerWindow, Window());
  // The number is the line that the report itself names, not a line of this test. Successful and
  // failed activation queries both report under it, told apart by the id.
  const auto reports = ReportsAt(1540);
  ASSERT_EQ(reports.size(), 1u);
  // The id is the event code, which is 0 for a printer that has nothing scripted.
  EXPECT_NE(reports[0].find("monitor=\"Printer A - LPT1\" id=0x00000000"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("extra=14 file=\"u:\\vcs\\platf\\src\\monsuite\\stsdproc\" severity=0"),
            std::string::npos)
      << reports[0];
  // A second activation keeps the registration.
  Activate();
  EXPECT_EQ(Printer().trapMessages.size(), 1u);
}

// In the rows with code 0 the state and the network flag choose the text: state 0 gives 1824
// locally and 1831 on the network. The first and the last row expect the same text, as 0x521 is
// 1313.
TEST_F(StatusWindowTest, TheEventCodeDecidesTheStatusText) {
  const struct {
    uint32_t code, state;
    bool network;
    UINT id;
  } cases[] = {
      {0x80000021, 0, false, 1313}, {0x80000000, 0, false, 1332}, {0x00000502, 1, false, 1282},
      {0x30000000, 1, false, 1825}, {0, 0, false, 1824},          {0, 0, true, 1831},
      {0, 1, true, 1830},           {0, 3, true, 1827},           {0x16041C21, 0, false, 0x521},
  };
  for (const auto& k : cases)
    EXPECT_EQ(StatusTextId(k.code, k.state, k.network), k.id) << std::hex << k.code << " " << k.state;
  EXPECT_TRUE(IsCompletion(0x30000000));
  EXPECT_FALSE(IsCompletion(0x10000000));
  // Neighbouring codes fix the border: 0x80000023 still ends monitoring and 0x80000024 does not.
  EXPECT_TRUE(EndsMonitoring(0x80000023));
  EXPECT_FALSE(EndsMonitoring(0x80000024));
}

TEST_F(StatusWindowTest, ATrapOfANotConnectedPrinterShowsItThenSwitchesMonitoringOff) {
  Printer();
  MakeWindows({u"LPT1"});
  Activate();
  Printer().eventCode = 0x80000021;
  // The trap's wParam becomes the request of the query that answers it, so 16 appears after the
  // activation's 2 below.
  ASSERT_TRUE(Printer().PostTrap(16));
  Pump();
  EXPECT_EQ(Printer().queries, (std::vector<UINT>{2, 16}));
  EXPECT_EQ(Text(), u"Printer not connected");
  EXPECT_FALSE(Context().monitoringActive);
  // The closing 0 is the unregistration. It shows that monitoring was ended at the printer too,
  // not just in the context.
  EXPECT_EQ(Printer().trapMessages, (std::vector<UINT>{UM_DSM_TRAP, 0}));
  EXPECT_EQ(StatusWindows().pollTimerWindow, nullptr);
  ASSERT_EQ(ReportsAt(1646).size(), 1u);
  EXPECT_NE(ReportsAt(1646)[0].find("id=0x80000021"), std::string::npos);
  // Traps after that are not asked about.
  Send(UM_DSM_TRAP, 11);
  // The trap was sent straight to the window, past the ended registration, so it is the window
  // that ignores it.
  EXPECT_EQ(Printer().queries.size(), 2u);
}

TEST_F(StatusWindowTest, APrinterNeedingAttentionStaysMonitored) {
  Printer();
  MakeWindows({u"LPT1"});
  Activate();
  // Has the same top bit as the not-connected code 0x80000021, so that bit alone must not end
  // monitoring.
  Printer().eventCode = 0x80000000;
  Send(UM_DSM_TRAP, 11);
  EXPECT_EQ(Text(), u"The printer needs attention");
  EXPECT_TRUE(Context().monitoringActive);
}

// Pages that begin while another prints are counted as pending, and a completion moves one of them
// to printing. Here pageCount and pagesPending go from 1 and 2 to 2 and 1, then to 3 and 0. The
// next completion, with the job closed, ends the procedure.
TEST_F(StatusWindowTest, ACompletionWithTwoPagesPendingStartsTheNextPage) {
  Printer();
  MakeWindows({u"LPT1"});
  Activate();
  for (int i = 0; i < 3; ++i) Send(UM_DSM_PAGEBEGIN, 3);
  PRTCONTEXT& c = Context();
  EXPECT_EQ(c.pageCount, 1u);
  EXPECT_EQ(c.pagesPending, 2u);
  EXPECT_EQ(Text(), u"Printing page 1");
  // A value other than 0, so that the reset at the start of the next page can be seen.
  c.progressValue = 1200;
  Printer().jobOpen = 1;
  Printer().eventCode = 0x30000000;
  Send(UM_DSM_TRAP, 11);
  EXPECT_EQ(c.pageCount, 2u);
  EXPECT_EQ(c.pagesPending, 1u);
  EXPECT_EQ(c.procedureState, kProcedurePrinting);
  EXPECT_EQ(c.progressValue, 0u);
  EXPECT_EQ(c.progressMax, kProgressPage);
  // The last pages: one more start, then the end of the procedure.
  Send(UM_DSM_TRAP, 11);
  EXPECT_EQ(c.pageCount, 3u);
  EXPECT_EQ(c.pagesPending, 0u);
  // With nothing pending and no open job, the third completion has no page to start and the
  // procedure goes idle.
  Printer().jobOpen = 0;
  Send(UM_DSM_TRAP, 11);
  EXPECT_EQ(c.procedureState, kProcedureIdle);
  EXPECT_EQ(c.progressValue, c.progressStart);
}

TEST_F(StatusWindowTest, CompletionsAndClosesReachTheTestAutomationWindow) {
  WNDCLASSW wc{};
  std::vector<UINT> got;
  // A lambda can serve as a window procedure only without captures, so it reaches the vector
  // through a static pointer.
  static std::vector<UINT>* seen = nullptr;
  seen = &got;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER || m == WM_USER + 1) seen->push_back(m);
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = kAutomationClass;
  RegisterClassW(&wc);
  HWND automation = CreateWindowExW(0, kAutomationClass, kAutomationTitle, 0, 0, 0, 10, 10, nullptr, nullptr,
                                    nullptr, nullptr);
  ASSERT_NE(automation, nullptr);
  Printer();
  MakeWindows({u"LPT1"});
  Activate();
  Printer().eventCode = 0x30000000;
  Send(UM_DSM_TRAP, 11);
  Send(UM_DSM_CLOSE);
  Pump();
  EXPECT_TRUE(got.empty());  // not looked for yet
  // The automation window is looked up on this message and then remembered. The same trap and
  // close as before now reach it.
  Send(UM_DSM_FINDAUTOMATION);
  EXPECT_EQ(StatusWindows().automationWindow, automation);
  Send(UM_DSM_TRAP, 11);
  Send(UM_DSM_CLOSE);
  Pump();
  // The completion arrives as WM_USER and the close as WM_USER + 1. The earlier pair is not
  // delivered late.
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER, WM_USER + 1}));
  DestroyWindow(automation);
}

// A handler that is waiting for the printer can be entered again by a sent message. The window
// puts such messages aside and posts them to itself when the handler is done, so two handlers do
// not work on one context at once.
TEST_F(StatusWindowTest, MessagesArrivingDuringAHandlerArePostedAgainCloseFirstAndOnce) {
  Printer();
  MakeWindows({u"LPT1"});
  HWND w = Window();
  bool nested = false;
  Printer().duringQuery = [w, &nested](UINT request) {
    // Lets the sends happen during the first activation query only.
    if (request != 2 || nested) return;
    nested = true;
    SendMessageW(w, UM_DSM_ACTIVATEPRINTER, 0, 0);
    SendMessageW(w, UM_DSM_ACTIVATEPRINTER, 1, 0);
    SendMessageW(w, UM_DSM_ACTIVATEPRINTER, 1, 0);
    SendMessageW(w, UM_DSM_CLOSE, 0, 0);
  };
  // Sent directly instead of through Activate(), whose pump would dispatch the posted messages
  // before the test can read them.
  Send(UM_DSM_ACTIVATEPRINTER, 1);
  EXPECT_EQ(SheetGot(UM_DSM_CLOSE), 0u);  // nothing ran inside the handler
  std::vector<std::pair<UINT, WPARAM>> posted;
  MSG m;
  while (PeekMessageW(&m, w, 0, 0, PM_REMOVE)) posted.emplace_back(m.message, m.wParam);
  // Four sends give three posts: the close moves to the front, the two activations with 1 become
  // one, and 1 comes before 0 although 0 was sent first.
  EXPECT_EQ(posted, (std::vector<std::pair<UINT, WPARAM>>{
                        {UM_DSM_CLOSE, 0}, {UM_DSM_ACTIVATEPRINTER, 1}, {UM_DSM_ACTIVATEPRINTER, 0}}));
  EXPECT_FALSE(Context().handlerBusy);
}

TEST_F(StatusWindowTest, AnActivationDuringACloseIsHandledAfterIt) {
  Printer();
  MakeWindows({u"LPT1"});
  Activate();
  // The sheet's answer to the forwarded close asks for the printer again.
  HWND w = Window();
  // Static for the same reason as in the automation test: the replacement procedure cannot
  // capture.
  static HWND status = nullptr;
  status = w;
  // The unary plus turns the lambda into a function pointer, which the cast needs. SheetProc is
  // still called, so the log keeps working.
  SetWindowLongPtrW(sheet_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == UM_DSM_CLOSE) SendMessageW(status, UM_DSM_ACTIVATEPRINTER, 1, 0);
    return stattest::SheetProc(h, m, wp, lp);
  }));
  // Forgets the first activation's query, so that a query found later must come from the
  // activation sent during the close.
  Printer().queries.clear();
  Send(UM_DSM_CLOSE);
  // The close has returned and the activation is still waiting in the queue; the pump below runs
  // it.
  EXPECT_TRUE(Printer().queries.empty());
  Pump();
  EXPECT_EQ(Printer().queries, std::vector<UINT>{2});
  EXPECT_EQ(SheetGot(UM_DSM_CLOSE), 1u);
}

TEST_F(StatusWindowTest, AFailedQueryShowsTheFirstCodeClosesAndRetries) {
  // Switched on before the window exists, so that its timers run on the virtual clock and fire
  // only when the test advances it.
  plat::clock::SetVirtual(true);
  Settings().bidiRetry = 1;
  // The registration still succeeds, so the failure comes from the activation's query.
  Printer().queryResult = -5;
  MakeWindows({u"LPT1"});
  Activate();
  PRTCONTEXT& c = Context();
  EXPECT_EQ(c.deviceState.eventCode, kQueryFailedCode);
  EXPECT_FALSE(c.monitoringActive);
  EXPECT_EQ(SheetGot(UM_DSM_CLOSE), 1u);  // posted to itself, forwarded
  EXPECT_EQ(StatusWindows().pollTimerWindow, nullptr);
  EXPECT_EQ(StatusWindows().retryTimerWindow, Window());
  ASSERT_EQ(ReportsAt(1540).size(), 1u);
  EXPECT_NE(ReportsAt(1540)[0].find("id=0x16041C21"), std::string::npos);
  // The retry tick asks again once the printer answers.
  Printer().queryResult = 0;
  // Makes the retry timer due. The pump delivers its message, and the retry then succeeds because
  // the printer answers again.
  plat::clock::Advance(kRetryMs);
  Pump();
  EXPECT_TRUE(c.monitoringActive);
  EXPECT_EQ(StatusWindows().retryTimerWindow, nullptr);
  // The clock is shared by the process, so later tests need it back on real time.
  plat::clock::SetVirtual(false);
}

TEST_F(StatusWindowTest, AFailedRegistrationShowsTheSecondCodeAndReportsIt) {
  Settings().bidiRetry = 1;
  Printer().registerResult = -5;
  // LPT1 refuses the registration, while on LPT2 the attach itself finds nothing. Both must end in
  // the same code, each with a report of its own.
  MakeWindows({u"LPT1", u"LPT2"});  // LPT2 has no printer at all
  Activate(0);
  Activate(1);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Context(i).deviceState.eventCode, kRegistrationFailedCode) << i;
    EXPECT_FALSE(Context(i).monitoringActive) << i;
  }
  EXPECT_TRUE(Printer().queries.empty());
  const auto reports = ReportsAt(1500);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find("id=0x26041A20"), std::string::npos);
  // The state holds one retry window for the whole process, and the activation that failed last
  // has it.
  EXPECT_EQ(StatusWindows().retryTimerWindow, Window(1));
}

// Without trapFailOk a result of -5 stops monitoring, as the test above shows. With it, -906 and
// -5 are put up with, and the two named access results still end it.
TEST_F(StatusWindowTest, TrapFailOkKeepsOnlyThePortAndAccessFailures) {
  const struct {
    LONG registerResult;
    bool monitored;
  } cases[] = {{-906, true}, {-5, true}, {kAccessNoPrinterPort, false}, {kAccessNotUsable, false}};
  Settings().trapFailOk = 1;
  for (const auto& k : cases) {
    // A new set of printers for each case drops the previous printer with its script and its
    // records.
    stattest::FakePrinters printers;
    printers[u"LPT1"].registerResult = k.registerResult;
    printers_ = std::move(printers);
    MakeWindows({u"LPT1"});
    Activate();
    EXPECT_EQ(bool(Context().monitoringActive), k.monitored) << k.registerResult;
    // The access object counts the traps as on although the registration was refused.
    EXPECT_EQ(bool(Context().access->TrapsOn()), k.monitored) << k.registerResult;
    // Must go before the next round, where MakeWindows replaces the context it uses.
    DestroyWindow(Window());
  }
}

TEST_F(StatusWindowTest, ADeactivationDuringAnOpenJobChangesNothing) {
  // The activation's query copies this into the context, as the assertion below makes sure before
  // the deactivation is tried.
  Printer().jobOpen = 1;
  MakeWindows({u"LPT1"});
  Activate();
  ASSERT_TRUE(Context().deviceState.jobOpen);
  Send(UM_DSM_ACTIVATEPRINTER, 0);
  EXPECT_TRUE(Context().monitoringActive);
  EXPECT_EQ(Printer().trapMessages, std::vector<UINT>{UM_DSM_TRAP});
  EXPECT_EQ(StatusWindows().pollTimerWindow, Window());
  Printer().jobOpen = 0;
  // Closed by hand in the context as well, because no trap or poll comes in between to carry the
  // printer's value over.
  Context().deviceState.jobOpen = 0;
  Send(UM_DSM_ACTIVATEPRINTER, 0);
  EXPECT_FALSE(Context().monitoringActive);
  EXPECT_EQ(Printer().trapMessages, (std::vector<UINT>{UM_DSM_TRAP, 0}));
}

TEST_F(StatusWindowTest, ThePollTimerRunsEveryTwoSecondsLocallyAndTwelveOnTheNetwork) {
  const struct {
    const char16_t* port;
    UINT period;
  } cases[] = {{u"LPT1", kPollLocalMs}, {u"NETPRN01", kPollNetworkMs}};
  for (const auto& k : cases) {
    // Set again for each case and before the window is made, so the poll timer starts on the
    // virtual clock.
    plat::clock::SetVirtual(true);
    Printer(k.port);
    MakeWindows({k.port});
    Activate();
    EXPECT_EQ(Printer(k.port).QueriesOf(1), 0u);
    // One millisecond short of the period there must be no poll, and the next millisecond must
    // bring exactly one. The pair fixes the period from both sides.
    plat::clock::Advance(k.period - 1);
    Pump();
    EXPECT_EQ(Printer(k.port).QueriesOf(1), 0u) << k.period;
    plat::clock::Advance(1);
    Pump();
    EXPECT_EQ(Printer(k.port).QueriesOf(1), 1u) << k.period;
    DestroyWindow(Window());
    plat::clock::SetVirtual(false);
  }
}

TEST_F(StatusWindowTest, ThePollTakesTheProgressOfAnOpenJob) {
  plat::clock::SetVirtual(true);
  Printer().jobOpen = 1;
  MakeWindows({u"LPT1"});
  Activate();
  Send(UM_DSM_PAGEBEGIN, 1);
  Printer().progress = 900;
  plat::clock::Advance(kPollLocalMs);
  Pump();
  EXPECT_EQ(Context().progressValue, 900u);
  EXPECT_EQ(Context().animationIndex, 3u);
  // The second poll brings 600 after 900, so the stored value has to stay at 900.
  Printer().progress = 600;  // a local printer's progress never goes back
  plat::clock::Advance(kPollLocalMs);
  Pump();
  EXPECT_EQ(Context().progressValue, 900u);
  plat::clock::SetVirtual(false);
}

TEST_F(StatusWindowTest, CancelAsksThePrinterToCancelTheJob) {
  Printer();
  MakeWindows({u"LPT1"});
  Activate();
  // The control's id in the low word with 0 in the high word is what a button click sends.
  Send(WM_COMMAND, kCancelJobControl);
  EXPECT_EQ(Printer().QueriesOf(7), 1u);
  // The button is disabled after the request, so the user cannot click it a second time.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Window(), kCancelJobControl)));
}

TEST_F(StatusWindowTest, AFirstPageActivatesAMonitorThatShowsNoStatus) {
  Settings().showStatus = 0;
  Printer();
  MakeWindows({u"LPT1"});
  // No activation was sent before; the page's beginning does it by itself.
  Send(UM_DSM_PAGEBEGIN, 1);
  EXPECT_TRUE(Context().monitoringActive);
  EXPECT_EQ(Context().procedureState, kProcedurePrinting);
  EXPECT_EQ(StatusWindows().pollTimerWindow, nullptr);  // polls only while the status shows
}

TEST_F(StatusWindowTest, AModelWithoutDescriptorShowsItsNameAndIsNotMonitored) {
  Settings().modelCode = 5;
  Printer();
  MakeWindows({u"LPT1"});
  EXPECT_EQ(Context().descriptor, nullptr);
  WCHAR title[64] = {};
  GetDlgItemTextW(Window(), kPrinterTitleControl, title, 64);
  EXPECT_EQ(std::u16string(title), u"Printer A");
  // The fake printer is there and would answer, so the empty lists below come from the missing
  // descriptor and not from a failed attach.
  Activate();
  Send(UM_DSM_TRAP, 11);
  Send(UM_DSM_DIALOGRESULT, 4);
  EXPECT_TRUE(Printer().trapMessages.empty());
  EXPECT_TRUE(Printer().queries.empty());
  EXPECT_EQ(Send(WM_QUERYDRAGICON), 0);
}

TEST_F(StatusWindowTest, AMessageForAWindowWithoutContextIsIgnored) {
  Printer();
  MakeWindows({u"LPT1"});
  // With a count of 0 the window's context can no longer be found, although the window still
  // exists.
  Settings().contextCount = 0;
  // Called directly, to see the value the procedure returns and not only the missing effect.
  EXPECT_EQ(StatusDlgProc(Window(), UM_DSM_ACTIVATEPRINTER, 1, 0), 0);
  EXPECT_TRUE(Printer().trapMessages.empty());
  Settings().contextCount = 1;
}

TEST_F(StatusWindowTest, AboveTraceLevelTwoEachHandledMessageIsTraced) {
  Settings().traceLevel = 3;
  Printer();
  MakeWindows({u"LPT1"});
  Activate();
  Printer().eventCode = 0x30000000;
  Send(UM_DSM_TRAP, 11);
  Settings().contextCount = 0;
  Send(UM_DSM_PAGEBEGIN);
  Settings().contextCount = 1;
  std::ifstream in(plat::root::Folder("log") + "/debug.log");
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  char trap[96];
  // The numbers are traced in hexadecimal, so the request 11 appears as b.
  std::snprintf(trap, sizeof trap, "UM_DSM_TRAP:   hWnd(%x)   wParam(b)   lParam(0)\n", HandleToUlong(Window()));
  EXPECT_NE(log.find(trap), std::string::npos) << log;
  EXPECT_NE(log.find("Msui: trap: ProgState dwMax = 0\n"), std::string::npos) << log;
  // 0x414 is the page begin message sent while the count was 0: a message without a context is
  // traced too.
  EXPECT_NE(log.find("Failed to get context from hWnd on msg 0x414\n"), std::string::npos) << log;
  Settings().traceLevel = 2;
  Send(UM_DSM_TRAP, 11);
  std::ifstream again(plat::root::Folder("log") + "/debug.log");
  std::stringstream later;
  later << again.rdbuf();
  // Searches only what was added after the first reading, because the earlier part does hold such
  // a line.
  EXPECT_EQ(later.str().find("UM_DSM_TRAP", log.size()), std::string::npos);
}

// The font and the brush are shared by the status windows. The first window to go must leave them
// to the second, and the last one gives them up.
TEST_F(StatusWindowTest, TheTitleFontAndBrushLiveUntilTheLastStatusWindowGoes) {
  Printer();
  MakeWindows({u"LPT1", u"LPT2"});
  HFONT font = StatusObjects::BoldFont();
  ASSERT_NE(font, nullptr);
  ASSERT_NE(StatusObjects::FaceBrush(), nullptr);
  DestroyWindow(Window(0));
  EXPECT_EQ(StatusObjects::BoldFont(), font);
  LOGFONTW info{};
  // GetObjectW returns the number of bytes it wrote, and 0 for a handle that has been deleted.
  EXPECT_EQ(GetObjectW(font, sizeof info, &info), int(sizeof info));  // still a font
  EXPECT_EQ(info.lfWeight, FW_BOLD);
  // The remaining window's title still uses this very handle, which is why it may not be deleted
  // early.
  EXPECT_EQ(SendDlgItemMessageW(Window(1), kPrinterTitleControl, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
  DestroyWindow(Window(1));
  EXPECT_EQ(StatusObjects::BoldFont(), nullptr);
  EXPECT_EQ(StatusObjects::FaceBrush(), nullptr);
  MakeWindows({u"LPT1"});  // made again for the next window
  EXPECT_NE(StatusObjects::BoldFont(), nullptr);
}

TEST_F(StatusWindowTest, TheDuplexAnswerComesFromDuplexuiOrIsThreeWithoutIt) {
  Printer();
  MakeWindows({u"LPT1"});
  uint8_t answer = 0;
  // lParam is the address of the byte that receives the answer.
  Send(UM_DSM_DUPDLG, 2, reinterpret_cast<LPARAM>(&answer));
  EXPECT_EQ(answer, 1);  // the prompt's OK
  const std::string empty = plat::root::Path() + "/no-modules";
  std::filesystem::create_directories(empty);
  const std::string modules = plat::machine::ModuleDir();
  // With an empty module directory duplexui cannot be found, which brings out the answer for a
  // missing module.
  ASSERT_TRUE(plat::machine::Set("ModuleDir", empty));
  // Cleared so that the value checked below must have been written by the second request.
  answer = 0;
  Send(UM_DSM_DUPDLG, 2, reinterpret_cast<LPARAM>(&answer));
  EXPECT_EQ(answer, kDuplexUnavailable);
  plat::machine::Set("ModuleDir", modules);
}

// The request carries an address, which means something only in the process that sent it. The
// handler is asked by a child process with an address of this one, and must serve the message
// without writing there.
TEST_F(StatusWindowTest, ADuplexRequestFromAnotherProcessWritesNothing) {
  // On a thread of its own: its queue is made in this test's machine root.
  uint8_t answer = 0x55;
  // Starts as a failure, so that a thread that returns early or a child that does not start fails
  // the check at the end.
  DWORD code = 1;
  std::thread owner([this, &answer, &code] {
    PRTCONTEXT context{};
    std::copy_n(u"Printer A", 9, context.printerName);
    std::copy_n(u"LPT1", 4, context.port);
    context.links = &printers_;
    // These settings are shared by the process, so they are cleared again before this local
    // context ends.
    Settings().contextBlock = &context;
    Settings().contextCount = 1;
    HWND sheet = CreateWindowExW(0, u"StatusTestSheet", u"Sheet", WS_OVERLAPPEDWINDOW, 0, 0, 420, 260, nullptr,
                                 nullptr, nullptr, nullptr);
    if (!sheet || CreateStatusWindows(&context, 1, sheet) != 0) return;
    // The child reads the numbers as window, message, wParam and lParam, and sends the message
    // with a time limit.
    std::u16string line = u"statmon_table_child send " +
                          plat::ToUtf16(std::to_string(HandleToUlong(context.statusWindow))) + u" " +
                          plat::ToUtf16(std::to_string(UM_DSM_DUPDLG)) + u" 2 " +
                          plat::ToUtf16(std::to_string(reinterpret_cast<uintptr_t>(&answer)));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      // Serve the child's send until it ends.
      while (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
        // The child's send waits for this thread, and the message is delivered while the thread
        // looks for messages. Waiting on the process alone would hold up both until the send times
        // out.
        Pump();
        // Wakes for a message or the child's end, and after 50 ms at the latest.
        MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 50, QS_ALLINPUT);
      }
      GetExitCodeProcess(pi.hProcess, &code);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
    DestroyWindow(sheet);
    Settings().contextBlock = nullptr;
    Settings().contextCount = 0;
  });
  owner.join();
  EXPECT_EQ(code, 0u);  // the send was served
  // 0x55 is neither the prompt's 1 nor the 3 for a missing module, so an answer written here would
  // show.
  EXPECT_EQ(answer, 0x55);
}

}  // namespace
