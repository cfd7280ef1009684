// The job renderer a virtual printer gets by default: the page renderer
// over the halftoning engine chosen for this machine.
#include <new>

#include "halftone_engine.h"
#include "vp_job_renderer.h"
#include "vp_renderer.h"

namespace {

// Adapts the virtual printer's job interface to VPRenderer: each call is passed on with the
// arguments the renderer takes, and those it has no use for are dropped here.
class EngineJobRenderer final : public VPJobRenderer {
 public:
  // A constructor cannot return a status, so the outcome is left in `err`, which the creator must
  // check before using the object.
  explicit EngineJobRenderer(long& err) : renderer_(std::make_unique<HalftoneEngine>(), err) {}

  LONG StartPage(VPDataEncapsulator* encapsulator, CSMemCollection* bitmapPool, PUBLICPAGEDATA* page,
                 void* blackBand, void* colourBand, PAPERFORMAT* format, ULONG printerCode, DeviceContext* dc,
                 USHORT pageNumber, int flag, USHORT pageWord, USHORT xResolution, USHORT yResolution) override {
    // The renderer takes these five values as one array, so their order matters; `flag` is cut to
    // 16 bits.
    const USHORT words[5] = {pageNumber, static_cast<USHORT>(flag), pageWord, xResolution, yResolution};
    // The bands arrive as untyped pointers and are cast unchecked, so callers must pass
    // BITMAP_OBJ.
    return renderer_.StartPage(encapsulator, bitmapPool, page, static_cast<BITMAP_OBJ*>(blackBand),
                               static_cast<BITMAP_OBJ*>(colourBand), format, printerCode, dc, words);
  }
  LONG TopOfPage(PUBLICPAGEDATA*) override { return renderer_.TopOfPage(); }
  LONG SetGraphicsMode(PUBLICPAGEDATA* page, BITMAP_OBJ* colourBand, USHORT colourX, USHORT colourY,
                       BITMAP_OBJ* blackBand, USHORT blackX, USHORT blackY) override {
    return renderer_.SetGraphicsMode(page, colourBand, colourX, colourY, blackBand, blackX, blackY);
  }
  // The unnamed short parameters are not passed on.
  LONG ReceiveBitmaps(PUBLICPAGEDATA* page, ULONG bitmapFlags, short, short colourRow, BITMAP_OBJ* colourBand,
                      USHORT colourXRes, USHORT colourYRes, short, short blackRow, BITMAP_OBJ* blackBand,
                      USHORT blackXRes, USHORT blackYRes, short* out1, short* out2) override {
    return renderer_.ReceiveBitmaps(page, bitmapFlags, colourRow, colourBand, colourXRes, colourYRes, blackRow,
                                    blackBand, blackXRes, blackYRes, out1, out2);
  }
  LONG ReceiveBlankBand(long height) override { return renderer_.ReceiveBlankBand(height); }
  LONG ReceiveRaster(PUBLICPAGEDATA* page, BYTE* black, BYTE* cyan, BYTE* magenta, BYTE* yellow, ULONG blackBits,
                     ULONG rows, ULONG colourBits, ULONG blackRows) override {
    return renderer_.ReceiveRaster(page, black, cyan, magenta, yellow, blackBits, rows, colourBits, blackRows);
  }
  LONG ReceiveText(TEXTLISTELM* element, int) override { return renderer_.ReceiveText(element); }
  LONG EndPage(long* out1, ULONG* out2) override {
    // No page is kept for later printing.
    if (out1) *out1 = 0;
    // Either output pointer may be null.
    if (out2) *out2 = 0;
    return renderer_.EndPage();
  }

 private:
  VPRenderer renderer_;
};

}  // namespace

// Returns 0 with a renderer the caller then owns, or a negative code: -4 without an output
// pointer, -3 without memory, else the renderer's own error. `*out` is written only on success.
LONG VPMakeEngineRenderer(VPCapabilities*, DeviceContext*, VPJobRenderer** out) {
  if (!out) return -4;
  long err = 0;
  auto* renderer = new (std::nothrow) EngineJobRenderer(err);
  if (!renderer) return -3;
  // Only negative values are errors; a positive one still yields a renderer.
  if (err < 0) {
    delete renderer;
    return err;
  }
  *out = renderer;
  return 0;
}
