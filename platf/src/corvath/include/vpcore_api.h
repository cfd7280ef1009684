// Export macro of the virtual printer core.
#pragma once

#if defined(VPCORE_BUILD)
#define VPCORE_API __attribute__((visibility("default")))
#else
#define VPCORE_API
#endif
