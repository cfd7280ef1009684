// The application framework: data exchange, property pages and sheets,
// run-time classes, user-interface threads, program start-up and the
// separate state of libraries.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <nt/profile.h>
#include <plat/prompts.h>
#include <plat/testing.h>
#include <plat/ui.h>

#include <fw/app.h>
#include <fw/dialog.h>

namespace {

class FrameworkTest : public ::testing::Test {
 protected:
  plat::testing::TempRoot root_;
};

struct Members {
  int orientation = 0, duplex = 0, ordered = 0, paper = 0, copies = 1;
  std::u16string width;
};

class ExchangeDialog : public fw::Dialog {
 public:
  ExchangeDialog() : fw::Dialog(300, nullptr) {}
  Members m;
  std::function<void(ExchangeDialog&)> atInit;
  BOOL OnInitDialog() override {
    for (const char16_t* t : {u"Letter", u"Legal", u"A4"})
      SendDlgItemMessage(436, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    BOOL r = Dialog::OnInitDialog();
    if (atInit) atInit(*this);
    return r;
  }
  void DoDataExchange(fw::DataExchange& dx) override {
    fw::DdxRadio(dx, 380, m.orientation);
    fw::DdxRadio(dx, 573, m.duplex);
    fw::DdxCheck(dx, 310, m.ordered);
    fw::DdxComboIndex(dx, 436, m.paper);
    fw::DdxInt(dx, 312, m.copies);
    fw::DdxText(dx, 1017, m.width);
  }
};

// Radio values are indexes in template order within each group.
TEST_F(FrameworkTest, DataExchangeLoadsAndSavesInTemplateOrder) {
  ExchangeDialog d;
  d.m = Members{1, 2, 1, 2, 3, u"8.5"};
  d.atInit = [](ExchangeDialog& self) {
    HWND h = self.hwnd();
    EXPECT_EQ(IsDlgButtonChecked(h, 381), 1u);
    EXPECT_EQ(IsDlgButtonChecked(h, 575), 1u);
    EXPECT_EQ(IsDlgButtonChecked(h, 574), 0u);
    EXPECT_EQ(IsDlgButtonChecked(h, 310), 1u);
    EXPECT_EQ(SendDlgItemMessageW(h, 436, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(GetDlgItemInt(h, 312, nullptr, TRUE), 3u);
  };
  plat::ui::ScopedModalHook hook([](HWND h) {
    plat::ui::Click(GetDlgItem(h, 574));
    plat::ui::Click(GetDlgItem(h, 380));
    plat::ui::Click(GetDlgItem(h, 310));
    plat::ui::Select(GetDlgItem(h, 436), 0);
    plat::ui::SetText(GetDlgItem(h, 312), u"12");
    plat::ui::SetText(GetDlgItem(h, 1017), u"11");
    return plat::ui::Click(GetDlgItem(h, IDOK));
  });
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.m.orientation, 0);
  EXPECT_EQ(d.m.duplex, 1);
  EXPECT_EQ(d.m.ordered, 0);
  EXPECT_EQ(d.m.paper, 0);
  EXPECT_EQ(d.m.copies, 12);
  EXPECT_EQ(d.m.width, u"11");
}

// A number field holding no number keeps the dialog open and says so.
TEST_F(FrameworkTest, IntegerExchangeFailureKeepsTheDialog) {
  ExchangeDialog d;
  std::vector<std::u16string> boxes;
  plat::prompts::ScopedMessageBoxHook box([&](std::u16string_view, std::u16string_view text, UINT) {
    boxes.emplace_back(text);
    return IDOK;
  });
  int step = 0;
  plat::ui::ScopedModalHook hook([&](HWND h) {
    switch (step++) {
      case 0:
        plat::ui::SetText(GetDlgItem(h, 312), u"many");
        return plat::ui::Click(GetDlgItem(h, IDOK));
      case 1: return plat::ui::Click(GetDlgItem(h, IDCANCEL));
      default: return false;
    }
  });
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  EXPECT_EQ(boxes, std::vector<std::u16string>{u"Please enter an integer."});
  EXPECT_EQ(d.m.copies, 1);
}

// The application's dialog colours answer every dialog of the module.
TEST_F(FrameworkTest, DialogBackgroundOfTheApplication) {
  struct LocalApp : fw::Application {};
  LocalApp app;
  app.SetDialogBackground(RGB(192, 192, 0), RGB(0, 0, 0));
  ExchangeDialog d;
  const std::string path = root_.path() + "/exchange.png";
  COLORREF corner = 0;
  plat::ui::ScopedModalHook hook([&](HWND h) {
    if (!plat::ui::SnapshotPng(h, path)) return false;
    HDC dc = GetDC(h);
    corner = GetPixel(dc, 2, 2);
    ReleaseDC(h, dc);
    return plat::ui::Click(GetDlgItem(h, IDCANCEL));
  });
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  EXPECT_EQ(corner, RGB(192, 192, 0));
}

// The loop of a program with a main window: idle calls while nothing
// waits, PreTranslateMessage before each dispatch, ExitInstance at the end.
TEST_F(FrameworkTest, RunServesIdleAndPreTranslateUntilQuit) {
  struct LoopApp : fw::Application {
    std::vector<LONG> idle;
    std::vector<UINT> seen;
    BOOL InitInstance() override {
      fw::Dialog* d = new fw::Dialog(300, nullptr);
      dialog.reset(d);
      if (!d->Create()) return FALSE;
      mainWindow = d->hwnd();
      PostMessageW(mainWindow, WM_APP, 0, 0);
      return TRUE;
    }
    BOOL OnIdle(LONG count) override {
      idle.push_back(count);
      if (count < 2) return TRUE;
      PostQuitMessage(0);
      return FALSE;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
      seen.push_back(msg->message);
      return Application::PreTranslateMessage(msg);
    }
    int ExitInstance() override {
      dialog->DestroyWindow();
      return 3;
    }
    std::unique_ptr<fw::Dialog> dialog;
  };
  LoopApp app;
  EXPECT_EQ(app.RunProgram(nullptr, u"P51 20 LPT1:", SW_SHOWMINIMIZED), 3);
  EXPECT_EQ(app.commandLine(), u"P51 20 LPT1:");
  EXPECT_EQ(app.showCommand(), SW_SHOWMINIMIZED);
  EXPECT_EQ(app.seen, std::vector<UINT>{WM_APP});
  EXPECT_EQ(app.idle, (std::vector<LONG>{0, 1, 2}));
}

// Profile strings read and write the profile the application names, or
// WIN.INI while it names none.
TEST_F(FrameworkTest, ProfileStringsOfTheApplication) {
  struct LocalApp : fw::Application {};
  LocalApp app;
  app.profileName = u"linkman.INI";
  EXPECT_EQ(app.GetProfileText(u"Defaults", u"PrinterSection", u"P14Links"), u"P14Links");
  EXPECT_TRUE(app.WriteProfileText(u"Defaults", u"PrinterSection", u"P21Links"));
  EXPECT_TRUE(app.WriteProfileNumber(u"P21Links", u"Count", 3));
  EXPECT_EQ(app.GetProfileNumber(u"P21Links", u"count", 0), 3u);
  WCHAR direct[32];
  GetPrivateProfileStringW(u"Defaults", u"PrinterSection", u"", direct, 32, u"linkman.INI");
  EXPECT_EQ(std::u16string(direct), u"P21Links");
  app.profileName.clear();
  EXPECT_TRUE(app.WriteProfileText(u"windows", u"Spooler", u"yes"));
  GetProfileStringW(u"windows", u"Spooler", u"", direct, 32);
  EXPECT_EQ(std::u16string(direct), u"yes");
}

class CountingPage : public fw::PropertyPage {
 public:
  CountingPage(std::vector<std::string>* log, char name, bool clearFlag)
      : fw::PropertyPage(130), log_(log), name_(name), clearFlag_(clearFlag) {}
  int refreshes = 0;
  int copies = 4;
  BOOL OnSetActive() override {
    if (clearFlag_) firstSetActive_ = false;
    log_->push_back(std::string("active ") + name_);
    return PropertyPage::OnSetActive();
  }
  BOOL OnApply() override {
    log_->push_back(std::string("apply ") + name_);
    return PropertyPage::OnApply();
  }
  void OnReset() override { log_->push_back(std::string("reset ") + name_); }
  void DoDataExchange(fw::DataExchange& dx) override {
    if (!dx.save) ++refreshes;
    fw::DdxInt(dx, 312, copies);
  }

 private:
  std::vector<std::string>* log_;
  char name_;
  bool clearFlag_;
};

// The first activation does not refresh (OnInitDialog just loaded the
// controls); every later one does, and a page that clears the flag is
// refreshed on the first one too.
TEST_F(FrameworkTest, PagesRefreshOnEveryActivationButTheFirst) {
  std::vector<std::string> log;
  CountingPage a(&log, 'A', false), b(&log, 'B', true);
  fw::PropertySheet sheet(u"Sheet");
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  int step = 0;
  plat::ui::ScopedModalHook hook([&](HWND h) {
    switch (step++) {
      case 0: return plat::ui::SwitchPage(h, 1);
      case 1: return plat::ui::SwitchPage(h, 0);
      case 2: return plat::ui::SwitchPage(h, 1);
      default: return plat::ui::Click(GetDlgItem(h, IDOK));
    }
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(log, (std::vector<std::string>{"active A", "active B", "active A", "active B", "apply A", "apply B"}));
  EXPECT_EQ(a.refreshes, 2);  // initialisation, then the second activation
  EXPECT_EQ(b.refreshes, 3);  // initialisation, then both activations
}

TEST_F(FrameworkTest, SheetResultIdsAndModelessSheets) {
  std::vector<std::string> log;
  CountingPage a(&log, 'A', false);
  {
    fw::PropertySheet sheet(u"Cancelled");
    sheet.AddPage(&a);
    plat::ui::ScopedModalHook hook([](HWND h) { return plat::ui::Click(GetDlgItem(h, IDCANCEL)); });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"active A", "reset A"}));
  log.clear();
  CountingPage b(&log, 'B', false);
  fw::PropertySheet modeless(u"Modeless");
  modeless.AddPage(&b);
  ASSERT_TRUE(modeless.Create());
  EXPECT_FALSE(modeless.ended());
  ASSERT_TRUE(plat::ui::Click(GetDlgItem(modeless.hwnd(), IDOK)));
  EXPECT_TRUE(modeless.ended());
  EXPECT_EQ(log, (std::vector<std::string>{"active B", "apply B"}));
  modeless.DestroyWindow();
}

// A made sheet takes pages and gives them up while it runs; a removed
// current page hands over to the first that remains.
TEST_F(FrameworkTest, AModelessSheetRemovesAndAddsPagesAtRunTime) {
  std::vector<std::string> log;
  CountingPage a(&log, 'A', false), b(&log, 'B', false), c(&log, 'C', false);
  fw::PropertySheet sheet(u"Changing");
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  ASSERT_TRUE(sheet.Create());
  ASSERT_TRUE(sheet.SetActivePage(&b));
  EXPECT_EQ(sheet.activeIndex(), 1);
  HWND made = b.hwnd();
  sheet.RemovePage(&b);
  EXPECT_FALSE(IsWindow(made));
  EXPECT_EQ(sheet.pageCount(), 1);
  EXPECT_EQ(sheet.activeIndex(), 0);
  ASSERT_TRUE(sheet.AddPage(&c));
  EXPECT_EQ(sheet.pageCount(), 2);
  ASSERT_TRUE(sheet.SetActivePage(1));
  EXPECT_EQ(sheet.page(sheet.activeIndex()), &c);
  // A removed page that is not current leaves the current one shown.
  sheet.RemovePage(&a);
  EXPECT_EQ(sheet.activeIndex(), 0);
  EXPECT_EQ(sheet.page(0), &c);
  EXPECT_EQ(log, (std::vector<std::string>{"active A", "active B", "active A", "active C"}));
  sheet.DestroyWindow();
}

class AboutPage : public fw::PropertyPage {
  FW_DECLARE_DYNCREATE(AboutPage);

 public:
  AboutPage() : fw::PropertyPage(130) {}
};
FW_IMPLEMENT_DYNCREATE(AboutPage, fw::PropertyPage::classPropertyPage)

TEST_F(FrameworkTest, ObjectsAreMadeByClassName) {
  fw::Object* o = fw::CreateObject("AboutPage");
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->IsKindOf(&fw::PropertyPage::classPropertyPage));
  EXPECT_TRUE(o->IsKindOf(&fw::Dialog::classDialog));
  EXPECT_FALSE(o->IsKindOf(&fw::PropertySheet::classPropertySheet));
  EXPECT_STREQ(o->GetRuntimeClass()->name, "AboutPage");
  delete o;
  EXPECT_EQ(fw::CreateObject("Dialog"), nullptr);  // no creator
  EXPECT_EQ(fw::CreateObject("Nothing"), nullptr);
}

class Worker : public fw::UiThread {
 public:
  int seen = 0;
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_APP) ++seen;
    return FALSE;
  }
  int ExitInstance() override { return 40 + seen; }
};

