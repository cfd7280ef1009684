#include <gtest/gtest.h>
#include <plat/text.h>

#include "action_fixture.h"
#include "errors.h"
#include "symbol.h"

namespace {

// A display action shows nothing with B: it succeeds at once, runs its
// uninstall copy list, and records the display the uninstall run shows.
TEST_F(ActionTest, DisplayActionsReadRunAndRecord) {
  struct Row {
    const char* name;
    const char* batch;    // the Batch symbol's value, null for none
    const char* section;  // the action's keys after Type
    int result;
    const char* uninstall;
    std::vector<std::string> errors;
  } rows[] = {
      // First: the symbol, once stored, stays for the later rows.
      {"no Batch symbol", nullptr, "Wait=T\nDLL=setupeng.exe\nStartDisplay=Show\nResourceDLL=setupmsg.DLL\n", 0, "", {}},
      {"batch", "TRUE", "Wait=T\nDLL=setupeng.exe\nStartDisplay=Show\nResourceDLL=setupmsg.DLL\n", 1, "", {}},
      {"batch, shown again by the uninstall",
       "TRUE",
       "Wait=false\nDLL=$(OWNNAME).exe\nStartDisplay=Show\nResourceDLL=setupmsg.DLL\nUninstallStartDisplay=Ask\n"
       "UninstallCopyFileSection=Needed\n",
       1,
       "[D]\nWait=FALSE\nDLL=$(OWNNAME).exe\nResourceDLL=setupmsg.DLL\nStartDisplay=Ask\nType=DisplayAction\n"
       "\n[Step]\nIndex=0\n0=D,optional\nType=Product\n",
       {}},
      {"not batch: no such display",
       "FALSE",
       "Wait=T\nDLL=setupeng.exe\nStartDisplay=Show\nResourceDLL=setupmsg.DLL\n",
       0,
       "",
       {"The routine Show could not be found."}},
      {"bad Wait",
       "TRUE",
       "Wait=Yes\nDLL=setupeng.exe\nStartDisplay=Show\nResourceDLL=setupmsg.DLL\n",
       0,
       "",
       {"The display section D has the Wait value Yes; it must be TRUE or FALSE."}},
      {"no resource library", "TRUE", "Wait=T\nDLL=setupeng.exe\nStartDisplay=Show\n", 0, "", {}},
      {"uninstall display without its copy list",
       "TRUE",
       "Wait=T\nDLL=setupeng.exe\nStartDisplay=Show\nResourceDLL=setupmsg.DLL\nUninstallStartDisplay=Ask\n",
       0,
       "",
       {"The display section D needs an uninstall copy section."}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WriteFile(u"C:\\setup\\install.ini", std::string("[Step]\n0=D\n[D]\nType=DisplayAction\n") + r.section +
                                             "[Needed]\nType=CopyFilesAction\n0=|C:\\setup\\res.txt|Disk|C:\\|0\n");
    WriteFile(u"C:\\setup\\res.txt", "resources");
    WriteFile(u"C:\\setup\\u.ini", "");
    FreeCfgFiles();
    if (r.batch) {
      ASSERT_TRUE(StoreSymbol(u"Batch", plat::ToUtf16(r.batch), u"bool", true));
    }
    EXPECT_EQ(RunStep(u"Step", OpenCfgFile(u"C:\\setup\\u.ini")), r.result);
    EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"), r.uninstall);
    EXPECT_EQ(Errors(), r.errors);
    DeleteErrorObjects();
  }
  // What the uninstall display needs was copied, and not recorded.
  EXPECT_EQ(ReadFile(u"C:\\res.txt"), "resources");
}

}  // namespace
