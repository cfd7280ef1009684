// Install runs of one step from a script, with the uninstall script of an
// install run, for the execute actions and the routines that steps call.
#pragma once

#include <string>

#include "cfgfile.h"
#include "controller.h"
#include "engine_fixture.h"
#include "feature.h"
#include "installobject.h"
#include "log.h"
#include "symbol.h"

class RoutineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(StoreSymbol(u"INIFILE", u"C:\\setup\\install.ini", u"string", false));
    ASSERT_TRUE(StoreSymbol(u"UNINSTALLFILE", u"C:\\setup\\uninst.ini", u"string", false));
    ASSERT_TRUE(StoreSymbol(u"LOG", u"C:\\setup\\install.log", u"string", false));
  }
  void TearDown() override {
    SetInstallRun(true);
    DeleteController();
    EngineTest::TearDown();
  }

  // Writes the script and runs its Product section `step` as the run does;
  // an uninstall run has no uninstall script.
  int Run(const std::string& script, WView step = u"Step", bool install = true) {
    SetInstallRun(install);
    return RunWith(script, step, install ? OpenCfgFile(u"$(UNINSTALLFILE)") : nullptr);
  }
  // The same with the run's uninstall script given, as the controller holds it.
  int RunWith(const std::string& script, WView step, CCfgFile* uninstall) {
    WriteFile(u"C:\\setup\\install.ini", script);
    GetController()->SetUninstallFile(uninstall);
    CFeature* product = new CFeature(step, u"Product", false);
    int r = product->ReadFromCfg(*OpenCfgFile(u"$(INIFILE)"));
    if (r) {
      CInstallObjectDoVisitor run(uninstall);
      r = product->Accept(run);
    }
    CDeleteVisitor freeAll(kVisitLeave);
    product->Accept(freeAll);
    return r;
  }

  std::string Uninstall() { return ReadFile(u"C:\\setup\\uninst.ini"); }
  std::string Log() {
    CloseLog();
    return ReadFile(u"C:\\setup\\install.log");
  }
};
