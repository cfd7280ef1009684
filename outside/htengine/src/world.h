// One engine world: the caller's callbacks, the configuration in force and
// the diffusion state of every plane, which lasts from page start to page end
// across bands and blank stretches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <htengine.h>

#include "crew.h"
#include "layout.h"

namespace htengine {

class World {
 public:
  int32_t SetCallbacks(const HalftoneCallbacks* callbacks);
  // Callbacks given to the world's toolkit context; used while the world has
  // none of its own.
  void SetToolkitCallbacks(const HalftoneCallbacks* callbacks);

  int32_t StartJob();
  int32_t EndJob();
  int32_t StartPage();
  int32_t EndPage();
  int32_t Configure(const HalftoneConfig* config, void* context);
  int32_t Band(int32_t rows, void* context);
  int32_t Skip(int32_t rows);
  int32_t SaveState(int32_t value);
  int32_t RestoreState(int32_t value);

  // Threads that may diffuse the planes side by side; 0 (the default) takes
  // the processors the process may run on, read at every page start.
  void SetThreads(int threads) { threads_ = threads; }

 private:
  struct PlaneState {
    std::vector<int32_t> error;  // width + 2
    int width = 0;
    uint32_t row = 0;  // plane rows since page start
  };
  struct SourceRow {
    std::vector<uint8_t> ink[kInkCount];
  };

  const HalftoneCallbacks* Active() const;
  void ResetPlanes();
  int32_t ReadSourceRow(const HalftoneCallbacks& cb, void* context, bool keep);
  int SourceIndex(const PlanePlan& plan, int64_t outputRow, int sample) const;
  int PlaneWidth(const PlanePlan& plan) const;
  // One plane's row in the making.
  struct PlaneWork {
    std::vector<uint8_t> tone, codes;
    int toneRow = -1;  // source row whose tones `tone` holds
    const uint8_t* tones = nullptr;
    int width = 0;
    uint32_t row = 0;
    std::vector<uint32_t> map;  // plane pixel -> source pixel, when resampled
  };
  struct Item {
    size_t plane;
    int sample, source;
    bool done;
  };
  static int32_t FinishSlot(RasterRow* slot, int pixels);
  int32_t FillOutputRow(int64_t r, int rows, QZRaster& raster);
  void FillGroup(int group, QZRaster& raster);
  void PlanGroups();
  void Prepare(size_t p, int sourceRow);
  void Quantise(size_t p, int sample, QZRaster& raster);
  void Pack(size_t p, int sample, QZRaster& raster);
  bool PairedDiffusion(size_t p) const;

  HalftoneCallbacks own_{};
  HalftoneCallbacks toolkit_{};
  bool haveOwn_ = false, haveToolkit_ = false;

  bool configured_ = false;
  ConfigKey key_;
  Layout layout_;
  InkTable inkTable_{};  // palette indices or 1-bit codes
  std::vector<PlaneState> states_;

  // Per band.
  int bandWidth_ = 0;
  int nextRead_ = 0;
  SourceRow ring_[4];
  std::vector<uint8_t> input_[3];
  std::vector<PlaneWork> work_;
  // The output row in the making: its plane rows, in order.
  Item items_[12];
  int itemCount_ = 0;

  // Planes shared out among the crew: each group's rows, in order, on one
  // thread, so every plane's error rows follow each other as on one thread.
  int threads_ = 0;
  int usable_ = 1;  // processors at page start
  std::vector<int> groupOf_;  // per plane
  int groups_ = 1;
  std::unique_ptr<Crew> crew_;
};

}  // namespace htengine
