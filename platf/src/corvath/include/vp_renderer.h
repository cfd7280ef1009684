// The per-job renderer: turns the band bitmaps of a page into plane rows for
// the encapsulator. It lays out the page's planes from the print mode,
// separates and thins composite black, drives the raster filter and sends
// bands that need no halftoning through the direct paths.
#pragma once

#include <cstdint>
#include <memory>

#include <nt/base.h>

#include "image_capture.h"
#include "textlist.h"
#include "qzraster.h"
#include "render_config.h"
#include "vp_results.h"
#include "vpcore_api.h"

class BITMAP_OBJ;
class CSMemBlock;
class CSMemCollection;
class HalftonedPath;
class VPDataEncapsulator;
struct DeviceContext;
struct PAPERFORMAT;
struct PUBLICPAGEDATA;

// The halftoning engine's calls as the renderer makes them, with the
// renderer as context.
class RendererEngine {
 public:
  virtual ~RendererEngine() = default;
  virtual LONG StartJob(void* renderer) = 0;
  virtual LONG EndJob(void* renderer) = 0;
  virtual LONG StartPage(void* renderer) = 0;
  virtual LONG EndPage(void* renderer) = 0;
  virtual LONG SetConfiguration(const HalftoneConfig* config, void* renderer) = 0;
  virtual LONG HalfToneBand(int rows, void* renderer) = 0;
  virtual LONG SkipWhiteSpace(int rows, void* renderer) = 0;
};

// The raster-stage capture, switched on by the settings store.
using RasterCapture = ImageCapture;

class VPCORE_API VPRenderer {
 public:
  // Takes the engine over and starts its job; err = that result, or -1400
  // without an engine (the job then does not open).
  VPRenderer(std::unique_ptr<RendererEngine> engine, long& err);
  ~VPRenderer();
  VPRenderer(const VPRenderer&) = delete;
  VPRenderer& operator=(const VPRenderer&) = delete;

  // words: the five page words; the third is the page word, the fourth and
  // fifth the page x and y resolution.
  LONG StartPage(VPDataEncapsulator* encapsulator, CSMemCollection* pool, PUBLICPAGEDATA* page,
                 BITMAP_OBJ* blackBand, BITMAP_OBJ* colourBand, const PAPERFORMAT* format, ULONG printerCode,
                 DeviceContext* dc, const USHORT words[5]);
  LONG TopOfPage();
  LONG SetGraphicsMode(PUBLICPAGEDATA* page, BITMAP_OBJ* colourBand, USHORT colourXRes, USHORT colourYRes,
                       BITMAP_OBJ* blackBand, USHORT blackXRes, USHORT blackYRes);
  LONG ReceiveBitmaps(PUBLICPAGEDATA* page, ULONG bitmapFlags, SHORT colourRow, BITMAP_OBJ* colourBand,
                      USHORT colourXRes, USHORT colourYRes, SHORT blackRow, BITMAP_OBJ* blackBand, USHORT blackXRes,
                      USHORT blackYRes, SHORT* out1, SHORT* out2);
  // height in 1/2400 inch.
  LONG ReceiveBlankBand(long height);
  LONG ReceiveRaster(PUBLICPAGEDATA* page, BYTE* black, BYTE* cyan, BYTE* magenta, BYTE* yellow, ULONG blackBits,
                     ULONG rows, ULONG colourBits, ULONG blackRows);
  LONG EndPage();
  // The element moved by the text origin, its size set from the page's x
  // resolution, handed to the encapsulator's SendText.
  LONG ReceiveText(const TEXTLISTELM* element);

  SHORT TextXOrigin() const { return textX_; }
  SHORT TextYOrigin() const { return textY_; }
  bool HasFilter() const { return filter_ != nullptr; }
  BITMAP_OBJ* BlackBitmap() const { return blackBitmap_.get(); }

 private:
  LONG SetUpFilter();
  void DropFilter();
  LONG DirectBand();
  friend class HalftonedPath;
  LONG HalftonedBand();
  void KeepCarryRows();
  // Sends the row the filter still holds: at page end with the black band's
  // last rows, at a blank band with the carry rows in carry mode.
  LONG FlushFilter(bool pageEnd);

  CSMemCollection* pool_ = nullptr;
  BITMAP_OBJ* blackBand_ = nullptr;
  BITMAP_OBJ* colourBand_ = nullptr;
  std::unique_ptr<BITMAP_OBJ> blackBitmap_;
  PUBLICPAGEDATA* page_ = nullptr;
  std::unique_ptr<RendererEngine> engine_;
  std::unique_ptr<RasterCapture> capture_ = std::make_unique<RasterCapture>();
  VPDataEncapsulator* encapsulator_ = nullptr;
  DeviceContext* dc_ = nullptr;
  ULONG printerCode_ = 0;
  uint8_t* filter_ = nullptr;
  uint8_t* carryRows_ = nullptr;
  SHORT textX_ = 0, textY_ = 0;
  USHORT pageXRes_ = 0, pageYRes_ = 0, pageWord_ = 0;
  ULONG blackRowBytes_ = 0, colourOneBitRowBytes_ = 0;
  USHORT blackRowsPerColourRow_ = 1;
  int32_t carryMode_ = 0, mergeBeforeFilter_ = 0, greyWithColour_ = 0;
  int32_t filterHolds_ = 0;
  PlaneLayout layout_{};
  HalftoneConfig config_{};
  ULONG rowFlags_ = 2;
  std::unique_ptr<HalftonedPath> halftoned_;
};
