// The sheet's button pages: what each button hands the link manager (read
// back with the link manager's own parser), the tools page's requests and
// activation, and the scanner tools started from their folder.
#include <chrono>
#include <thread>

#include <nt/file.h>
#include <nt/msgbox.h>
#include <nt/registry.h>
#include <plat/prompts.h>

#include <link_command.h>

#include "button_page.h"
#include "dialog_fixture.h"
#include "monitor_messages.h"
#include "request_done.h"
#include "scanner_tool.h"
#include "tools_page.h"

namespace {

using statmon_test::DialogTest;

// Clicks the buttons of the help, guide and tools pages in a modeless sheet whose program starts
// are only recorded, and checks the recorded lines as text and through the link manager's parser.
// While the tools page has a sheet window it sends that window requests instead of starting
// programs, and its visits switch the current status window's monitoring. The second fixture does
// start scanner tools, from a folder stored in the registry, and looks at the message boxes,
// RequestDone and the tool's log.
struct Started {
  std::u16string line;
  SHORT show;
};

// The pages in a plain modeless sheet, each page's starts recorded.
class PagesTest : public DialogTest {
 protected:
  // The order in which the pages are added gives the indexes used with SwitchPage: 0 help, 1
  // guide, 2 tools. Status windows have to be in statusWindows_ before this call, as they are
  // handed over here.
  void Build(int32_t model, const std::u16string& port) {
    help_ = std::make_unique<statmon::ButtonPage>(statmon::kHelpPage, statmon::kButtonPageTemplate, 2100, 666, model,
                                                  u"");
    guide_ = std::make_unique<statmon::ButtonPage>(statmon::kGuidePage, statmon::kButtonPageTemplate, 2113, 667,
                                                   model, u"");
    tools_ = std::make_unique<statmon::ToolsPage>(model, port);
    // back() is undefined on an empty vector, so without status windows the current one is null.
    tools_->SetStatusWindows(statusWindows_, statusWindows_.empty() ? nullptr : statusWindows_.back());
    for (statmon::ButtonPage* page : {help_.get(), guide_.get(), static_cast<statmon::ButtonPage*>(tools_.get())}) {
      // startResult_ is read at the click, not here, so a test can make starts fail after the
      // pages are built.
      page->startProgram = [this](const std::u16string& line, SHORT show) {
        started_.push_back({line, show});
        return startResult_;
      };
      sheet_.AddPage(page);
    }
    // Set before Create, so that the sheet is made modeless and the test itself can click and
    // switch pages.
    sheet_.flags |= PSH_MODELESS;
    ASSERT_TRUE(sheet_.Create());
    sheet_.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    sheet_.DestroyWindow();
    DialogTest::TearDown();
  }
  // The link request of a recorded start, as the link manager reads it.
  static std::optional<linkman::LinkRequest> Parsed(const Started& s) {
    const std::u16string_view program = u"linkman.EXE ";
    // The program name must match up to and including its blank. A shorter line is simply unequal,
    // and a start of anything else gives no request.
    if (s.line.substr(0, program.size()) != program) return std::nullopt;
    return linkman::ParseLinkCommand(std::u16string_view(s.line).substr(program.size()));
  }

