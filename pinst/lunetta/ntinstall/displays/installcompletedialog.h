// The end of an install: the product, the printer, the run's summary and a
// note on two-way communication.
#pragma once

#include "displaycommon.h"

class CInstallCompleteDialog : public CDisplayDialog {
 public:
  explicit CInstallCompleteDialog(CDisplayActionThread* thread) : CDisplayDialog(kTemplate, thread) {}
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  static int StartDisplay(int& keepThread, CDisplayActionThread* thread);

  static constexpr UINT kTemplate = 119;
  static constexpr int kFirstLine = 1055, kSummary = 1037, kNote = 1036, kClose = 1019;
  static constexpr UINT kFirstProductString = 61, kFirstPrinterString = 64;
  static constexpr UINT kBidiNote = 59, kDevidNote = 60;

 private:
  // False when a text could not be made.
  bool FillTexts();

  // Three product lines, two printer lines, the summary, the note.
  WString texts_[7];
};
