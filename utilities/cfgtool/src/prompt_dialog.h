// The configuration tool's plain modal prompts (the confirmation on entry,
// the log-off offer after saving).
#pragma once

#include <fw/dialog.h>

namespace cfgtool {

class PromptDialog : public fw::Dialog {
 public:
  PromptDialog(UINT templateId, HWND parent) : fw::Dialog(templateId, parent) {}
};

}  // namespace cfgtool
