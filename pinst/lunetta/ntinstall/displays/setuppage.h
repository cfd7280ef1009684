// A page of the port wizard: it knows its sheet, which answers its Cancel
// and Help.
#pragma once

#include <fw/dialog.h>

#include "utility.h"

class CSetupPropertySheet;

class CSetupPage : public fw::PropertyPage {
 public:
  CSetupPage(UINT templateId, CSetupPropertySheet* sheet, int index)
      : fw::PropertyPage(templateId), sheet_(sheet), index_(index) {}
  BOOL OnQueryCancel() override;
  void OnHelp() override;

 protected:
  // Sets the wizard's buttons; logs the line and reports when the sheet
  // cannot be reached.
  void Buttons(DWORD flags, WView source, WView failureLine);

  CSetupPropertySheet* sheet_;
  int index_;
};

// Stores a string symbol, overwriting.
bool StoreText(WView name, WView value);
