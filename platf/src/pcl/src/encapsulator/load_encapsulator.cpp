// The plug-in's only export.
#include "language_encapsulator.h"

inline constexpr long kEncapsulatorNoMemory = -3;

extern "C" __attribute__((visibility("default"))) long LoadEncapsulator(VPDataEncapsulator** out,
                                                                        VPCapabilities* capabilities, WCHAR* port,
                                                                        WCHAR* printerName) {
  if (!out) return -4;
  long err = 0;
  LanguageEncapsulator* object = new LanguageEncapsulator(capabilities, port, printerName, &err);
  *out = object;
  if (!object) return kEncapsulatorNoMemory;
  return err;
}
