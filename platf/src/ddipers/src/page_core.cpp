// The core's page calls behind the page's seam.
#include <device_context.h>
#include <document.h>
#include <vp_flat.h>
#include <vp_registry.h>
#include <vpcaps.h>

#include "ddi_context.h"
#include "ddi_page.h"

namespace ddi {
namespace {

// Serves whenever no other core is installed; its calls pass their arguments on to the flat
// printer and document functions.
PageCore g_defaultCore;
PageCore* g_core = &g_defaultCore;

}  // namespace

LONG PageCore::StartPage(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page, USHORT pageNumber,
                         int firstRender, USHORT lowYResolution, USHORT deviceX, USHORT deviceY) {
  return VPStartPage(vp, dc, page, pageNumber, firstRender, lowYResolution, deviceX, deviceY);
}

LONG PageCore::TopOfPage(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page) {
  return VPTopOfPage(vp, dc, page);
}

LONG PageCore::SetGraphicsMode(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page, BITMAP_OBJ* colour,
                               USHORT colourX, USHORT colourY, BITMAP_OBJ* black, USHORT blackX, USHORT blackY) {
  return VPSetGraphicsMode(vp, dc, page, colour, colourX, colourY, black, blackX, blackY);
}

LONG PageCore::ReceiveBitmaps(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page, short colourX0,
                              short colourLine, BITMAP_OBJ* colour, USHORT colourXRes, USHORT colourYRes,
                              short blackX0, short blackLine, BITMAP_OBJ* black, USHORT blackXRes,
                              USHORT blackYRes, short* outA, short* outB) {
  return VPReceiveBitmaps(vp, dc, page, colourX0, colourLine, colour, colourXRes, colourYRes, blackX0, blackLine,
                          black, blackXRes, blackYRes, outA, outB);
}

LONG PageCore::ReceiveBlankBand(VirtualPrinter* vp, DeviceContext* dc, long amount) {
  return VPReceiveBlankBand(vp, dc, amount);
}

LONG PageCore::EndPage(VirtualPrinter* vp, DeviceContext* dc, long* savedPage, ULONG* savedPageInfo) {
  return VPEndPage(vp, dc, savedPage, savedPageInfo);
}

LONG PageCore::PrintSavedPage(VirtualPrinter* vp, DeviceContext* dc, USHORT pageNumber) {
  return VPPrintSavedPage(vp, dc, pageNumber);
}

LONG PageCore::DeleteSavedPage(VirtualPrinter* vp, DeviceContext* dc, USHORT pageNumber) {
  return VPDeleteSavedPage(vp, dc, pageNumber);
}

// Gets no printer from the caller, so it looks one up by the context's port and the model name.
// When none is found there is nobody to tell, and the result is 0, not an error.
LONG PageCore::PageScanComplete(DeviceContext* dc, const WCHAR* modelName, PUBLICPAGEDATA* page) {
  VirtualPrinter* vp = nullptr;
  // Zero-filled and copied up to 31 characters, so a longer name is cut but still terminated; a
  // null name gives an empty one.
  WCHAR model[32] = {};
  for (int i = 0; i < 31 && modelName && modelName[i]; ++i) model[i] = modelName[i];
  if (VPFindPointer(dc->portName, model, &vp) < 0 || !vp) return 0;
  return VPPageScanComplete(vp, dc, page);
}

LONG PageCore::SetCopyCount(Document* doc, USHORT copies) { return DocSetCopyCount(doc, copies); }

LONG PageCore::GetCapabilities(DeviceContext* dc, unsigned query, const void* in, void* out) {
  // Asks the context's capabilities record, so no virtual printer is needed.
  return VPGetCapabilities(dc->capabilities, query, in, out);
}

LONG PageCore::RegisterPage(Document* doc, DeviceContext* dc, Page* page) { return DocRegisterPage(doc, dc, page); }

// Null puts the default core back. Only the pointer is kept, so the caller's core must live until
// another is installed.
void DdiInstallPageCore(PageCore* core) { g_core = core ? core : &g_defaultCore; }
// Gives the installed core without regard to a job's own one; PageCoreOf is the call that honours
// it.
PageCore& DdiPageCore() { return *g_core; }

// A core set on the job goes before the installed one, so one job can use its own while others are
// unaffected. A null context or a context without a job gets the installed core.
PageCore& PageCoreOf(DeviceContext* dc) {
  JOBBLOCK* jb = dc ? JobOf(dc) : nullptr;
  return jb && jb->pageCore ? *jb->pageCore : *g_core;
}

}  // namespace ddi
