/*
 * Writes the bands and rasters of chosen pipeline stages to numbered .ipp files, as the settings
 * ask. StartPage makes one writer per enabled stage and source, the Capture methods add to them
 * while the page runs, and EndPage finishes and drops them. A writer that could not be made stays
 * null and is skipped, so a capture failure does not reach the caller.
 */
#include "image_capture.h"

#include <new>
#include <string>

#include "vp_settings.h"

namespace {

template <class Writer, class... Args>
std::unique_ptr<Writer> MakeWriter(Args&&... args) {
  // Yields null both when memory runs out and when Init refuses.
  std::unique_ptr<Writer> w(new (std::nothrow) Writer);
  if (w && !w->Init(std::forward<Args>(args)...)) w.reset();
  return w;
}

void Add(const std::unique_ptr<BandCapture>& w, BITMAP_OBJ* band, bool invert) {
  if (w && band) w->AddBand(band, invert);
}

void AddRows(std::unique_ptr<RowCapture>& w, const QZRaster* raster) {
  if (!w || !raster) return;
  // A writer learns its geometry from the first raster it can take.
  if (w->state() == 0 && !w->Init(raster)) return;
  w->AddRows(raster);
}

}  // namespace

ImageCapture::ImageCapture() {
  on_ = vpsettings::RetrieveWord(u"ImageProfile");
  // Without a path no stage bit is set, even if on_ is nonzero.
  if (!vpsettings::RetrieveString(u"IPP_Path", path_, sizeof path_ / sizeof path_[0])) return;
  if (vpsettings::RetrieveWord(u"IPP_FrontEnd")) stages_ |= kCaptureFrontEnd;
  if (vpsettings::RetrieveWord(u"IPP_PreHalftone")) stages_ |= kCapturePreHalftone;
  if (vpsettings::RetrieveWord(u"IPP_PostHalftone")) stages_ |= kCapturePostHalftone;
  if (vpsettings::RetrieveWord(u"IPP_PreEncapsulate")) stages_ |= kCapturePreEncapsulate;
}

std::u16string ImageCapture::FileName(const char16_t* prefix) const {
  std::u16string digits;
  uint16_t n = page_;
  // The loop body runs before the test so that page 0 still gives a digit. For page 12 it puts 2
  // down first, then 1 in front of it.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
    n /= 10;
  } while (n);
  // No separator is added, so the path setting has to end with one.
  return std::u16string(path_) + prefix + digits + u".ipp";
}

void ImageCapture::StartPage(BITMAP_OBJ* blackBand, BITMAP_OBJ* blackBitmap, BITMAP_OBJ* colourBand,
                             const uint32_t* palette) {
  if (!on_) return;
  ++page_;
  // Writers left from a page that was not ended are dropped here without being finished.
  feRgb_.reset();
  feK_.reset();
  htRgb_.reset();
  htK_.reset();
  htK2_.reset();
  pstHt_.reset();
  preDe_.reset();
  if (Active(kCaptureFrontEnd)) {
    if (blackBand) feK_ = MakeWriter<BandCapture>(blackBand, nullptr);
    if (colourBand) feRgb_ = MakeWriter<BandCapture>(colourBand, palette);
  }
  if (Active(kCapturePreHalftone)) {
    if (colourBand) htRgb_ = MakeWriter<BandCapture>(colourBand, palette);
    if (blackBand) htK_ = MakeWriter<BandCapture>(blackBand, nullptr);
    if (blackBitmap) htK2_ = MakeWriter<BandCapture>(blackBitmap, nullptr);
  }
  // Row writers start without Init; AddRows does that with the first raster.
  if (Active(kCapturePostHalftone)) pstHt_.reset(new (std::nothrow) RowCapture);
  if (Active(kCapturePreEncapsulate)) preDe_.reset(new (std::nothrow) RowCapture);
}

void ImageCapture::CaptureFrontEnd(BITMAP_OBJ* blackBand, BITMAP_OBJ* colourBand) {
  if (!Active(kCaptureFrontEnd)) return;
  Add(feRgb_, colourBand, false);
  // The black band has 0 as ink and is inverted, while the black bitmap already has 1 as ink and
  // is added as it is.
  Add(feK_, blackBand, true);
}

void ImageCapture::CapturePreHalftone(BITMAP_OBJ* blackBand, BITMAP_OBJ* blackBitmap, BITMAP_OBJ* colourBand) {
  if (!Active(kCapturePreHalftone)) return;
  Add(htRgb_, colourBand, false);
  Add(htK_, blackBand, true);
  Add(htK2_, blackBitmap, false);
}

void ImageCapture::CapturePostHalftone(const QZRaster* raster) {
  if (Active(kCapturePostHalftone)) AddRows(pstHt_, raster);
}

void ImageCapture::CapturePreEncapsulate(const QZRaster* raster) {
  if (Active(kCapturePreEncapsulate)) AddRows(preDe_, raster);
}

void ImageCapture::EndPage() {
  if (!on_) return;
  // Dropping each writer after Finish means a repeated EndPage writes nothing more.
  const auto finish = [&](auto& writer, const char16_t* prefix) {
    if (writer) writer->Finish(FileName(prefix));
    writer.reset();
  };
  finish(feRgb_, u"FErgb");
  finish(feK_, u"FE_k_");
  finish(htRgb_, u"HTrgb");
  finish(htK_, u"HT_k_");
  finish(htK2_, u"HTk2_");
  finish(pstHt_, u"PstHT");
  finish(preDe_, u"PreDE");
}
