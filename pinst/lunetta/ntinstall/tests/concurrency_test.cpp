/*
 * Runs an install step on the main thread while a second thread uses the same symbol table, object
 * registry and error list. The step is read from a generated script, visited to do its work, then
 * visited again to free its objects, all while the other thread looks them up. The totals are
 * compared after the join, when the counters can be read without a lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "cfgfile.h"
#include "engine_fixture.h"
#include "engine_lock.h"
#include "errors.h"
#include "feature.h"
#include "symbol.h"

namespace {

class SetupConcurrency : public EngineTest {};

WString Wide(const std::string& s) { return WString(s.begin(), s.end()); }

// A display thread stores and looks up symbols, walks the object registry
// and reports errors while the main thread runs a step whose objects load
// symbol groups, register and are freed.
TEST_F(SetupConcurrency, DisplayThreadWorksBesideTheRunningStep) {
  constexpr int kChildren = 30;
  std::string script = "[Step]\n";
  for (int i = 0; i < kChildren; ++i) script += std::to_string(i) + "=C" + std::to_string(i) + "\n";
  // Each child brings its own symbol group and tests what that group stores. C3 loads G3, which
  // sets V3 to the number 3, and then evaluates $(V3)==3.
  for (int i = 0; i < kChildren; ++i) {
    const std::string n = std::to_string(i);
    script += "[C" + n + "]\nType=ConditionalAction\nSymbols=G" + n + "\nevaluate=$(V" + n + ")==" + n +
              "\nUninstallOperator===\n[G" + n + "]\nType=Symbols\n0=!V" + n + "!" + n + "!number\n";
  }
  WriteFile(u"C:\\setup\\install.ini", script);
  ASSERT_TRUE(StoreSymbol(u"INIFILE", u"C:\\setup\\install.ini", u"string", false));
  CCfgFile* un = OpenCfgFile(u"C:\\setup\\u.ini");

  std::atomic<bool> done{false};
  int stored = 0, reports = 0;
  std::thread display([&] {
    // At least 30 rounds run even if the main thread finishes first, which is what the lower bound
    // on stored below relies on.
    for (int round = 0; !done.load() || round < 30; ++round) {
      const WString name = Wide("Display" + std::to_string(round));
      if (StoreSymbol(name, Wide(std::to_string(round)), u"number", false)) ++stored;
      WString value;
      EXPECT_TRUE(ResolveSymbol(name, value));
      // The result is ignored because the step may not have loaded this symbol yet.
      ResolveSymbol(Wide("V" + std::to_string(round % kChildren)), value);
      {
        CEngineLock lock;
        // A found object is used under the lock; a freed one is not found.
        if (CInstallObject* o = FindInstallObject(Wide("C" + std::to_string(round % kChildren)), u"ConditionalAction"))
          (void)o->Status();
      }
      if (round % 10 == 0 && ReportError(0, __LINE__, u"display", kMsgDisplayFailed) == 0) ++reports;
    }
  });

  CFeature* product = new CFeature(u"Step", u"Product", false);
  int r = product->ReadFromCfg(*OpenCfgFile(u"$(INIFILE)"));
  if (r) {
    CInstallObjectDoVisitor run(un);
    r = product->Accept(run);
  }
  CDeleteVisitor freeAll(kVisitLeave);
  product->Accept(freeAll);
  done = true;
  display.join();

  EXPECT_EQ(r, 1);
  EXPECT_GE(stored, 30);
  // Only reports that returned 0 were counted, so each of these must be in the list and nothing
  // else may be.
  EXPECT_EQ(ErrorCount(), size_t(reports));
  for (int i = 0; i < stored; ++i) EXPECT_NE(Value(Wide("Display" + std::to_string(i))), u"<none>");
  EXPECT_EQ(FindInstallObject(u"C0", u"ConditionalAction"), nullptr);
  WString n;
  OpenCfgFile(u"C:\\setup\\u.ini")->ReadKey(u"Step", u"Index", n, u"");
  // The undo script numbers its entries from 0 and keeps the last number used: 30 children give
  // 29.
  EXPECT_EQ(n, Wide(std::to_string(kChildren - 1)));
}

}  // namespace
