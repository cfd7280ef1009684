// Running one step of an install script, as the controller does, with the
// machine's files and registry at hand.
#pragma once

#include <string>

#include "cfgfile.h"
#include "engine_fixture.h"

class ActionTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  CCfgFile& Script() { return *OpenCfgFile(u"$(INIFILE)"); }
  // Reads and runs the step; uninstall is null in an uninstall run.
  int RunStep(WView step, CCfgFile* uninstall);
  std::string Log();

  static void MakeDir(const std::u16string& win);
  static bool Exists(const std::u16string& win);
};

// Holds a file of the machine locked, as a program using it does.
class InUse {
 public:
  explicit InUse(const std::u16string& win);
  ~InUse();
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;

 private:
  int fd_ = -1;
};
