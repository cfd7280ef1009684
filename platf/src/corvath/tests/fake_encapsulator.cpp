// A plug-in for the encapsulator contract test: LoadEncapsulator builds its
// encapsulator on the core's heap; the core deletes it.
#include "null_encapsulator.h"

namespace {

class Minimal final : public NullEncapsulator {
 public:
  using NullEncapsulator::NullEncapsulator;
  // Lists an event so that the core's deletion has one to free.
  LONG StatusLevel() override { return eventList_.AddEvent(3); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) long LoadEncapsulator(VPDataEncapsulator** out,
                                                                        VPCapabilities* capabilities, WCHAR* port,
                                                                        WCHAR* printerName) {
  long err = 0;
  *out = new Minimal(capabilities, port, printerName, &err);
  if (!*out) return -3;
  return err;
}
