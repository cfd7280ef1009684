// The wizard's other pages: the communication check and the network port
// with its (placeholder) browse page.
#pragma once

#include "setuppage.h"

class CCheckCommunication : public CSetupPage {
 public:
  CCheckCommunication(CSetupPropertySheet* sheet, int index) : CSetupPage(kTemplate, sheet, index) {}
  BOOL OnSetActive() override;

  static constexpr UINT kTemplate = 117;
};

class CNetworkPortPage : public CSetupPage {
 public:
  CNetworkPortPage(CSetupPropertySheet* sheet, int index) : CSetupPage(kTemplate, sheet, index) {}
  BOOL OnSetActive() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  // Stays on the page when the path cannot be connected.
  BOOL OnWizardFinish() override;

  static constexpr UINT kTemplate = 113;
  static constexpr int kPath = 1012, kBrowse = 1014;
  static constexpr int kBrowsePage = 3;

 private:
  WString path_;
};

class CNetworkBrowsePage : public CSetupPage {
 public:
  CNetworkBrowsePage(CSetupPropertySheet* sheet, int index) : CSetupPage(kTemplate, sheet, index) {}
  BOOL OnInitDialog() override;
  BOOL OnWizardFinish() override;
  // The class library's own help: nothing of the wizard's.
  void OnHelp() override {}

  static constexpr UINT kTemplate = 115;
  static constexpr int kTree = 1013;
  static constexpr char16_t kPlaceholder[] = u"The Network Browse Has Not Been Implemented";
};