TEST_F(FrameworkTest, UiThreadRunsItsOwnLoop) {
  Worker w;
  ASSERT_TRUE(w.CreateThread());
  ASSERT_NE(w.threadId(), 0u);
  EXPECT_NE(w.threadId(), GetCurrentThreadId());
  EXPECT_TRUE(PostThreadMessageW(w.threadId(), WM_APP, 0, 0));
  EXPECT_TRUE(PostThreadMessageW(w.threadId(), WM_APP, 0, 0));
  EXPECT_TRUE(PostThreadMessageW(w.threadId(), WM_QUIT, 0, 0));
  EXPECT_EQ(w.Join(), 42);
}

// Made from its run-time class, the thread owns its object: the caller's
// handle is signalled once the thread has ended and the object is gone.
class SelfDeleting : public fw::UiThread {
  FW_DECLARE_DYNCREATE(SelfDeleting);

 public:
  static inline std::atomic<DWORD> ranOn{0};
  static inline HANDLE gone = nullptr;
  ~SelfDeleting() override { SetEvent(gone); }
  BOOL InitInstance() override {
    ranOn = GetCurrentThreadId();
    return FALSE;  // ends at once, through ExitInstance
  }
};
FW_IMPLEMENT_DYNCREATE(SelfDeleting, fw::UiThread::classUiThread)