  std::unique_ptr<statmon::ButtonPage> help_, guide_;
  std::unique_ptr<statmon::ToolsPage> tools_;
  fw::PropertySheet sheet_{u"Brevant 1400C Status Monitor"};
  std::vector<Started> started_;
  LONG startResult_ = 0;
  std::vector<HWND> statusWindows_;  // handed to the tools page, the last one current
};

TEST_F(PagesTest, HelpAndGuideButtonsStartTheLinkManagerWithTheirComponent) {
  Build(14, u"LPT1");
  struct Case {
    int page;
    statmon::ButtonPage* button;
    char16_t letter;
  };
  // The two pages differ in the letter of their requests: H from help, T from the guide.
  const Case cases[] = {{0, help_.get(), u'H'}, {1, guide_.get(), u'T'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // The page has to be the current one, or its buttons would neither be visible nor take input.
    ASSERT_TRUE(plat::ui::SwitchPage(sheet_.hwnd(), c.page));
    statmon::ButtonPage* page = c.button;
    Snapshot(sheet_.hwnd(), c.page == 0 ? "page_help" : "page_guide");
    started_.clear();
    for (int i = 0; i < statmon::kPageButtons; ++i) {
      // Three buttons are shown for this model and the rest stay hidden. They are clicked in
      // order, so started_[i] belongs to button i.
      const bool shown = i < 3;
      EXPECT_EQ(plat::ui::TakesInput(page->GetDlgItem(statmon::kFirstPageButton + i)), shown) << i;
      EXPECT_EQ(IsWindowVisible(page->GetDlgItem(statmon::kFirstPageLabel + i)) != 0, shown) << i;
      if (shown) {
        EXPECT_TRUE(plat::ui::Click(page->GetDlgItem(statmon::kFirstPageButton + i)));
      }
    }
    ASSERT_EQ(started_.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(started_[i].show, statmon::kLinkManagerShow);
      const auto request = Parsed(started_[i]);
      ASSERT_TRUE(request) << std::string(started_[i].line.begin(), started_[i].line.end());
      EXPECT_EQ(request->letter, c.letter);
      // The number follows the button's place: the third button, i = 2, asks for 3000.
      EXPECT_EQ(request->contextNumber, int(1000 * (i + 1)));
      EXPECT_EQ(request->modelCode, 14);
    }
    // No printer on these pages: the line ends in the blank before it.
    EXPECT_EQ(started_[0].line, std::u16string(u"linkman.EXE ") + c.letter + u"1000 14 ");
  }
  // The overview button asks for component X1.
  started_.clear();
  // The guide is still the current page from the loop's last round.
  EXPECT_TRUE(plat::ui::Click(guide_->GetDlgItem(statmon::kOverviewButton)));
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].line, u"linkman.EXE X1 14 ");
  // Another model on the built page: its buttons name that model.
  started_.clear();
  // The page is not rebuilt; the new model has to reach both the labels and the lines started from
  // here on.
  guide_->SetModel(21);
  ASSERT_TRUE(plat::ui::SwitchPage(sheet_.hwnd(), 1));
  EXPECT_FALSE(IsWindowVisible(guide_->GetDlgItem(statmon::kFirstPageButton + 3)));
  EXPECT_EQ(Text(guide_->GetDlgItem(statmon::kFirstPageLabel)), "The printer's parts and buttons");
  EXPECT_TRUE(plat::ui::Click(guide_->GetDlgItem(statmon::kFirstPageButton + 2)));
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].line, u"linkman.EXE T3000 21 ");
}

TEST_F(PagesTest, ALinkManagerThatCannotStartIsReportedOnce) {
  Build(16, u"LPT1");
  // From here the recorder answers with an error instead of 0, which the page has to report.
  startResult_ = -2803;
  std::vector<std::u16string> boxes;
  plat::prompts::ScopedMessageBoxHook hook([&](std::u16string_view caption, std::u16string_view text, UINT type) {
    boxes.push_back(std::u16string(caption) + u"|" + std::u16string(text));
    EXPECT_EQ(type, UINT(MB_OK));
    return IDOK;
  });
  EXPECT_TRUE(plat::ui::Click(help_->GetDlgItem(statmon::kFirstPageButton)));
  ASSERT_EQ(boxes.size(), 1u);
  // Nothing stands before the bar because the box has an empty caption.
  EXPECT_EQ(boxes[0], u"|The Link Manager could not be started.");
}

