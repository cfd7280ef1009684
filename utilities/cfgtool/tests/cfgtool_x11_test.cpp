// The configuration tool's dialog on a real X display: the display shows
// the dialog's own picture (its logo included), and the pointer changes
// the settings as a person's would, through to the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nt/dialog.h>
#include <nt/kernel.h>
#include <nt/profile.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/ui.h>
#include <plat/x11_testing.h>

#include <fw/app.h>

#include "config_dialog.h"

namespace {

using cfgtool::ConfigDialog;
namespace x11 = plat::testing::x11;

std::u16string Stored(const char16_t* key) {
  WCHAR buffer[64] = {};
  GetPrivateProfileStringW(u"Common", key, u"<none>", buffer, 64, u"C:\\WINNT\\statmon.INI");
  return buffer;
}

class ConfigDialogOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x11::UseTestDisplay())
      GTEST_SKIP() << "no X display for these tests (BREVANT_TEST_DISPLAY is unset; scripts/test.sh starts Xvfb)";
    cfgres_ = LoadLibraryW(u"cfgres.DLL");
    ASSERT_NE(cfgres_, nullptr);
    fw::Module().resourceModule = cfgres_;
  }
  void TearDown() override {
    fw::Module().resourceModule = nullptr;
    if (cfgres_) FreeLibrary(cfgres_);
  }
  // A click at the middle of a control, in the dialog window's pixels.
  static std::vector<std::string> ClickOn(const std::string& window, HWND dialog, int control) {
    RECT d, c;
    GetWindowRect(dialog, &d);
    GetWindowRect(GetDlgItem(dialog, control), &c);
    return {"mousemove", "--window", window, std::to_string((c.left + c.right) / 2 - d.left),
            std::to_string((c.top + c.bottom) / 2 - d.top), "click", "1"};
  }

  plat::testing::TempRoot root_;
  HMODULE cfgres_ = nullptr;
};

TEST_F(ConfigDialogOnX11, ShowsItsPictureAndTheClicksChangeTheStore) {
  // The confirmation before the dialog and the log-off offer after OK
  // ("Later") are answered here; the dialog itself meets the pointer.
  size_t prompt = 0;
  plat::ui::ScopedModalHook prompts([&](HWND h) {
    if (prompt >= 2) return false;
    return plat::ui::Click(GetDlgItem(h, prompt++ == 0 ? IDOK : IDCANCEL));
  });
  ConfigDialog d;
  ASSERT_TRUE(d.Create());
  d.ShowWindow(SW_SHOW);
  const std::string window = x11::FindWindow("Driver Configuration", d.hwnd());
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(x11::PixelsDifferingFromPicture(window, d.hwnd(), root_.path() + "/cfgtool.xwd"), 0);
  ASSERT_EQ(IsDlgButtonChecked(d.hwnd(), 241), UINT(BST_CHECKED));
  std::vector<std::string> run{"xdotool"};
  // Redirection (234) is disabled and takes no click; two-way communication
  // goes off, subsampling on, and black treatment to the pen.
  for (int control : {234, 241, 242, cfgtool::kTreatBlackPen}) {
    auto click = ClickOn(window, d.hwnd(), control);
    run.insert(run.end(), click.begin(), click.end());
  }
  ASSERT_EQ(x11::Serve(run, d.hwnd()).status, 0);
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), 234), UINT(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), 241), UINT(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), 242), UINT(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), cfgtool::kTreatBlackAutomatic), UINT(BST_UNCHECKED));
  // What the display shows follows.
  EXPECT_EQ(x11::PixelsDifferingFromPicture(window, d.hwnd(), root_.path() + "/cfgtool.xwd"), 0);
  std::vector<std::string> ok{"xdotool"};
  for (auto& a : ClickOn(window, d.hwnd(), IDOK)) ok.push_back(a);
  ASSERT_EQ(x11::Serve(ok, d.hwnd()).status, 0);
  EXPECT_FALSE(IsWindow(d.hwnd()));
  EXPECT_EQ(prompt, 2u);
  EXPECT_EQ(Stored(u"0Bidi"), u"0000");
  EXPECT_EQ(Stored(u"0SubSampling"), u"0100");
  EXPECT_EQ(Stored(u"0TreatBlack"), u"0100");
  EXPECT_EQ(Stored(u"0ScaleHatch"), u"0100");
  EXPECT_EQ(Stored(u"0LPT%d.Redirected"), u"<none>");
}

}  // namespace
