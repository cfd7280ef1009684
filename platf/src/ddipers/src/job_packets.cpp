// The job's own packets: StartDoc, StartPage, NEXTBAND and the font query.
// They take their bytes here and hand the work to the job-start and band
// code through the seams.
#include "ddi_handlers.h"
#include "ddi_incbufptr.h"
#include "ddi_packet_format.h"
#include "ddi_packet_read.h"
#include "ddi_seams.h"


int UMStartDoc(DeviceContext* dc) {
  const uint8_t* packet = TakeFixedHeader(dc, ddi::kStartDocPacket);
  if (!packet) return 0;
  return JobOf(dc)->seams->JobStart(dc, packet + 4, ddi::Le32(packet + 1316));
}

int UMStartPage(DeviceContext* dc) {
  if (!TakeFixedHeader(dc, 4)) return 0;
  return JobOf(dc)->seams->StartPage(dc);
}

int UMControlNextBand(DeviceContext* dc) {
  char position[4] = {};
  char bandRect[8] = {};
  return JobOf(dc)->seams->NextBand(dc, position, bandRect) == 1 ? 1 : 0;
}

int UMSendToFontQuery(DeviceContext* dc) {
  const uint8_t* packet = TakeFixedHeader(dc, ddi::kFontQueryPacket);
  if (!packet) return 0;
  WCHAR face[33] = {};
  for (int i = 0; i < 32; ++i) face[i] = char16_t(ddi::Le16(packet + 4 + 2 * i));
  return JobOf(dc)->seams->HasFontFace(dc, face) ? 1 : 0;
}
