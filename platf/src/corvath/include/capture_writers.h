// The writers of the raster-stage capture: a band writer stores the bands of
// one bitmap of a page, a row writer the output rows of the renderer. Each
// holds one capture image in a temporary backing file until Finish writes it
// as a capture file (see capture_folder.h) trimmed to what was captured.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ippimage.h"
#include "qzraster.h"
#include "vpcore_api.h"

class BITMAP_OBJ;

// A page longer than this is cut: the capacity of a writer's image.
inline constexpr uint32_t kCaptureInches = 14;

class VPCORE_API BandCapture {
 public:
  // Takes the image geometry from the bitmap; palette: 256 entries or null.
  bool Init(BITMAP_OBJ* bitmap, const uint32_t* palette);
  // Appends the band's rows; refused when not ready, when the band would not
  // fit into the capacity, or for a band of another plane count. invert
  // counts for black images only.
  bool AddBand(BITMAP_OBJ* bitmap, bool invert);
  // Writes the rows captured and ends the writer; nothing when there are none.
  bool Finish(std::u16string_view name);

  int state() const { return state_; }
  uint32_t rowsCaptured() const { return rows_; }
  IppImage* image() const { return image_.image(); }

 private:
  int state_ = 0;  // 2 ready
  CaptureImage image_;
  uint32_t rows_ = 0;
};

class VPCORE_API RowCapture {
 public:
  // Takes the image geometry and the plane order from the raster.
  bool Init(const QZRaster* raster);
  // Appends one row group; refused when not ready or full.
  bool AddRows(const QZRaster* raster);
  bool Finish(std::u16string_view name);

  // Reading side, for tools that replay a capture file.
  bool OpenForReading(const char* fileName);
  // A raster over the file's planes with one row buffer per row slot of a
  // row group; null when not open for reading. Valid until the next call.
  const QZRaster* ReadDescriptor();
  // Copies the next row group into the descriptor's rows; false at the end.
  bool ReadRow();

  int state() const { return state_; }
  uint32_t rowsCaptured() const { return rows_; }
  IppImage* image() const { return image_.image(); }

 private:
  struct PlaneMap {
    uint32_t plane;               // the raster's plane
    std::vector<uint16_t> slots;  // per sample row and bit row
  };

  int state_ = 0;  // 1 open for reading, 2 ready for writing
  CaptureImage image_;
  uint32_t rows_ = 0;
  std::vector<PlaneMap> map_;  // in image plane order
  // The read descriptor's storage.
  QZRaster read_{};
  std::vector<PlaneDescriptor> readPlanes_;
  std::vector<RasterRow> readRows_;
  std::vector<std::vector<uint8_t>> readBytes_;
};