TEST_F(FrameworkTest, BegunThreadDeletesItsObjectAndSignalsItsHandle) {
  SelfDeleting::gone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE ended = nullptr;
  ASSERT_NE(fw::BeginThread(fw::FindRuntimeClass("SelfDeleting"), &ended), nullptr);
  ASSERT_NE(ended, nullptr);
  EXPECT_EQ(WaitForSingleObject(ended, 10000), WAIT_OBJECT_0);
  CloseHandle(ended);
  EXPECT_NE(SelfDeleting::ranOn.load(), GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(SelfDeleting::gone, 10000), WAIT_OBJECT_0);
  CloseHandle(SelfDeleting::gone);
  // Only thread classes can be begun.
  HANDLE none = nullptr;
  EXPECT_EQ(fw::BeginThread(&fw::Dialog::classDialog, &none), nullptr);
  EXPECT_EQ(none, nullptr);
}

// InitInstance FALSE, and TRUE without a main window, both end the program
// with ExitInstance's answer; a main window keeps it in its loop until quit.
TEST_F(FrameworkTest, ProgramStartUpEndsWithExitInstancesCode) {
  struct Case {
    const char* mode;
    int code;
  } cases[] = {{"false", 7}, {"nowindow", 9}, {"window", 11}, {"icon", 5}};
  for (const Case& c : cases) {
    plat::testing::Child child("fw_app", {c.mode});
    ASSERT_TRUE(child.started()) << c.mode;
    EXPECT_EQ(child.Wait(), c.code) << c.mode;
  }
}

