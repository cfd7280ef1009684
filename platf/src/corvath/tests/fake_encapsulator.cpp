// A plug-in for the encapsulator contract test: LoadEncapsulator builds its
// encapsulator on the core's heap; the core deletes it.
#include "encapsulator.h"

namespace {

class Minimal final : public VPDataEncapsulator {
 public:
  using VPDataEncapsulator::VPDataEncapsulator;
  LONG BeginJob(DeviceContext*, USHORT, WCHAR*, WCHAR*, long, WCHAR*, long) override { return 0; }
  LONG EndJob(int) override { return 0; }
  LONG SendJobHeader() override { return 0; }
  LONG SkipVertical(int, long) override { return 0; }
  LONG SetupPage(USHORT, USHORT, ULONG) override { return 0; }
  LONG EndPage() override { return 0; }
  LONG TopOfPage() override { return 0; }
  LONG SetGraphicsMode(GraphicsModeRecord*, int) override { return 0; }
  LONG BeginRasterRow(int, int, int*, ULONG) override { return 0; }
  LONG SendPlaneRow(BYTE*, ULONG, ULONG, int) override { return 0; }
  LONG WriteData(const void*, long) override { return 0; }
  LONG SendText(const TEXTLISTELM*) override { return 0; }
  LONG RegisterEventMessage(EVENT_TYPE, void*, USHORT) override { return 0; }
  LONG UnregisterEventMessage(EVENT_TYPE, void*) override { return 0; }
  LONG QueryPenAlign(WCHAR*, int*) override { return 0; }
  LONG PreInitializePens(WCHAR*) override { return 0; }
  LONG WriteRaw(const void*, long) override { return 0; }
  LONG FindState(_devstate*, void*, USHORT) override { return 0; }
  LONG ControlPrinter(ULONG, long, WCHAR*) override { return 0; }
  LONG SetEventClientHwnd(void*) override { return 0; }
  LONG BeginPage(PUBLICPAGEDATA*, USHORT, DeviceContext*) override { return 0; }
  LONG FinishPage() override { return 0; }
  LONG SetRasterFlag(int) override { return 0; }
  LONG SuppressEvents() override { return eventList_.SuppressEventNotification(); }
  LONG EnableEvents() override { return eventList_.EnableEventNotification(); }
  // Lists an event so that the core's deletion has one to free.
  LONG StatusLevel() override { return eventList_.AddEvent(3); }
  LONG SendCannedJob(WCHAR*, WCHAR*) override { return 0; }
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
