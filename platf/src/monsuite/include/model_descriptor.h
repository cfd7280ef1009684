// What the status window knows of each supported printer model: its icons,
// its pictures, the event codes it shows on failures and its procedures.
#pragma once

#include <cstdint>

namespace statmon {

struct ModelDescriptor {
  int32_t modelCode;
  uint16_t icon;           // uires icon
  uint16_t attentionIcon;  // while the event code has any of bits 0 to 27 set
  uint32_t animated;
  uint32_t secondBitmap;   // msgmon error bitmaps: the second while bit 31 of the event code is set
  uint32_t firstBitmap;
  uint32_t firstEventCode;   // after a failed state query; reported when a procedure fails
  uint8_t selfTestKind;      // 3: the model has no self-test command
  uint32_t hasCableTest;
  uint32_t secondEventCode;  // after a failed trap registration
};

inline constexpr uint8_t kNoSelfTest = 3;

// Null for a model code without a descriptor (1 to 12, 18, 23, 24).
const ModelDescriptor* FindModelDescriptor(int32_t modelCode);

}  // namespace statmon
