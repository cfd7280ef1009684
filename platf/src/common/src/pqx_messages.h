// The message of a result code, as the error display looks it up.
#pragma once

#include <cstdint>

#include <nt/base.h>

namespace common {

struct PqxMessage {
  DWORD id;        // 0: the code shows nothing
  SHORT severity;  // 1 for a listed code, -1 for any other
};

PqxMessage PqxMessageFor(LONG code);

}  // namespace common