TEST_F(PagesTest, ToolButtonsAreRequestsOfTheSheetOrLinkManagerStartsWithoutIt) {
  Build(14, u"LPT2");
  ASSERT_TRUE(plat::ui::SwitchPage(sheet_.hwnd(), 2));
  Snapshot(sheet_.hwnd(), "page_tools");
  // A stand-in for the sheet's window that keeps the requests it gets.
  static std::vector<std::pair<WPARAM, LPARAM>> requests;
  requests.clear();
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == statmon::UM_MON_REQUEST) requests.emplace_back(w, l);
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = u"SheetStandIn";
  RegisterClassW(&wc);
  HWND sheet = CreateWindowExW(0, u"SheetStandIn", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  tools_->SetSheet(sheet);
  // In button order, which is not numeric order: the third button sends 56, the fourth 53.
  const uint32_t codes[] = {50, 51, 56, 53, 55};
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(plat::ui::Click(tools_->GetDlgItem(statmon::kFirstPageButton + i)));
  EXPECT_FALSE(IsWindowVisible(tools_->GetDlgItem(statmon::kFirstPageButton + 5)));
  ASSERT_EQ(requests.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(requests[size_t(i)].first, codes[i]);
    EXPECT_EQ(requests[size_t(i)].second, statmon::kFromToolsPage);
  }
  // With a sheet window to ask, no button started a program.
  EXPECT_TRUE(started_.empty());
  // With the sheet's window gone the fifth button starts P55 for the port.
  DestroyWindow(sheet);
  // The request code 55 becomes the number after the letter P. Unlike the lines of the other two
  // pages, this one ends with the port.
  EXPECT_TRUE(plat::ui::Click(tools_->GetDlgItem(statmon::kFirstPageButton + 4)));
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].line, u"linkman.EXE P55 14 LPT2");
  const auto request = Parsed(started_[0]);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->letter, u'P');
  EXPECT_EQ(request->contextNumber, 55);
}

