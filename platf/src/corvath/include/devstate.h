// The device-state record that the status monitor hands to
// VirtualPrinter::FindState; the core, the encapsulator and the binder each
// fill their own fields. In-process only: never written to a file or a wire.
#pragma once

#include <cstdint>

#include <nt/base.h>

struct _devstate {
  int32_t jobOpen;
  const WCHAR* jobName;
  uint32_t clearedWord;  // 0 on every query
  uint32_t setWord;      // 1 on every query
  uint32_t eventCode;    // the first event's detail word
  uint16_t progress;     // 300 a step, 3000 when complete
  uint32_t request3Value;
  char request4Text[64];
  char request5Text[64];
  uint32_t request6Value;
  uint32_t eventType;
  uint32_t networkFlag;  // the monitor's
  uint32_t statusLevel;
  uint32_t versions[6];
};
