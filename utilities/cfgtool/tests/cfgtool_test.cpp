// The configuration tool: the settings table over section "Common" of the
// settings store, its dialog (in this process, with cfgres as the resource
// module) and the program's one-instance rule (real processes).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nt/dialog.h>
#include <nt/gdi.h>
#include <nt/kernel.h>
#include <nt/profile.h>
#include <nt/sync.h>
#include <plat/prompts.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/ui.h>

#include <fw/app.h>

#include "config_app.h"
#include "config_dialog.h"
#include "util_testing.h"

namespace {

using cfgtool::ConfigDialog;

constexpr const char16_t* kStatmon = u"C:\\WINNT\\statmon.INI";

// The section as the loading of a fresh store writes it: thirteen words
// with their defaults, low byte first; row 1 writes nothing.
constexpr const char* kFreshSection =
    "[Common]\n"
    "0ScaleHatch=0100\n"
    "0PrintRegion=0000\n"
    "0PenQuery=0100\n"
    "0Bidi=0100\n"
    "0SubSampling=0000\n"
    "0DownloadTT=0100\n"
    "0TTGraphics=0000\n"
    "0Rectangles=0100\n"
    "0JumboTechnology=0100\n"
    "0TreatBlack=0200\n"
    "0ImageSharpening=0100\n"
    "0UserModeText=0100\n"
    "0DSMEnable=0100\n";

std::string FileText(const char16_t* windowsPath) {
  std::string host;
  plat::path::ToHost(windowsPath, &host);
  std::ifstream f(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The main dialog's end posts the program's quit; a test that opens another
// dialog afterwards takes it off the queue first.
void TakeQuit() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

std::u16string Stored(const char16_t* key) {
  WCHAR buffer[64] = {};
  GetPrivateProfileStringW(u"Common", key, u"<none>", buffer, 64, kStatmon);
  return buffer;
}

void Store(const char16_t* key, const char16_t* value) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"Common", key, value, kStatmon));
}

class ConfigDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfgres_ = LoadLibraryW(u"cfgres.DLL");
    ASSERT_NE(cfgres_, nullptr);
    fw::Module().resourceModule = cfgres_;
  }
  void TearDown() override {
    fw::Module().resourceModule = nullptr;
    FreeLibrary(cfgres_);
  }
  // Makes the dialog, answering the prompts in turn with `answers`.
  void Open(ConfigDialog& d) {
    ASSERT_TRUE(d.Create());
    d.ShowWindow(SW_SHOW);
  }
  plat::ui::ScopedModalHook Prompts(std::vector<int> answers) {
    return plat::ui::ScopedModalHook([this, answers](HWND h) {
      if (prompt_ >= answers.size()) return false;
      return plat::ui::Click(GetDlgItem(h, answers[prompt_++]));
    });
  }
  plat::prompts::ScopedMessageBoxHook Boxes() {
    return plat::prompts::ScopedMessageBoxHook([this](std::u16string_view caption, std::u16string_view text, UINT type) {
      boxes_.push_back({std::u16string(caption), std::u16string(text), type});
      return IDOK;
    });
  }
  struct BoxSeen {
    std::u16string caption, text;
    UINT type;
  };
  plat::testing::TempRoot root_;
  HMODULE cfgres_ = nullptr;
  size_t prompt_ = 0;
  std::vector<BoxSeen> boxes_;
};

// A fresh store: loading writes the thirteen keys of rows 2 to 14 with
// their defaults, byte for byte, and the controls show them.
TEST_F(ConfigDialogTest, FreshStoreGetsTheDefaults) {
  auto prompts = Prompts({IDOK});
  ConfigDialog d;
  Open(d);
  EXPECT_EQ(FileText(kStatmon), kFreshSection);
  EXPECT_EQ(Stored(u"0LPT%d.Redirected"), u"<none>");
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), 235), UINT(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), 236), UINT(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), 253), UINT(BST_CHECKED));
  EXPECT_FALSE(IsWindowEnabled(d.GetDlgItem(234)));
  EXPECT_EQ(prompt_, 1u);
  d.DestroyWindow();
}

