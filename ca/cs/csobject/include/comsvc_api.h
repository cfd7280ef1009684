// Export marker of the common services library.
#pragma once

#if defined(COMSVC_BUILD)
#define COMSVC_API __attribute__((visibility("default")))
#else
#define COMSVC_API
#endif
