// The licence agreement; accepting it runs the port wizard.
#pragma once

#include "displaycommon.h"

class CLicenseDialog : public CDisplayDialog {
 public:
  explicit CLicenseDialog(CDisplayActionThread* thread) : CDisplayDialog(kTemplate, thread) {}
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  void OnCancel() override;
  static int StartDisplay(int& keepThread, CDisplayActionThread* thread);

  // The agreement as the resource module's strings make it.
  static WString AgreementText();

  static constexpr UINT kTemplate = 109;
  static constexpr int kText = 1021, kAccept = 1000, kHelp = 1004;

 private:
  void OnAccept();
  void OnHelp();
};
