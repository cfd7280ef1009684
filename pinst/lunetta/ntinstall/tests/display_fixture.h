// Display actions and their dialogs: the machine's resource libraries, an
// install script of the test's own, and answers for the dialogs.
#pragma once

#include <string>

#include "action_fixture.h"
#include "displayaction.h"
#include "displayactionthread.h"

class DisplayTest : public ActionTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // A fresh symbol table with the symbols every display test starts with.
  void SetUpTable();
  // Registers a display action of the section with the script's keys (the
  // section text is appended to the script).
  CDisplayAction* MakeAction(const std::string& section, const std::string& keys = {});
  // Appends a section to the install script without making an object.
  void AddSection(const std::string& section, const std::string& keys);
  // Whether the named event exists and is set.
  static bool EventSet(const char16_t* name);

  WString section_ = u"Show";

 private:
  void StoreDisplaySymbols();
};

// The names scripts write for the display routines (the compiler's).
std::string StartDisplayName(const std::string& className);
extern const char kStartAsThreadName[];

// Runs a display class through a display action of its own, as a script's
// DisplayAction step does; the action's result.
int ShowDisplay(DisplayTest& test, const std::string& className, const std::string& section = "Show");
// The text of a control of a dialog (or of its pages), empty when none.
std::string ControlText(HWND dialog, int id);
