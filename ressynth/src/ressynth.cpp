// The library's entry point, over the built-in tables.
#include <ressynth/ressynth.h>

#include "synth.h"

static_assert(sizeof(void*) != 8 || sizeof(RESSYNIMAGE) == 24, "descriptor layout");

RESSYNAPI int DoResSyn(const RESSYNIMAGE* source, const RESSYNIMAGE* destination) {
  return ressyn::ResSyn(ressyn::kBuiltinTables, source, destination);
}
