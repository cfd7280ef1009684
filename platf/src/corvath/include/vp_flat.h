// The flat C interface of the virtual printer: the printer first, then the
// member's arguments; the member's result.
#pragma once

#include <nt/base.h>

#include "virtual_printer.h"
#include "vpcore_api.h"

// Gives callers that hold only a VirtualPrinter pointer plain functions for the job, page and
// device calls. The token received here goes back through VPCloseJob, and the page calls belong
// between the two. The last few functions stand apart: they take port or printer names and no
// printer object.
VPCORE_CAPI LONG VPOpenJob(VirtualPrinter* vp, DeviceContext* dc, void** token);
VPCORE_CAPI LONG VPCloseJob(VirtualPrinter* vp, DeviceContext* dc, void* token);
// Takes no token, unlike VPCloseJob, so a caller can abort without having kept the one from
// VPOpenJob.
VPCORE_CAPI LONG VPAbortJob(VirtualPrinter* vp, DeviceContext* dc, CANCEL_STATE cancelState, DRIVER_MODE driverMode);
VPCORE_CAPI LONG VPStartPage(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page, USHORT pageNumber,
                             int flag, USHORT pageWord, USHORT xResolution, USHORT yResolution);
VPCORE_CAPI LONG VPTopOfPage(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page);
// Each band is followed by its own resolution pair, x before y, so colour and black may differ.
VPCORE_CAPI LONG VPSetGraphicsMode(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page,
                                   BITMAP_OBJ* colourBand, USHORT colourX, USHORT colourY, BITMAP_OBJ* blackBand,
                                   USHORT blackX, USHORT blackY);
VPCORE_CAPI LONG VPReceiveBitmaps(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page, short colourX0,
                                  short colourRow, BITMAP_OBJ* colourBand, USHORT colourXRes, USHORT colourYRes,
                                  short blackX0, short blackRow, BITMAP_OBJ* blackBand, USHORT blackXRes,
                                  USHORT blackYRes, short* out1, short* out2);
VPCORE_CAPI LONG VPReceiveBlankBand(VirtualPrinter* vp, DeviceContext* dc, long height);
// The four plane pointers share one type and must keep the order black, cyan, magenta, yellow.
VPCORE_CAPI LONG VPReceiveRaster(VirtualPrinter* vp, DeviceContext* dc, ULONG y, ULONG ignored, BYTE* black,
                                 BYTE* cyan, BYTE* magenta, BYTE* yellow, ULONG blackBits, ULONG rows,
                                 ULONG colourBits, ULONG blackRows);
VPCORE_CAPI LONG VPReceiveText(VirtualPrinter* vp, DeviceContext* dc, TEXTLISTELM* element, int value);
VPCORE_CAPI LONG VPReceiveRaw(VirtualPrinter* vp, DeviceContext* dc, BYTE* data, ULONG length);
VPCORE_CAPI LONG VPEndPage(VirtualPrinter* vp, DeviceContext* dc, long* out1, ULONG* out2);
VPCORE_CAPI LONG VPPageScanComplete(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page);
VPCORE_CAPI LONG VPPrintSavedPage(VirtualPrinter* vp, DeviceContext* dc, USHORT page);
VPCORE_CAPI LONG VPDeleteSavedPage(VirtualPrinter* vp, DeviceContext* dc, USHORT page);
VPCORE_CAPI LONG VPPickAndKick(VirtualPrinter* vp, DeviceContext* dc);
VPCORE_CAPI LONG VPSetEncapsulatorOptions(VirtualPrinter* vp, ULONG options);
VPCORE_CAPI LONG VPUseIO(VirtualPrinter* vp);
VPCORE_CAPI LONG VPFreeIO(VirtualPrinter* vp);
// No buffer size is passed, so the caller must provide room for the whole version text.
VPCORE_CAPI LONG VPFwVersion(VirtualPrinter* vp, char* out);
VPCORE_CAPI LONG VPBufferSize(VirtualPrinter* vp, ULONG* out);
VPCORE_CAPI LONG VPSendData(VirtualPrinter* vp, void* data, ULONG length);
VPCORE_CAPI LONG VPEchoData(VirtualPrinter* vp, void* data, ULONG length);
VPCORE_CAPI LONG VPDCDeInitialize(VirtualPrinter* vp, DeviceContext* dc);
VPCORE_CAPI LONG VPReferenceInitialize(VirtualPrinter* vp);
VPCORE_CAPI LONG VPReferenceDeInitialize(VirtualPrinter* vp);
// Needs no printer object, whereas the member of the same name is called on one.
VPCORE_CAPI LONG VPDevInstall(WCHAR* a, WCHAR* b, WCHAR* c);
// The name goes in first and the port comes out second, again without a buffer size.
VPCORE_CAPI LONG VPGetPortGivenPrinter(WCHAR* printer, WCHAR* port);
// Returns nothing and takes a writable string, so a corrected name can only appear in the caller's
// own buffer; do not pass a literal.
VPCORE_CAPI void VPFixOutputPort(WCHAR* port);
