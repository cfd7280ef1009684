#include "display_fixture.h"

#include <cstring>

#include <nt/sync.h>

#include "cfgfile.h"
#include "symbol.h"

const char kStartAsThreadName[] =
    "_ZN20CDisplayActionThread13StartAsThreadEPFiRiPS_EiRNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEE";

std::string StartDisplayName(const std::string& className) {
  return "_ZN" + std::to_string(className.size()) + className + "12StartDisplayERiP20CDisplayActionThread";
}

void DisplayTest::SetUp() {
  ActionTest::SetUp();
  ASSERT_TRUE(StoreSymbol(u"Batch", u"FALSE", u"bool", false));
  ASSERT_TRUE(StoreSymbol(u"CPrjErrorObjectResourceDLL", u"setupprj", u"string", false));
  WString starter(kStartAsThreadName, kStartAsThreadName + strlen(kStartAsThreadName));
  ASSERT_TRUE(StoreSymbol(u"StartAsThread", starter, u"string", false));
}

void DisplayTest::TearDown() { ActionTest::TearDown(); }

CDisplayAction* DisplayTest::MakeAction(const std::string& section, const std::string& keys) {
  std::string text = ReadFile(u"C:\\setup\\install.ini");
  text += "\n[" + section + "]\n" +
          (keys.empty() ? "Wait=TRUE\nDLL=setupres.dll\nStartDisplay=" + StartDisplayName("CBackgroundWnd") +
                              "\nResourceDLL=setupres\n"
                        : keys);
  WriteFile(u"C:\\setup\\install.ini", text);
  FreeCfgFiles();
  auto* action = new CDisplayAction(WString(section.begin(), section.end()), u"DisplayAction", false);
  EXPECT_TRUE(action->ReadFromCfg(Script())) << section;
  return action;
}

bool DisplayTest::EventSet(const char16_t* name) {
  HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, name);
  if (!e) return false;
  bool set = WaitForSingleObject(e, 0) == WAIT_OBJECT_0;
  CloseHandle(e);
  return set;
}
