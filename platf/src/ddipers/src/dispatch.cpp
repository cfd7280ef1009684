/*
 * Runs the handler that belongs to one received packet. The read cursor is reset, the id is taken
 * from the start of the first piece and looked up in a table, and the handler runs inside a
 * catch-all. An unknown id is logged and answered with 1, whereas an exception is reported as an
 * error and answered with 0.
 */
#include <nt/debug.h>

#include "ddi_handlers.h"
#include "ddi_incbufptr.h"
#include "ddi_packet_format.h"
#include "ddi_receiver.h"
#include "ddi_results.h"

namespace {

struct Route {
  uint32_t id;
  int (*handler)(DeviceContext*);
};

// Searched from the top, so ids must be unique; two ids may share a handler, as the next-band pair
// does.
constexpr Route kRoutes[] = {
    {ddi::kIdStartDoc, UMStartDoc},
    {ddi::kIdStartPage, UMStartPage},
    {ddi::kIdNextBand1, UMControlNextBand},
    {ddi::kIdNextBand2, UMControlNextBand},
    {ddi::kIdFontQuery, UMSendToFontQuery},
    {ddi::kIdBitBlt, UMSendToBitblt},
    {ddi::kIdStretchBlt, UMSendToStretchBlt},
    {ddi::kIdCopyBits, UMSendToCopyBits},
    {ddi::kIdStrokePath, UMSendToStrokePath},
    {ddi::kIdFillPath, UMSendToFillPath},
    {ddi::kIdStrokeAndFillPath, UMSendToSFPath},
    {ddi::kIdPaint, UMSendToPaint},
    {ddi::kIdLineTo, UMSendToLineTo},
    {ddi::kIdTextOut, UMSendToTextOut},
    {ddi::kIdRealizeBrush, UMRealizeBrush},
};

// Each handler runs inside its own guard: a fault is a "no".
int RunGuarded(int (*handler)(DeviceContext*), DeviceContext* dc) {
  try {
    return handler(dc);
  } catch (...) {
    DdiReportError(dc, kDdiFailed);
    return 0;
  }
}

}  // namespace

int DdiDispatchPacket(DeviceContext* dc) {
  JOBBLOCK* jb = JobOf(dc);
  ResetReadCursor(jb);
  uint32_t id = ddi::Le32(jb->pieces[0]) & ddi::kIdMask;
  for (const Route& route : kRoutes) {
    if (route.id == id) return RunGuarded(route.handler, dc);
  }
  OutputDebugStringW(u"UNKNOWN PACKET BLOCK ID\n");
  return 1;
}
