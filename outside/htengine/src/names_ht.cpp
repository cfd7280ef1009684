// htengine1 and htengine2: the HT names.
#include "entries.h"

extern "C" {
HTENGINE_DEFINE_ENTRIES(HT)
}