// "TreatBlack": 0 and 1 pick their buttons; any other value shows the
// automatic button and is saved back as 2. Saving writes every check box.
TEST_F(ConfigDialogTest, TreatBlackGroupAndSave) {
  struct Case {
    const char16_t* stored;
    int shown;
    const char16_t* saved;
  };
  const Case cases[] = {{u"0000", 254, u"0000"}, {u"0100", 255, u"0100"}, {u"0700", 253, u"0200"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Store(u"0TreatBlack", c.stored);
    Store(u"0Bidi", u"0100");
    prompt_ = 0;
    auto prompts = Prompts({IDOK, IDCANCEL});  // enter, then no log-off
    ConfigDialog d;
    Open(d);
    for (int id : {253, 254, 255}) EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), id), UINT(id == c.shown ? 1 : 0)) << id;
    ASSERT_TRUE(plat::ui::Click(d.GetDlgItem(241)));  // Bidi off
    ASSERT_TRUE(plat::ui::Click(d.GetDlgItem(IDOK)));
    EXPECT_FALSE(IsWindow(d.hwnd()));
    EXPECT_EQ(Stored(u"0TreatBlack"), c.saved);
    EXPECT_EQ(Stored(u"0Bidi"), u"0000");
    EXPECT_EQ(Stored(u"0ScaleHatch"), u"0100");
    EXPECT_EQ(Stored(u"0LPT%d.Redirected"), u"<none>");
    TakeQuit();
  }
}

// Defaults changes only the controls; closing the window stores nothing.
TEST_F(ConfigDialogTest, DefaultsThenCloseStoresNothing) {
  for (const char16_t* key : {u"0ScaleHatch", u"0PenQuery", u"0Bidi", u"0DSMEnable"}) Store(key, u"0000");
  Store(u"0TreatBlack", u"0000");
  Store(u"0PrintRegion", u"0100");
  auto prompts = Prompts({IDOK});
  ConfigDialog d;
  Open(d);
  const std::string loaded = FileText(kStatmon);
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), 235), UINT(BST_UNCHECKED));
  ASSERT_TRUE(plat::ui::Click(d.GetDlgItem(cfgtool::kDefaultsButton)));
  for (const cfgtool::SettingEntry& row : ConfigDialog::kTable)
    if (!row.handler) {
      EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), int(row.control)), UINT(row.defaultValue)) << row.control;
    }
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), 253), UINT(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), 254), UINT(BST_UNCHECKED));
  SendMessageW(d.hwnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(d.hwnd()));
  EXPECT_EQ(FileText(kStatmon), loaded);
}

// OK with the log-off accepted asks for EWX_LOGOFF; a refused log-off
// shows the exclamation box.
TEST_F(ConfigDialogTest, LogOffAfterSaving) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    std::remove(plat::ui::HookLogPath().c_str());
    if (refused) std::ofstream(plat::ui::HookScriptPath(), std::ios::app) << "ExitWindowsEx\t0\n";
    boxes_.clear();
    prompt_ = 0;
    auto prompts = Prompts({IDOK, IDOK});
    auto boxes = Boxes();
    ConfigDialog d;
    Open(d);
    ASSERT_TRUE(plat::ui::Click(d.GetDlgItem(IDOK)));
    std::vector<plat::ui::HookCall> calls = plat::ui::RecordedHooks();
    ASSERT_GE(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "ExitWindowsEx");
    EXPECT_EQ(calls[0].args, std::vector<std::u16string>{u"0"});
    if (refused) {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].text, u"Windows did not allow an automatic restart.");
      EXPECT_EQ(boxes_[0].caption, u"");
      EXPECT_EQ(boxes_[0].type, UINT(MB_ICONEXCLAMATION));
    } else {
      EXPECT_TRUE(boxes_.empty());
    }
    TakeQuit();
  }
}

// A store that cannot be written shows message 577 with caption 579 once
// per failing row, and the other rows go on.
TEST_F(ConfigDialogTest, FailingRowsShowTheMessageEach) {
  std::string host;
  ASSERT_EQ(plat::path::ToHost(kStatmon, &host), 0u);
  ASSERT_EQ(::mkdir(host.c_str(), 0755), 0);  // a folder where the file belongs
  auto prompts = Prompts({IDOK, IDCANCEL});
  auto boxes = Boxes();
  ConfigDialog d;
  Open(d);
  boxes_.clear();  // what the loading showed depends on the read alone
  ASSERT_TRUE(plat::ui::Click(d.GetDlgItem(IDOK)));
  EXPECT_EQ(boxes_.size(), 13u);  // rows 2 to 14; row 1 stores nothing
  for (const BoxSeen& b : boxes_) {
    EXPECT_EQ(b.text, u"A driver setting could not be read or saved.");
    EXPECT_EQ(b.caption, u"Driver Configuration");
    EXPECT_EQ(b.type, UINT(MB_OK));
  }
  EXPECT_EQ(prompt_, 2u);  // the log-off offer still came
}

