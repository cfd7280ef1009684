/*
 * Takes a packet's fixed header off the stream and decodes optional points and rectangles: a zero
 * first word gives null, otherwise the words after it fill the caller's holder.
 */
#include "ddi_incbufptr.h"
#include "ddi_packet_format.h"
#include "ddi_packet_read.h"

const uint8_t* TakeFixedHeader(DeviceContext* dc, uint32_t length) {
  // Kept before IncBufPtr moves the cursor past the header.
  const uint8_t* start = JobOf(dc)->readCursor;
  LONG r = IncBufPtr(dc, length);
  if (r < 0) {
    DdiReportError(dc, r);
    return nullptr;
  }
  return start;
}

POINTL* ReadPoint(const uint8_t* at, POINTL* holder) {
  if (!ddi::Le32(at)) return nullptr;
  *holder = POINTL{ddi::LeI32(at + 4), ddi::LeI32(at + 8)};
  return holder;
}

RECTL* ReadRect(const uint8_t* at, RECTL* holder) {
  if (!ddi::Le32(at)) return nullptr;
  *holder = RECTL{ddi::LeI32(at + 4), ddi::LeI32(at + 8), ddi::LeI32(at + 12), ddi::LeI32(at + 16)};
  return holder;
}
