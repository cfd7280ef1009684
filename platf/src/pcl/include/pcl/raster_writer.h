// The raster half of the encapsulator: configuration, row buffers, blank
// runs as vertical moves, black-only areas, compression and row transfer.
// Writes through a CommandSink; row buffers come from a memory pool, carved
// from two blocks per configuration, so no row allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pcl/blank_row_cache.h"
#include "pcl/command_sink.h"
#include "pcl/commands.h"
#include "pcl/raster_layout.h"
#include "pcl/results.h"

class CSMemBlock;
class CSMemCollection;

namespace pcl {

inline constexpr unsigned kMaxPlanes = 18;
inline constexpr uint16_t kNoArea = 0xFFFF;

// Row flags of BeginRasterRow.
inline constexpr uint32_t kRowInvert = 0x01;
inline constexpr uint32_t kRowMirror = 0x04;

// The page's values the raster commands depend on.
struct RasterPage {
  uint32_t colourSelection = 0;  // print mode: entries 60 to 63
  uint32_t blackHandling = 0;    // print mode: 4 and 5 switch black-only areas off
  uint32_t doubling = 0;         // print mode: bit 0 doubles colour x at a black-area switch
  uint16_t rotation = 0;         // 0, 1 (270 degrees) or 3 (90 degrees)
  uint16_t unitOfMeasure = 300;
  uint16_t rowResolution = 300;
};

class RasterWriter {
 public:
  // table: the 3168-byte escape table; words: the model's option words 0 to 5.
  RasterWriter(CommandSink& sink, const uint8_t* table, const uint32_t* words, CSMemCollection& pool);
  ~RasterWriter();
  RasterWriter(const RasterWriter&) = delete;
  RasterWriter& operator=(const RasterWriter&) = delete;

  void SetOptionWords(const uint32_t* words);
  // The two blank-row caches of a job.
  int32_t AllocateCaches();
  int32_t FreeCaches();

  // Page start (set-up and top of page): current row 0, the first black-only
  // area from the source (none without one).
  void StartPage(const RasterPage& page, BlackAreaSource* areas);
  RasterPage& page() { return page_; }

  int32_t SetGraphicsMode(const RasterFormat& format);
  // lastPlane: -1 (or 0xFFFF) for a blank row; may be rewritten.
  int32_t BeginRasterRow(int planes, int rowBlackPlanes, int* lastPlane, uint32_t rowFlags);
  int32_t SendPlaneRow(uint8_t* data, uint32_t bytes, uint32_t nonBlank, int plane);
  int32_t SkipVertical(int first, int32_t amount);
  // Closes an open row group ("0Y") and sends the raster end (entry 68).
  int32_t EndRaster();
  // Page end after EndRaster: graphics mode off, buffers released.
  int32_t EndPage();
  int32_t ReleaseBuffers();

  bool graphicsMode() const { return graphicsMode_; }
  bool groupOpen() const { return groupOpen_; }
  uint16_t currentRow() const { return currentRow_; }
  uint32_t method() const { return method_; }
  bool inBlackArea() const { return inBlackArea_; }

 private:
  struct PlaneBuffers {
    uint8_t* seed = nullptr;
    uint8_t* out = nullptr;
    uint8_t* scratch = nullptr;
    uint16_t rowBytes = 0;
    bool bytePixels = false;
  };
  struct BufferBlock {
    CSMemBlock* block = nullptr;
    uint8_t* base = nullptr;
  };

  int32_t Write(const uint8_t* bytes, size_t length);
  int32_t Write(const CommandBuffer& command) { return Write(command.data(), command.size()); }
  int32_t Escape(unsigned entry);
  int32_t Text(const char* text);
  int32_t CloseGroup();
  int32_t ChooseMethod(bool keepSeedCommand);
  int32_t AllocateSet(BufferBlock& set, uint16_t rowBytes, unsigned planes, unsigned firstPlane, bool bytePixels);
  int32_t SendPending();
  int32_t SwitchBlackArea(bool leaving);
  void ResetSeeds();
  int32_t Transfer(const uint8_t* bytes, uint16_t n, int plane);
  bool BlackAreasOn() const;

  CommandSink& sink_;
  const uint8_t* table_;
  uint32_t words_[6] = {};
  CSMemCollection& pool_;
  RasterPage page_;
  BlackAreaSource* areas_ = nullptr;

  RasterFormat format_;
  RasterLayout layout_;
  bool graphicsMode_ = false;
  bool groupOpen_ = false;
  bool blankRun_ = false;
  uint16_t pending_ = 0;
  uint32_t method_ = 0;
  BufferBlock black_;
  BufferBlock colour_;
  PlaneBuffers planes_[kMaxPlanes];
  uint32_t seedBlank_[kMaxPlanes] = {};
  int lastPlane_ = 0;
  int rowBlackPlanes_ = 0;
  uint32_t rowFlags_ = 0;
  uint16_t currentRow_ = 0;
  uint16_t areaStart_ = kNoArea;
  uint16_t areaEnd_ = kNoArea;
  bool inBlackArea_ = false;
  BlankRowCache caches_[2];
};

// Mirrors a plane row in place: bit by bit, or byte by byte for planes of
// one byte per pixel.
void MirrorRow(uint8_t* row, uint16_t bytes, bool bytePixels);

}  // namespace pcl
