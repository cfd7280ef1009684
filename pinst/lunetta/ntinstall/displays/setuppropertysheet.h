// The port wizard that the licence dialog runs when the licence is
// accepted: the printer model and its local port, the communication
// check, and a network port.
#pragma once

#include <fw/dialog.h>

#include "displayactionthread.h"
#include "localportpage.h"
#include "wizardpages.h"

class CSetupPropertySheet : public fw::PropertySheet {
 public:
  CSetupPropertySheet();

  // Runs the wizard modally for the display thread; the licence dialog
  // ignores the result.
  INT_PTR RunWizard(CDisplayActionThread* thread);
  // Cancel asks first: FALSE keeps the wizard (the question's OK); a
  // Cancel there fails the display.
  BOOL QueryCancel(HWND page);
  // The help of page 0 or 1.
  void ShowHelp(int pageIndex, HWND page);

  CDisplayActionThread* Thread() const { return thread_; }

  static constexpr UINT kCaption = 16;

  CLocalPortPage localPort;
  CCheckCommunication checkCommunication;
  CNetworkPortPage networkPort;
  CNetworkBrowsePage networkBrowse;

 private:
  CDisplayActionThread* thread_ = nullptr;
};
