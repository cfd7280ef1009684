// The flat wrappers over the virtual printer's members.
#include "vp_flat.h"

// These functions take the printer as an explicit first argument and hand back the member's
// result. `vp` is used without a null check, so it must come from a successful VPCreate,
// VPGetPointer or VPFindPointer and must not have been destroyed since.
LONG VPOpenJob(VirtualPrinter* vp, DeviceContext* dc, void** token) { return vp->OpenJob(dc, token); }
LONG VPCloseJob(VirtualPrinter* vp, DeviceContext* dc, void* token) { return vp->CloseJob(dc, token); }
// `cancelState` is passed on but does not affect the outcome; AbortJob looks only at the driver
// mode and at whether a job is open.
LONG VPAbortJob(VirtualPrinter* vp, DeviceContext* dc, CANCEL_STATE cancelState, DRIVER_MODE driverMode) {
  return vp->AbortJob(dc, cancelState, driverMode);
}
// Call it between VPOpenJob and the end of the job, because the member relies on the renderer that
// OpenJob created. The same holds for the other page, band, raster and text calls below.
LONG VPStartPage(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page, USHORT pageNumber, int flag,
                 USHORT pageWord, USHORT xResolution, USHORT yResolution) {
  return vp->StartPage(dc, page, pageNumber, flag, pageWord, xResolution, yResolution);
}
LONG VPTopOfPage(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page) { return vp->TopOfPage(dc, page); }
LONG VPSetGraphicsMode(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page, BITMAP_OBJ* colourBand,
                       USHORT colourX, USHORT colourY, BITMAP_OBJ* blackBand, USHORT blackX, USHORT blackY) {
  return vp->SetGraphicsMode(dc, page, colourBand, colourX, colourY, blackBand, blackX, blackY);
}
LONG VPReceiveBitmaps(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page, short colourX0, short colourRow,
                      BITMAP_OBJ* colourBand, USHORT colourXRes, USHORT colourYRes, short blackX0, short blackRow,
                      BITMAP_OBJ* blackBand, USHORT blackXRes, USHORT blackYRes, short* out1, short* out2) {
  return vp->ReceiveBitmaps(dc, page, colourX0, colourRow, colourBand, colourXRes, colourYRes, blackX0, blackRow,
                            blackBand, blackXRes, blackYRes, out1, out2);
}
LONG VPReceiveBlankBand(VirtualPrinter* vp, DeviceContext* dc, long height) {
  return vp->ReceiveBlankBand(dc, height);
}
// `ignored` keeps its place in the argument list, but the member has no name for it and never
// reads it.
LONG VPReceiveRaster(VirtualPrinter* vp, DeviceContext* dc, ULONG y, ULONG ignored, BYTE* black, BYTE* cyan,
                     BYTE* magenta, BYTE* yellow, ULONG blackBits, ULONG rows, ULONG colourBits, ULONG blackRows) {
  return vp->ReceiveRaster(dc, y, ignored, black, cyan, magenta, yellow, blackBits, rows, colourBits, blackRows);
}
LONG VPReceiveText(VirtualPrinter* vp, DeviceContext* dc, TEXTLISTELM* element, int value) {
  return vp->ReceiveText(dc, element, value);
}
LONG VPReceiveRaw(VirtualPrinter* vp, DeviceContext* dc, BYTE* data, ULONG length) {
  return vp->ReceiveRaw(dc, data, length);
}
LONG VPEndPage(VirtualPrinter* vp, DeviceContext* dc, long* out1, ULONG* out2) { return vp->EndPage(dc, out1, out2); }
LONG VPPageScanComplete(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page) {
  return vp->PageScanComplete(dc, page);
}
// Succeeds without printing anything, as the member is empty; the same goes for VPDeleteSavedPage.
LONG VPPrintSavedPage(VirtualPrinter* vp, DeviceContext* dc, USHORT page) { return vp->PrintSavedPage(dc, page); }
LONG VPDeleteSavedPage(VirtualPrinter* vp, DeviceContext* dc, USHORT page) { return vp->DeleteSavedPage(dc, page); }
// Returns 0 whatever the encapsulator did, so the result cannot be used to detect a failure.
// VPFreeIO and VPBufferSize behave the same way.
LONG VPPickAndKick(VirtualPrinter* vp, DeviceContext* dc) { return vp->PickAndKick(dc); }
LONG VPSetEncapsulatorOptions(VirtualPrinter* vp, ULONG options) { return vp->SetEncapsulatorOptions(options); }
LONG VPUseIO(VirtualPrinter* vp) { return vp->UseIO(); }
LONG VPFreeIO(VirtualPrinter* vp) { return vp->FreeIO(); }
LONG VPFwVersion(VirtualPrinter* vp, char* out) { return vp->GetFwVersion(out); }
LONG VPBufferSize(VirtualPrinter* vp, ULONG* out) { return vp->GetBufferSize(out); }
LONG VPSendData(VirtualPrinter* vp, void* data, ULONG length) { return vp->SendData(data, length); }
LONG VPEchoData(VirtualPrinter* vp, void* data, ULONG length) { return vp->EchoData(data, length); }
// Does not give back a binding taken by VPGetPointer; only VPDestroy does that.
LONG VPDCDeInitialize(VirtualPrinter* vp, DeviceContext* dc) { return vp->DCDeInitialize(dc); }
// The member returns nothing, so success is reported here. The call does not extend the printer's
// life.
LONG VPReferenceInitialize(VirtualPrinter* vp) {
  vp->IncrementReferenceCount();
  return 0;
}
LONG VPReferenceDeInitialize(VirtualPrinter* vp) {
  vp->DecrementReferenceCount();
  return 0;
}
// This function and the two below need no printer. They leave their strings untouched, so a caller
// of VPGetPortGivenPrinter gets 0 but no port name.
LONG VPDevInstall(WCHAR*, WCHAR*, WCHAR*) { return 0; }
LONG VPGetPortGivenPrinter(WCHAR*, WCHAR*) { return 0; }
void VPFixOutputPort(WCHAR*) {}
