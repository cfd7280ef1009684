/*
 * Runs one step of an install script inside a test and exposes what it left behind. SetUp stores
 * the script and log paths as symbols, through which Script() finds the file, so a test must write
 * the script before it calls RunStep.
 */
#include "action_fixture.h"

#include <fcntl.h>
#include <plat/root.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "controller.h"
#include "feature.h"
#include "installobject.h"
#include "log.h"
#include "symbol.h"

namespace {

std::string Host(const std::u16string& win) {
  std::string host;
  plat::path::ToHost(win, &host);
  return host;
}

}  // namespace

void ActionTest::SetUp() {
  EngineTest::SetUp();
  ASSERT_TRUE(StoreSymbol(u"INIFILE", u"C:\\setup\\install.ini", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"LOG", u"C:\\setup\\install.log", u"string", false));
}

void ActionTest::TearDown() {
  SetInstallRun(true);
  DeleteController();
  EngineTest::TearDown();
}

int ActionTest::RunStep(WView step, CCfgFile* uninstall) {
  CFeature* product = new CFeature(step, u"Product", false);
  int r = product->ReadFromCfg(Script());
  if (r) {
    CInstallObjectDoVisitor run(uninstall);
    r = product->Accept(run);
  }
  // The product came from new and is released by this walk, after a failed read too; it must not
  // be used afterwards.
  CDeleteVisitor freeAll(kVisitLeave);
  product->Accept(freeAll);
  return r;
}

std::string ActionTest::Log() {
  // The log is closed first so that the file is complete when read.
  CloseLog();
  return ReadFile(u"C:\\setup\\install.log");
}

void ActionTest::MakeDir(const std::u16string& win) { ::mkdir(Host(win).c_str(), 0755); }

bool ActionTest::Exists(const std::u16string& win) { return ::access(Host(win).c_str(), F_OK) == 0; }

InUse::InUse(const std::u16string& win) : fd_(::open(Host(win).c_str(), O_RDONLY | O_CLOEXEC)) {
  // Closing the descriptor releases the lock; a file that did not open is simply not locked.
  if (fd_ >= 0) ::flock(fd_, LOCK_EX);
}

InUse::~InUse() {
  if (fd_ >= 0) ::close(fd_);
}
