// The plug-in's only export.
#include "language_encapsulator.h"

extern "C" __attribute__((visibility("default"))) long LoadEncapsulator(VPDataEncapsulator** out,
                                                                        VPCapabilities* capabilities, WCHAR* port,
                                                                        WCHAR* printerName) {
  if (!out) return pcl::kBadArgument;
  long err = 0;
  // The object reaches the caller before err is looked at, so a failing constructor still leaves
  // an object in *out next to the error code returned.
  LanguageEncapsulator* object = new LanguageEncapsulator(capabilities, port, printerName, &err);
  *out = object;
  if (!object) return pcl::kNoMemory;
  return err;
}
