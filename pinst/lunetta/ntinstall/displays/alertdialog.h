// The fatal error alert: the text of the most recent error report.
#pragma once

#include "displaycommon.h"

class CAlertDialog : public CDisplayDialog {
 public:
  // The icon comes from the resource module that is current now, before
  // the display switches to its own library.
  explicit CAlertDialog(CDisplayActionThread* thread);
  BOOL OnInitDialog() override;
  BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // The common form; a dialog that cannot be run fails the display too.
  static int StartDisplay(int& keepThread, CDisplayActionThread* thread);

  static constexpr UINT kTemplate = 2000;
  static constexpr int kText = 2002;
  static constexpr UINT kIcon = 2001;

 private:
  HICON icon_;
};
