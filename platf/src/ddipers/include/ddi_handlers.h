// The packet handlers, one per block id: 1 yes, 0 no.
#pragma once

// Declares handlers that share one signature: each takes just the job's device context, so packet
// data must be reached through it, and a 0 answer carries no reason.
struct DeviceContext;

int UMStartDoc(DeviceContext* dc);
int UMStartPage(DeviceContext* dc);
int UMControlNextBand(DeviceContext* dc);
int UMSendToFontQuery(DeviceContext* dc);
int UMSendToBitblt(DeviceContext* dc);
int UMSendToStretchBlt(DeviceContext* dc);
int UMSendToCopyBits(DeviceContext* dc);
int UMSendToStrokePath(DeviceContext* dc);
int UMSendToFillPath(DeviceContext* dc);
int UMSendToSFPath(DeviceContext* dc);
int UMSendToPaint(DeviceContext* dc);
int UMSendToLineTo(DeviceContext* dc);
int UMSendToTextOut(DeviceContext* dc);
int UMRealizeBrush(DeviceContext* dc);
