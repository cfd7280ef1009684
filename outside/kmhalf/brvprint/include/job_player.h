// The kernel-mode half of one job: turns the description's pages into
// drawing packets on a piece sink. Every page is played as the driver's band
// control expects it: the StartPage packet, a NEXTBAND that opens the
// prescan pass, the page's drawing calls, a NEXTBAND that opens the
// recording pass, the same calls again, and the NEXTBAND that ends the page.
// In the recording pass images go in bands of rows, each band read from the
// file when it is sent, so no whole-page copy is ever held; in the prescan
// pass, which reads no pixel of a 24-bit image, a one-pixel stand-in covers
// the image's rectangle.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "description.h"
#include "geometry.h"
#include "kmhalf.h"

namespace brvprint {

struct PageProgress {
  int pass = 0;  // 1 prescan, 2 recording
  size_t item = 0;  // items done; reported after each item and each image band
  size_t items = 0;
  uint64_t bytesSent = 0;  // the job's packet bytes so far
};

class JobPlayer {
 public:
  // Rows of image sent per packet: as many as fit in this many bytes.
  static constexpr size_t kBandBytes = 256 * 1024;

  explicit JobPlayer(kmhalf::PieceSink& sink) : sink_(sink) {}

  // The StartDoc packet with the job's 1312-byte DEVMODE; reset when it
  // replaces the DEVMODE between pages.
  bool StartDoc(const kmhalf::Bytes& devmode, bool reset);
  // One page; false with Error() set when the driver refuses a page packet
  // or an image cannot be read.
  bool PlayPage(const Page& page, const PageGeometry& geometry,
                const std::function<void(const PageProgress&)>& progress = {});

  const std::string& Error() const { return error_; }
  // The failure was an image that could not be read.
  bool ImageFailed() const { return imageFailed_; }
  uint64_t BytesSent() const { return bytes_; }
  // Drawing packets the driver answered no to (the page goes on).
  uint64_t RefusedDrawings() const { return refused_; }

 private:
  // Counts the bytes and the answers of every piece.
  class Counter : public kmhalf::PieceSink {
   public:
    Counter(kmhalf::PieceSink& to, uint64_t& bytes) : to_(to), bytes_(bytes) {}
    uint32_t Write(const uint8_t* data, uint32_t size) override {
      bytes_ += size;
      return to_.Write(data, size);
    }

   private:
    kmhalf::PieceSink& to_;
    uint64_t& bytes_;
  };

  bool Control(const kmhalf::Packet& packet, const std::string& what);
  bool Drawing(const kmhalf::Packet& packet);
  bool Pass(const Page& page, const PageGeometry& g, int pass, const std::function<void(const PageProgress&)>& progress);

  bool DrawImage(const ImageItem& item, const SourcePos& where, const PageGeometry& g, bool prescan);
  void DrawText(const TextItem& item, const PageGeometry& g);
  void DrawRect(const RectItem& item, const PageGeometry& g);
  void DrawPolygon(const PolygonItem& item, const PageGeometry& g);
  void DrawLine(const LineItem& item, const PageGeometry& g);
  // Outline of a closed or open polyline with a pen; fill drawn with it when
  // the pen is cosmetic.
  void Stroke(std::vector<PointF> points, bool closed, const PenSpec& pen, const std::optional<FillSpec>& fill,
              bool winding, const PageGeometry& g);
  kmhalf::BrushRef Brush(const FillSpec& fill);

  kmhalf::PieceSink& sink_;
  uint64_t bytes_ = 0;
  uint64_t refused_ = 0;
  std::string error_;
  bool imageFailed_ = false;
  std::function<void()> tick_;  // progress within the current item
  // Realised hatched brushes of the job, by (hatch, colour): their index.
  std::map<std::pair<uint8_t, uint32_t>, uint32_t> brushes_;
};

// 0xRRGGBB as written to the packets' 0x00BBGGRR.
inline uint32_t PacketColor(uint32_t rgb) {
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

}  // namespace brvprint
