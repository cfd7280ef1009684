// Pictures of every installer dialog and wizard page as a person would see
// them, written to the build folder to be looked at.
#include <gtest/gtest.h>
#include <fw/app.h>
#include <nt/module.h>
#include <nt/propsheet.h>
#include <nt/user.h>
#include <plat/clock.h>
#include <plat/root.h>
#include <plat/ui.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "backgroundwnd.h"
#include "cableteststatus.h"
#include "display_fixture.h"
#include "errors.h"
#include "installobject.h"
#include "localportpage.h"
#include "objecttypes.h"
#include "symbol.h"

namespace {

using Steps = plat::ui::ModalSteps;

// Every picture goes through Take, either directly or as the first half of a step made by Snap.
// The symbols stored in SetUp are the common ground for the displays; the test adds or overwrites
// those that one block needs. taken_ collects the picture names so that the test can check at the
// end that none was left out.
class Snapshots : public DisplayTest {
 protected:
  void SetUp() override {
    // The base fixture goes first. The result of the mkdir after it is not looked at: a folder
    // kept from an earlier run is no obstacle, and one that could not be made shows up as a failed
    // write in Take.
    DisplayTest::SetUp();
    ::mkdir(folder_.c_str(), 0755);
    ASSERT_TRUE(StoreSymbol(u"Product", u"QZ Orlenta Pro Mirrak", u"string", false));
    ASSERT_TRUE(StoreSymbol(u"ShortPrinterName", u"Mirrak", u"string", false));
    ASSERT_TRUE(StoreSymbol(u"SummaryText", u"3 files copied.", u"string", false));
    ASSERT_TRUE(StoreSymbol(u"BidiEnabled", u"TRUE", u"bool", false));
    ASSERT_TRUE(StoreSymbol(u"DevidQueried", u"TRUE", u"bool", false));
    ASSERT_TRUE(StoreSymbol(u"IsAdministrator", u"TRUE", u"bool", false));
    ASSERT_TRUE(StoreSymbol(u"SupportedProducts", u"|QZ Orlenta 600|QZ Orlenta Pro Mirrak", u"string", false));
    // Stored with type hex because a symbol is read under its own type: GetNumberSymbol asking for
    // "number" would fail on it.
    ASSERT_TRUE(StoreSymbol(u"PrinterAttributes", u"0x40", u"hex", false));
    ASSERT_TRUE(StoreSymbol(u"ListOfPortsAndDevices", u"|LPT2:|Mirrak", u"string", false));
    ASSERT_TRUE(plat::machine::Set("PrintShares", "Office;Lab"));
  }
  // Takes the picture and then runs the commands on the dialog.
  Steps::Step Snap(const std::string& name, const std::string& commands) {
    // The name and commands are captured by value, because the step runs later, when a dialog is
    // up, and the temporaries passed to Snap are gone by then.
    return [this, name, commands](HWND dialog) {
      Take(dialog, name);
      // With empty commands the step answers true right after the picture; otherwise a command
      // that fails makes the step fail.
      return commands.empty() || plat::ui::RunCommands(dialog, commands);
    };
  }
  void Take(HWND window, const std::string& name) {
    // The name is recorded before the write, so a picture that cannot be written fails on its own
    // line here and does not also upset the final count.
    taken_.push_back(name);
    EXPECT_TRUE(plat::ui::SnapshotPng(window, folder_ + "/setup_" + name + ".png")) << name;
  }
  // Has no trailing slash, as Take adds "/setup_" itself: "alert" becomes setup_alert.png in this
  // folder.
  const std::string folder_ = SETUP_SNAPSHOT_DIR;
  std::vector<std::string> taken_;
};

const std::string kHelp = "click " + std::to_string(IDHELP);

// The blocks run in one test and share one symbol table, so their order matters: later blocks
// overwrite symbols of earlier ones. Each block has its own script, and finished() shows that no
// step of it was left over because a dialog failed to appear.
TEST_F(Snapshots, EveryDialogAndPage) {
  ASSERT_TRUE(StoreSymbol(u"AlertDisplay", u"Alert", u"string", true));
  AddSection("Alert", "Wait=TRUE\nDLL=setupres.dll\nStartDisplay=" + StartDisplayName("CAlertDialog") +
                          "\nResourceDLL=setupres\n");
  {
    // This dialog is not shown by name. The error report finds it through AlertDisplay, which
    // names the section Alert, whose StartDisplay is CAlertDialog.
    Steps script({Snap("alert", "end 1")});
    ReportProjectError(0, __LINE__, u"test", 26);
    EXPECT_TRUE(script.finished());
  }
  {
    Steps script({Snap("insert_disk", "text 1039 A:\\; click 1")});
    ShowDisplay(*this, "CInsertDisk", "Disk");
    EXPECT_TRUE(script.finished());
  }
  {
    // The dialog is timed, so the clock is made virtual before it opens and its tick count is
    // reset, which keeps the picture independent of real time.
    plat::clock::SetVirtual(true);
    CCableTestStatus::ResetTickCount();
    CInstallObject test(u"Cable Test", kTypeExecuteAction, false);
    test.SetStatus(kStatusFailed);
    // No command is run on this dialog. After the picture the step only moves the clock on by one
    // period, and the display then answers 1.
    Steps script({[&](HWND d) {
      Take(d, "cable_test");
      plat::clock::Advance(CCableTestStatus::kPeriodMs);
      return true;
    }});
    EXPECT_EQ(ShowDisplay(*this, "CCableTestStatus", "Cable"), 1);
    EXPECT_TRUE(script.finished());
    plat::clock::SetVirtual(false);
  }
  {
    // The steps follow nested dialogs. A Snap whose click opens another dialog is followed by the
    // step for that dialog, and then by one for the outer dialog again: click 1004 brings up the
    // licence help, click 1 closes it, and the next step is back on the licence. Steps without a
    // picture act on a window already taken, so that it isn't counted twice.
    Steps script({
        Snap("licence", "click 1004"),
        Snap("licence_help", "click 1"),
        [](HWND d) { return plat::ui::RunCommands(d, "click 2"); },
        Snap("are_you_sure", "click 1"),
        [](HWND d) { return plat::ui::RunCommands(d, "click 1000"); },
        Snap("wizard_local_port", kHelp),
        Snap("local_port_help", "click 1"),
        [](HWND s) { return plat::ui::SwitchPage(s, 1); },
        Snap("wizard_check_communication", kHelp),
        Snap("check_communication_help", "click 1"),
        [](HWND s) { return plat::ui::SwitchPage(s, 2); },
        Snap("wizard_network_port", "click 1014"),
        Snap("wizard_browse", "click 2"),
        [](HWND d) { return plat::ui::RunCommands(d, "click 2"); },
    });
    // The last step leaves the wizard by click 2, so the whole display answers 0.
    EXPECT_EQ(ShowDisplay(*this, "CLicenseDialog", "Licence"), 0);
    EXPECT_TRUE(script.finished());
  }
  {
    Steps script({Snap("install_complete", "click 1019")});
    EXPECT_EQ(ShowDisplay(*this, "CInstallCompleteDialog", "Complete"), 1);
    EXPECT_TRUE(script.finished());
  }
  {
    plat::clock::SetVirtual(true);
    Steps script({Snap("uninstall_are_you_sure", "click 6")});
    EXPECT_EQ(ShowDisplay(*this, "CUninstAreYouSure", "Uninst"), 1);
    EXPECT_TRUE(script.finished());
    plat::clock::SetVirtual(false);
  }
  {
    Steps script({Snap("uninstall_complete", "click 1")});
    ShowDisplay(*this, "CUninstallCompleteDialog", "Removed");
    EXPECT_TRUE(script.finished());
  }
  // The environment check: an unsupported system, then too little space.
  ASSERT_TRUE(StoreSymbol(u"OS", u"WinNT4.0", u"string", false));
  // WinNT4.0 is not in this list, so the check stops at the system and does not get as far as the
  // disk space.
  ASSERT_TRUE(StoreSymbol(u"SupportedOSList", u"|Win95", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"OSDRIVE", u"C:", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"SourcePath", u"D:\\Setup\\", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"DISKSUBDIRNAME", u"disk", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"RequiredDiskSpace", u"9000", u"number", false));
  // The free space is set in bytes and the requirement in units of 1024: 5000 are free and 9000
  // are needed.
  ASSERT_TRUE(plat::machine::Set("DiskFree_C", std::to_string(5000 * 1024)));
  {
    Steps script({Snap("unsupported_os", "click 1020")});
    EXPECT_EQ(ShowDisplay(*this, "CEnvCheck", "Check1"), 0);
    EXPECT_TRUE(script.finished());
  }
  // Overwrite has to be true here, since the first definition would otherwise stay. With WinNT4.0
  // in the list the system passes and the check goes on to the space.
  ASSERT_TRUE(StoreSymbol(u"SupportedOSList", u"|Win95|WinNT4.0", u"string", true));
  {
    Steps script({Snap("not_enough_disk_space", "click 1020")});
    EXPECT_EQ(ShowDisplay(*this, "CEnvCheck", "Check2"), 0);
    EXPECT_TRUE(script.finished());
  }
  // The font manager.
  const struct {
    const char16_t* name;
    const char16_t* value;
  } figures[] = {{u"RequiredDiskSpace_All", u"3000"}, {u"RequiredDiskSpace_Typ", u"2000"},
                 {u"RequiredDiskSpace_Min", u"1000"}, {u"FontsProvided_All", u"120"},
                 {u"FontsProvided_Typ", u"60"},       {u"FontsProvided_Min", u"12"},
                 {u"RequiredDiskSpace_Lim", u"500"},  {u"FontsProvided_Lim", u"8"},
                 {u"AvailableDiskSpace", u"2500"}};
  // With 2500 available, the 3000 of the full set does not fit, while 2000, 1000 and 500 do, so
  // the picture covers both cases.
  for (const auto& f : figures) ASSERT_TRUE(StoreSymbol(f.name, f.value, u"number", true));
  {
    Steps script({Snap("fonts_install_type", "click 1044")});
    ShowDisplay(*this, "CGlyforaInstall", "Fonts1");
    EXPECT_TRUE(script.finished());
  }
  {
    Steps script({Snap("fonts_limited_install", "click 1044")});
    ShowDisplay(*this, "CGlyforaLimitedInstall", "Fonts2");
    EXPECT_TRUE(script.finished());
  }
  MakeDir(u"C:\\fonts");
  // The list names one font, and that font lies beside it in the folder that QZFONTSPATH gives, so
  // the run has a real file to work on.
  WriteFile(u"C:\\fonts\\typical.lst", "serif.ttf\r\n");
  WriteFile(u"C:\\fonts\\serif.ttf", "serif");
  ASSERT_TRUE(StoreSymbol(u"GLYFORAINSTALLOPTION", u"Typical", u"string", true));
  ASSERT_TRUE(StoreSymbol(u"GlyforaTypicalList", u"typical.lst", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"QZFONTSPATH", u"C:\\fonts\\", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"GLYFORAEXECUTABLE", u"glyfinst.exe", u"string", false));
  {
    bool seen = false;
    plat::ui::ScopedModalHook hook([&](HWND dialog) {
      // The hook can be called more than once for the dialog; a second picture would add the name
      // again and break the count below. It sends no command, and the display is expected to end
      // by itself with 1.
      if (!seen) Take(dialog, "fonts_wait");
      seen = true;
      return false;
    });
    EXPECT_EQ(ShowDisplay(*this, "CGlyforaWait", "Wait"), 1);
    EXPECT_TRUE(seen);
  }
  // The background window is made directly and not through a display section with a ResourceDLL
  // line, so the resource module has to be set by hand. It is reset only after the block, when the
  // window object is gone.
  fw::SetResourceModule(LoadLibraryW(u"setupres"));
  {
    CBackgroundWnd background;
    ASSERT_TRUE(background.CreateBackgroundWindow());
    Take(background.hwnd(), "background");
  }
  fw::SetResourceModule(nullptr);
  // One name for each Take above; a new picture has to raise this number.
  EXPECT_EQ(taken_.size(), 21u);
}

}  // namespace
