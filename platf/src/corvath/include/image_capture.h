// The renderer's raster-stage capture: when switched on in section "Common"
// of the settings store, the raster of every page is saved at up to four
// points of the pipeline, one capture file per stage component and page,
// named "IPP_Path" + prefix + page number + ".ipp" inside the capture folder
// (capture_folder.h). Capturing never affects the renderer: a writer that
// cannot be made or extended simply captures less.
//
// The renderer calls, per page: StartPage once the page's graphics mode is
// set; CaptureFrontEnd for every band as received; CapturePreHalftone once
// the band's black is separated; CapturePostHalftone for every row group the
// halftoning engine returns; CapturePreEncapsulate for every row group just
// before it goes to the encapsulator; EndPage at the end of the page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capture_writers.h"
#include "vpcore_api.h"

enum CaptureStage : uint16_t {
  kCaptureFrontEnd = 1,
  kCapturePreHalftone = 2,
  kCapturePostHalftone = 4,
  kCapturePreEncapsulate = 8,
};

class VPCORE_API ImageCapture {
 public:
  // Reads the settings; later changes count from the next renderer.
  ImageCapture();

  // Any bitmap or the palette may be null (the page has no such band).
  void StartPage(BITMAP_OBJ* blackBand, BITMAP_OBJ* blackBitmap, BITMAP_OBJ* colourBand, const uint32_t* palette);
  void CaptureFrontEnd(BITMAP_OBJ* blackBand, BITMAP_OBJ* colourBand);
  void CapturePreHalftone(BITMAP_OBJ* blackBand, BITMAP_OBJ* blackBitmap, BITMAP_OBJ* colourBand);
  void CapturePostHalftone(const QZRaster* raster);
  void CapturePreEncapsulate(const QZRaster* raster);
  // Writes and drops every writer of the page.
  void EndPage();

  bool on() const { return on_ != 0; }
  uint16_t stages() const { return stages_; }
  uint16_t page() const { return page_; }
  // "IPP_Path" + prefix + page + ".ipp".
  std::u16string FileName(const char16_t* prefix) const;

 private:
  bool Active(uint16_t stage) const { return on_ && (stages_ & stage); }

  uint16_t on_ = 0;
  char16_t path_[128] = {};
  uint16_t stages_ = 0;
  uint16_t page_ = 0;
  std::unique_ptr<BandCapture> feRgb_, feK_, htRgb_, htK_, htK2_;
  std::unique_ptr<RowCapture> pstHt_, preDe_;
};
