// The prompt to insert a disk.
#pragma once

#include "displaycommon.h"

class CInsertDisk : public CDisplayDialog {
 public:
  explicit CInsertDisk(CDisplayActionThread* thread) : CDisplayDialog(kTemplate, thread) {}
  // Clears the text; the one dialog that does not come to the foreground.
  BOOL OnInitDialog() override;
  static int StartDisplay(int& keepThread, CDisplayActionThread* thread);

  static constexpr UINT kTemplate = 124;
  static constexpr int kText = 1039;
};
