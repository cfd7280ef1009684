// Test-header hooks: they note that they were called and change nothing.
#include <cstdio>

#include <nt/debug.h>

// C linkage keeps the names unmangled, so the hooks can be looked up by name.
#define TESTHDR_API extern "C" __attribute__((visibility("default")))

// Declarations are enough, because the hooks take pointers to these types without looking inside.
struct DeviceContext;
struct PUBLICPAGEDATA;
class BITMAP_OBJ;

TESTHDR_API LONG THDRImageHeader(DeviceContext*, BITMAP_OBJ* band, USHORT xResolution, USHORT yResolution,
                                 int flags) {
  // The longest line, with both resolutions at 65535 and the lowest flags value, takes 66 bytes
  // including the terminator.
  char line[96];
  std::snprintf(line, sizeof line, "testhdr: THDRImageHeader band %s %ux%u flags %d\n", band ? "set" : "null",
                unsigned(xResolution), unsigned(yResolution), flags);
  OutputDebugStringA(line);
  return 0;
}

TESTHDR_API LONG TransferAutotestEnvironment(DeviceContext*, const WCHAR* port, PUBLICPAGEDATA*) {
  OutputDebugStringA(port ? "testhdr: TransferAutotestEnvironment\n" : "testhdr: TransferAutotestEnvironment, no port\n");
  return 0;
}
