// What the virtual printer asks of the job's page renderer. The renderer
// comes from a factory: the engine renderer by default, a fake in tests;
// without one, OpenJob fails as if it could not be allocated.
#pragma once

#include <nt/base.h>

#include "vpcore_api.h"

class CSMemCollection;
class VPCapabilities;
class VPDataEncapsulator;
class BITMAP_OBJ;
struct DeviceContext;
struct PAPERFORMAT;
struct PUBLICPAGEDATA;
struct TEXTLISTELM;

class VPJobRenderer {
 public:
  virtual ~VPJobRenderer() = default;
  virtual LONG StartPage(VPDataEncapsulator* encapsulator, CSMemCollection* bitmapPool, PUBLICPAGEDATA* page,
                         void* blackBand, void* colourBand, PAPERFORMAT* format, ULONG printerCode,
                         DeviceContext* dc, USHORT pageNumber, int flag, USHORT pageWord, USHORT xResolution,
                         USHORT yResolution) = 0;
  virtual LONG TopOfPage(PUBLICPAGEDATA* page) = 0;
  virtual LONG SetGraphicsMode(PUBLICPAGEDATA* page, BITMAP_OBJ* colourBand, USHORT colourX, USHORT colourY,
                               BITMAP_OBJ* blackBand, USHORT blackX, USHORT blackY) = 0;
  virtual LONG ReceiveBitmaps(PUBLICPAGEDATA* page, ULONG bitmapFlags, short colourX0, short colourRow,
                              BITMAP_OBJ* colourBand, USHORT colourXRes, USHORT colourYRes, short blackX0,
                              short blackRow, BITMAP_OBJ* blackBand, USHORT blackXRes, USHORT blackYRes,
                              short* out1, short* out2) = 0;
  virtual LONG ReceiveBlankBand(long height) = 0;
  virtual LONG ReceiveRaster(PUBLICPAGEDATA* page, BYTE* black, BYTE* cyan, BYTE* magenta, BYTE* yellow,
                             ULONG blackBits, ULONG rows, ULONG colourBits, ULONG blackRows) = 0;
  virtual LONG ReceiveText(TEXTLISTELM* element, int value) = 0;
  virtual LONG EndPage(long* out1, ULONG* out2) = 0;
};

// Creates the renderer of a job opened on dc; 0 with *out set, or a code.
using VPRendererFactory = LONG (*)(VPCapabilities* capabilities, DeviceContext* dc, VPJobRenderer** out);
// The factory installed at start: the page renderer over the halftoning
// engine of this machine (-1400 when no engine can be bound).
VPCORE_CAPI LONG VPMakeEngineRenderer(VPCapabilities* capabilities, DeviceContext* dc, VPJobRenderer** out);
// Returns the factory installed before.
VPCORE_CAPI VPRendererFactory VPSetRendererFactory(VPRendererFactory factory);
