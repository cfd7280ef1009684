// The uninstall run's dialogs: its confirmation (administrators only) and
// its end.
#pragma once

#include "displaycommon.h"

class CUninstAreYouSure : public CDisplayDialog {
 public:
  explicit CUninstAreYouSure(CDisplayActionThread* thread) : CDisplayDialog(kTemplate, thread) {}
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  // Its own form: the background, then the administrator check before
  // anything is shown.
  static int StartDisplay(int& keepThread, CDisplayActionThread* thread);

  static constexpr UINT kTemplate = 120;
  static constexpr int kText = 1061;
  static constexpr UINT kQuestion = 68;
  static constexpr DWORD kBackgroundDelayMs = 1000;
};

class CUninstallCompleteDialog : public CDisplayDialog {
 public:
  explicit CUninstallCompleteDialog(CDisplayActionThread* thread) : CDisplayDialog(kTemplate, thread) {}
  BOOL OnInitDialog() override;
  static int StartDisplay(int& keepThread, CDisplayActionThread* thread);

  static constexpr UINT kTemplate = 122;
};
