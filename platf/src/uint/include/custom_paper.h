// The custom paper size dialog of the Setup page.
#pragma once

#include <string>

#include <fw/dialog.h>

#include "ui_values.h"
#include "vpcaps.h"

class C_CustomPaper : public fw::Dialog {
  FW_DECLARE_DYNCREATE(C_CustomPaper);

 public:
  // caps may be null (no capability file): every size is then refused.
  C_CustomPaper(CUSTOMUI* custom, VPCapabilities* caps, HWND parent);
  // An accepted size goes into the record here.
  ~C_CustomPaper() override;

  void DoDataExchange(fw::DataExchange& dx) override;
  // A size outside the model's range is refused with the message library's
  // error; the dialog stays open.
  void OnOK() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

  bool accepted() const { return accepted_; }

 protected:
  C_CustomPaper();

 private:
  std::u16string widthText_, heightText_;
  int unitsChoice_ = 0;  // 0 inches, 1 millimetres
  CUSTOMUI* custom_ = nullptr;
  bool accepted_ = false;
  long printerType_ = 0;
  VPCapabilities* caps_ = nullptr;
};

// The message id of a refused custom size for a printer type.
unsigned long CustomPaperErrorId(long printerType);
inline constexpr unsigned long kCustomPaperErrorWide = 0x11080065, kCustomPaperError = 0x11080060;