// The sheet's construction shows the tools page and leaves it once; only
// later visits switch the current printer's monitoring.
TEST_F(PagesTest, ToolsPageActivatesTheCurrentPrinterAfterItsFirstLeave) {
  // Static for the captureless window procedure, as in the test above.
  static std::vector<WPARAM> activations;
  activations.clear();
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == statmon::UM_DSM_ACTIVATEPRINTER) activations.push_back(w);
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = u"StatusStandIn";
  RegisterClassW(&wc);
  // Made, as the status windows are, under the sheet's window before it has pages.
  HWND owner = CreateWindowExW(0, u"StatusStandIn", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExW(0, u"StatusStandIn", u"", WS_CHILD, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
  HWND status = CreateWindowExW(0, u"StatusStandIn", u"", WS_CHILD, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
  // The last one is the current printer's window; Build passes it on as such.
  statusWindows_ = {other, status};
  statmon::Settings().activateOnPage = 1;
  Build(14, u"LPT1");
  ASSERT_TRUE(plat::ui::SwitchPage(sheet_.hwnd(), 2));
  // The page took both; only the current one shows.
  EXPECT_EQ(GetParent(other), tools_->hwnd());
  EXPECT_EQ(GetParent(status), tools_->hwnd());
  EXPECT_TRUE(IsWindowVisible(status));
  EXPECT_FALSE(IsWindowVisible(other));
  // The first visit counts as part of the sheet's construction and leaves the flag at 0.
  EXPECT_EQ(statmon::Settings().toolsPageActive, 0u);
  ASSERT_TRUE(plat::ui::SwitchPage(sheet_.hwnd(), 0));  // the first leave
  EXPECT_TRUE(tools_->firstActivationSeen());
  EXPECT_TRUE(activations.empty());
  // From the second visit on, arriving sends 1 to the status window and leaving sends 0, which
  // gives the pair checked below.
  ASSERT_TRUE(plat::ui::SwitchPage(sheet_.hwnd(), 2));
  EXPECT_EQ(statmon::Settings().toolsPageActive, 1u);
  ASSERT_TRUE(plat::ui::SwitchPage(sheet_.hwnd(), 1));
  EXPECT_EQ(statmon::Settings().toolsPageActive, 0u);
  EXPECT_EQ(activations, (std::vector<WPARAM>{1, 0}));
  // Without "actvonpage" the visits change only the page flag.
  statmon::Settings().activateOnPage = 0;
  ASSERT_TRUE(plat::ui::SwitchPage(sheet_.hwnd(), 2));
  ASSERT_TRUE(plat::ui::SwitchPage(sheet_.hwnd(), 0));
  // Still the two from before: this visit and its leave sent nothing.
  EXPECT_EQ(activations.size(), 2u);
  // The status windows are children of the tools page by now, so they are destroyed with the sheet
  // in TearDown, not with their first owner.
  DestroyWindow(owner);
}

// The scanner tools: the folder from the scanner software's key.
class ScannerToolTest : public DialogTest {
 public:
  void SetUp() override {
    DialogTest::SetUp();
    // Starts false, so a true flag after a test's start was set by that start.
    statmon::RequestDone() = false;
  }
  // Public because the cases below call it through a ScannerToolTest reference, which a protected
  // member would not allow from the derived test class. A failed ASSERT leaves only this function,
  // not the calling test.
  void StoreDirectory(const std::u16string& directory) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, statmon::kScannerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminating null: the 7 characters of C:\Scan are
    // stored as 16 bytes.
    ASSERT_EQ(RegSetValueExW(key, statmon::kScannerDirectoryValue, 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(directory.c_str()),
                               DWORD((directory.size() + 1) * sizeof(char16_t))),
                ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // The error boxes shown, as "title|text".
  std::vector<std::u16string> boxes_;
  // Answers every box with OK, so no test waits for a person. Declared after boxes_, it is
  // destroyed first and cannot write to a vector that is gone.
  plat::prompts::ScopedMessageBoxHook boxHook_{[this](std::u16string_view caption, std::u16string_view text, UINT) {
    boxes_.push_back(std::u16string(caption) + u"|" + std::u16string(text));
    return IDOK;
  }};
};

// Waits for the first line of the log, since the tool runs in its own process and writes in its
// own time. An empty string means that no line came within the bound.
std::string ScantoolLog() {
  const std::string path = plat::root::Folder("log") + "/scantool.log";
  // A bound for a broken build, not a measure.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    // Opened anew in each round, because the file may not exist until the tool has started.
    std::ifstream in(path);
    std::string line;
    if (std::getline(in, line)) return line;
    if (std::chrono::steady_clock::now() > until) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST_F(ScannerToolTest, StartsFromAFolderWithBlanks) {
  // The outer folder may be there already, but the inner one has to be new.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Program Files", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Program Files\\Scan Tools", nullptr));
  StoreDirectory(u"C:\\Program Files\\Scan Tools");
  statmon::StartScannerTool(statmon::ScannerToolOf(55));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(statmon::RequestDone());
  // The fields are separated by tabs. The program's path arrives in quotes, which keep its blanks
  // from splitting it, while the folder in the last field has none.
  EXPECT_EQ(ScantoolLog(), "\"C:\\Program Files\\Scan Tools\\scantool3.exe\"\t1\tC:\\Program Files\\Scan Tools");
}

TEST_F(ScannerToolTest, AMissingFolderOrAFailedStartIsReported) {
  struct Case {
    const char* what;
    std::function<void(ScannerToolTest&)> setUp;
    std::u16string box;
    // RequestDone afterwards: it stays false when no folder was found and becomes true once a
    // start was tried, even a failed one.
    bool done;
  };
  // The case without a key has to come first, because the later cases store one and it stays for
  // the rest of the test.
  const Case cases[] = {
      {"no key", [](ScannerToolTest&) {}, std::u16string(u"Registry open error|") + statmon::kScannerKey, false},
      {"empty folder", [](ScannerToolTest& t) { t.StoreDirectory(u""); },
       u"Error|The Scanner Service location was not found", false},
      {"no such program", [](ScannerToolTest& t) { t.StoreDirectory(u"C:\\Scan"); },
       u"Error|The Scanner Service could not be performed", true},
      // A quote would end the program's quotes and start something else.
      {"quote in the folder", [](ScannerToolTest& t) { t.StoreDirectory(u"C:\\Scan\" \"C:\\other"); },
       u"Error|The Scanner Service could not be performed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.clear();
    statmon::RequestDone() = false;
    c.setUp(*this);
    // Only one case names a missing program; in the others the folder alone has to cause the
    // error. Comparing with a std::string compares the text, not the pointers.
    statmon::StartScannerTool(c.what == std::string("no such program") ? u"noscanner.exe" : u"scantool1.exe");
    EXPECT_EQ(boxes_, std::vector<std::u16string>{c.box});
    EXPECT_EQ(statmon::RequestDone(), c.done);
  }
  // A code without a tool gives null, so a result must be tested before a string is made from it.
  EXPECT_EQ(statmon::ScannerToolOf(52), nullptr);
  EXPECT_EQ(std::u16string(statmon::ScannerToolOf(53)), u"scantool1.exe");
}

}  // namespace