// The root's script answers a modal dialog of another process.
TEST_F(FrameworkTest, ScriptAnswersADialogOfAChildProgram) {
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#300", "click 1"));
  plat::testing::Child child("fw_app", {"modal"});
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.Wait(), 20 + IDOK);
}

extern "C" typedef HINSTANCE (*ResourceModuleFn)();

TEST_F(FrameworkTest, LibraryStateStaysInTheLibrary) {
  const HINSTANCE before = fw::ResourceModule();
  HMODULE lib = LoadLibraryW(u"fw_lib.dll");
  ASSERT_NE(lib, nullptr);
  auto fn = reinterpret_cast<ResourceModuleFn>(reinterpret_cast<void*>(GetProcAddress(lib, "FwTestResourceModule")));
  ASSERT_NE(fn, nullptr);
  HMODULE resources = GetModuleHandleW(u"fw_reslib.dll");
  ASSERT_NE(resources, nullptr);
  EXPECT_EQ(fn(), resources);
  EXPECT_EQ(fw::ResourceModule(), before);  // the host's own is untouched
  WCHAR text[64];
  EXPECT_GT(LoadStringW(fn(), 1042, text, 64), 0);
  FreeLibrary(lib);
  EXPECT_EQ(GetModuleHandleW(u"fw_reslib.dll"), nullptr);  // its ExitInstance freed it

  EXPECT_EQ(LoadLibraryW(u"fw_faillib.dll"), nullptr);  // InitInstance FALSE fails the load
}

}  // namespace
