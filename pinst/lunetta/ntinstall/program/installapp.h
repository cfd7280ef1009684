// The installer's application object: it makes the main window, hands the
// command line to the run and ends the program with the run's outcome.
#pragma once

#include <fw/app.h>

class CInstallApp : public fw::Application {
 public:
  // The main window, the whole run, then the window's end; the program
  // ends afterwards, as there is no window left for a loop to serve.
  BOOL InitInstance() override;
  // 1 after a failed run (or none), 0 otherwise, so a batch caller learns
  // of a failure.
  int ExitInstance() override;

 private:
  bool failed_ = true;
};
