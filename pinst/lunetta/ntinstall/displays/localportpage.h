// The wizard's first page: the printer model and its local port, from
// which the printer routines later install the printer.
#pragma once

#include <cstdint>
#include <vector>

#include "setuppage.h"

class CLocalPortPage : public CSetupPage {
 public:
  CLocalPortPage(CSetupPropertySheet* sheet, int index);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL OnWizardFinish() override;

  // PORT, PORTNC, CopyN, PrinterFriendlyName, Product and the default
  // printer attribute from the controls; false when the printer's name
  // could not be settled.
  bool StoreSelections();

  // The first name of the model (the model, then "model (copy n)" from
  // n = 2) that no printer using the model's driver has; the copy text
  // (empty for the plain model name) in *copy.
  static WString UniqueName(WView model, const std::vector<WString>& taken, WView copyFormat, WString* copy);

  static constexpr UINT kTemplate = 111;
  static constexpr int kModels = 1022, kPorts = 1007, kMakeDefault = 1008, kNote = 1006;
  static constexpr UINT kCopyFormat = 69, kNoPairNote = 70;
  static constexpr uint32_t kDefaultPrinterAttribute = 0x4;

 private:
  bool FillModels();
  bool FillPorts();
  bool SelectDefault();
  void ReadControls();
  bool UniquePrinterName();

  WString model_ = u"QZ Orlenta Pro Mirrak";
  WString port_ = u"LPT1:";
  int32_t makeDefault_;
  WString friendlyName_;
};
