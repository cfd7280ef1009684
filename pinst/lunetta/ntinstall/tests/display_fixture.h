// Display actions and their dialogs: the machine's resource libraries, an
// install script of the test's own, and answers for the dialogs.
#pragma once

#include <string>

#include "action_fixture.h"
#include "displayaction.h"
#include "displayactionthread.h"

class DisplayTest : public ActionTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers a display action of the section with the script's keys (the
  // section text is appended to the script).
  CDisplayAction* MakeAction(const std::string& section, const std::string& keys = {});
  // Whether the named event exists and is set.
  static bool EventSet(const char16_t* name);

  WString section_ = u"Show";
};

// The names scripts write for the display routines (the compiler's).
std::string StartDisplayName(const std::string& className);
extern const char kStartAsThreadName[];
