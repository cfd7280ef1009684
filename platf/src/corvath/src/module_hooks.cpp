#include <plat/cpu.h>

#include "cssystem.h"
#include "planerow.h"

namespace {

// The module a forced load recorded; nothing in this system loads one.
ULONG g_forcedModule = 0;

}  // namespace

BOOL QZHasFloatingPoint() {
  if (CSSystemArchitecture() == TQZArchNotIntel) return FALSE;
  const plat::cpu::FpuWords words = plat::cpu::ProbeFpu();
  return words.status == 0 && (words.control & 0x103F) == 0x3F;
}

LONG PqxForceLoad() { return 0; }

LONG PqxForceUnload() {
  if (g_forcedModule != 0) {
    CSFreeLibrary(g_forcedModule);
    g_forcedModule = 0;
  }
  return 0;
}
