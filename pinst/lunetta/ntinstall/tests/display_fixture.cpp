/*
 * Prepares the symbols, script sections and action objects that display tests start from. A
 * section's keys are appended to the install script on disk and the new action then reads them
 * back through Script(), so the text has to be written before the object is made. ShowDisplay
 * joins these steps and runs the action, while EventSet and ControlText let a test look at the
 * outcome.
 */
#include "display_fixture.h"

#include <cstring>

#include <nt/sync.h>
#include <nt/user.h>
#include <plat/ui.h>

#include <memory>

#include "cfgfile.h"
#include "symbol.h"

const char kStartAsThreadName[] =
    "_ZN20CDisplayActionThread13StartAsThreadEPFiRiPS_EiRNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEE";

// The length goes before the class name, as Itanium C++ mangling wants: CBackgroundWnd has 14
// letters and gives _ZN14CBackgroundWnd12StartDisplayERiP20CDisplayActionThread.
std::string StartDisplayName(const std::string& className) {
  return "_ZN" + std::to_string(className.size()) + className + "12StartDisplayERiP20CDisplayActionThread";
}

void DisplayTest::SetUpTable() {
  SetSymbolTable(new CSymbol(u"OWNNAME", u"setupeng", u"string", u""));
  ASSERT_TRUE(StoreSymbol(u"EXEPATH", u"C:\\setup\\", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"CErrorObjectResourceDLL", u"setupmsg", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"INIFILE", u"C:\\setup\\install.ini", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"LOG", u"C:\\setup\\install.log", u"string", false));
  StoreDisplaySymbols();
}

void DisplayTest::SetUp() {
  ActionTest::SetUp();
  StoreDisplaySymbols();
}

void DisplayTest::StoreDisplaySymbols() {
  ASSERT_TRUE(StoreSymbol(u"Batch", u"FALSE", u"bool", false));
  ASSERT_TRUE(StoreSymbol(u"CPrjErrorObjectResourceDLL", u"setupprj", u"string", false));
  WString starter(kStartAsThreadName, kStartAsThreadName + strlen(kStartAsThreadName));
  ASSERT_TRUE(StoreSymbol(u"StartAsThread", starter, u"string", false));
}

void DisplayTest::TearDown() { ActionTest::TearDown(); }

void DisplayTest::AddSection(const std::string& section, const std::string& keys) {
  std::string text = ReadFile(u"C:\\setup\\install.ini");
  text += "\n[" + section + "]\n" + keys;
  WriteFile(u"C:\\setup\\install.ini", text);
  FreeCfgFiles();
}

CDisplayAction* DisplayTest::MakeAction(const std::string& section, const std::string& keys) {
  AddSection(section, keys.empty() ? "Wait=TRUE\nDLL=setupres.dll\nStartDisplay=" + StartDisplayName("CBackgroundWnd") +
                                         "\nResourceDLL=setupres\n"
                                   : keys);
  // The caller owns the returned object. The check is an EXPECT because an ASSERT needs a function
  // returning void, so the object comes back even when the read fails.
  auto* action = new CDisplayAction(WString(section.begin(), section.end()), u"DisplayAction", false);
  EXPECT_TRUE(action->ReadFromCfg(Script())) << section;
  return action;
}

bool DisplayTest::EventSet(const char16_t* name) {
  // Opening the event instead of creating it makes a missing one answer false. The zero timeout
  // only polls, though on an auto-reset event a successful wait also clears it.
  HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, name);
  if (!e) return false;
  bool set = WaitForSingleObject(e, 0) == WAIT_OBJECT_0;
  CloseHandle(e);
  return set;
}

int ShowDisplay(DisplayTest& test, const std::string& className, const std::string& section) {
  std::unique_ptr<CDisplayAction> action(test.MakeAction(
      section, "Wait=TRUE\nDLL=setupres.dll\nStartDisplay=" + StartDisplayName(className) + "\nResourceDLL=setupres\n"));
  return action->Do();
}

std::string ControlText(HWND dialog, int id) {
  HWND control = plat::ui::FindControl(dialog, id);
  if (!control) return {};
  // One extra place holds the terminating null, which the returned count leaves out: for OK the
  // buffer is 3, n is 2 and the text is cut to 2.
  std::u16string text(size_t(GetWindowTextLengthW(control)) + 1, u'\0');
  int n = GetWindowTextW(control, text.data(), int(text.size()));
  text.resize(size_t(n > 0 ? n : 0));
  return Narrow(text);
}