// Help opens the index of cfgtool.HLP and the end of the window quits it.
TEST_F(ConfigDialogTest, HelpIndexAndQuit) {
  auto prompts = Prompts({IDOK});
  ConfigDialog d;
  Open(d);
  ASSERT_TRUE(plat::ui::Click(d.GetDlgItem(cfgtool::kHelpButton)));
  d.DestroyWindow();
  std::vector<plat::ui::HookCall> calls = plat::ui::RecordedHooks();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (std::vector<std::u16string>{u"cfgtool.HLP", u"3", u"0"}));
  EXPECT_EQ(calls[1].args, (std::vector<std::u16string>{u"cfgtool.HLP", u"2", u"0"}));
}

// The logo is copied into the place of control 250; a minimised dialog
// draws icon 102 and answers it for dragging.
TEST_F(ConfigDialogTest, LogoAndMinimisedIcon) {
  auto prompts = Prompts({IDOK});
  ConfigDialog d;
  Open(d);
  RECT place{}, self{};
  GetWindowRect(d.GetDlgItem(cfgtool::kLogoPlace), &place);
  GetWindowRect(d.hwnd(), &self);
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(plat::ui::Picture(d.hwnd(), &width, &height, &rgba));
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return RGB(p[0], p[1], p[2]);
  };
  const int x = place.left - self.left, y = place.top - self.top;
  EXPECT_EQ(pixel(x, y), RGB(0, 32, 96));            // the logo's top band
  EXPECT_EQ(pixel(x, y + 12), RGB(255, 255, 255));  // its pattern
  EXPECT_EQ(pixel(x + 127, y + 31), RGB(0, 32, 96));
  EXPECT_NE(SendMessageW(d.hwnd(), WM_QUERYDRAGICON, 0, 0), 0);
  d.ShowWindow(SW_MINIMIZE);
  ASSERT_TRUE(plat::ui::Picture(d.hwnd(), &width, &height, &rgba));
  EXPECT_EQ(pixel(16, 16), RGB(255, 208, 0));  // the icon's centre
  d.DestroyWindow();
}

// The program: Cancel on the confirmation ends it after the loading, and
// nothing else is stored.
TEST(CfgtoolProgram, CancelOnEntryStoresOnlyTheLoading) {
  plat::testing::TempRoot root;
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#120", "end 2"));
  EXPECT_EQ(utiltest::RunProgram("cfgtool", {}), 0);
  EXPECT_EQ(FileText(kStatmon), kFreshSection);
  Store(u"0Bidi", u"0000");
  const std::string before = FileText(kStatmon);
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#120", "end 2"));
  EXPECT_EQ(utiltest::RunProgram("cfgtool", {}), 0);
  EXPECT_EQ(FileText(kStatmon), before);
}

// One instance per machine: a running one refuses the next at once (it
// loads nothing), and one that died leaves the mutex abandoned, which the
// next takes.
TEST(CfgtoolProgram, OneInstancePerMachine) {
  plat::testing::TempRoot root;
  HANDLE held = CreateMutexW(nullptr, TRUE, cfgtool::kInstanceMutex);
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#120", "end 2"));
  EXPECT_EQ(utiltest::RunProgram("cfgtool", {}), 0);
  EXPECT_EQ(FileText(kStatmon), "");
  ReleaseMutex(held);
  CloseHandle(held);

  std::thread crashed([] {
    HANDLE m = CreateMutexW(nullptr, TRUE, cfgtool::kInstanceMutex);
    (void)m;  // ends owning it: the mutex is left abandoned
  });
  crashed.join();
  EXPECT_EQ(utiltest::RunProgram("cfgtool", {}), 0);
  EXPECT_EQ(FileText(kStatmon), kFreshSection);
}

}  // namespace
