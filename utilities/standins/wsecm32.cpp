// The environment's first library: the launcher only loads and frees it.
#include <nt/base.h>

extern "C" __attribute__((visibility("default"))) int WseCmVersion() { return 1; }
