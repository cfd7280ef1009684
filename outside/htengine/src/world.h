// One engine world: the caller's callbacks, the configuration in force and
// the diffusion state of every plane, which lasts from page start to page end
// across bands and blank stretches.
#pragma once

#include <atomic>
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
  // The last source row output row r of a band of `rows` rows reads.
  int LastSource(int64_t r, int rows) const;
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
  // The plane rows of an output row, in order: plane by plane, a plane's
  // second sample row after its first.
  struct Item {
    size_t plane;
    int sample, source;
    bool done;
  };
  static constexpr int kMaxItems = 12;
  int ItemsOf(int64_t r, int rows, Item* items) const;
  static int32_t FinishSlot(RasterRow* slot, int pixels);
  int32_t BandInline(const HalftoneCallbacks& cb, void* context, int rows, int64_t outputRows);
  int32_t BandShared(const HalftoneCallbacks& cb, void* context, int rows, int64_t outputRows);
  void FillGroup(int group, Item* items, int count, QZRaster& raster);
  void RunGroup(int group);
  void PlanGroups(int threads);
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

  // Per band. Source row n lies in ring_[n % ring size] (a power of 2).
  int bandWidth_ = 0;
  int nextRead_ = 0;
  std::vector<SourceRow> ring_;
  std::vector<uint8_t> input_[3];
  std::vector<PlaneWork> work_;

  // With more than one processor the caller reads and sends while the
  // crew's members diffuse the planes, shared out in groups, up to kAhead
  // output rows ahead of it into rasters of the engine's own. A group's rows
  // go in order on one thread, so every plane's error rows follow each other
  // as on one thread.
  static constexpr int kAhead = 16;
  struct Ahead {
    std::vector<RasterRow> slots;
    std::vector<uint8_t> bytes;
    QZRaster raster{};
  };
  struct alignas(64) Counter {
    std::atomic<int32_t> value{0};
    void Set(int32_t v) {
      value.store(v, std::memory_order_release);
      value.notify_all();
    }
  };
  int threads_ = 0;
  int usable_ = 1;  // processors at page start
  std::vector<int> groupOf_;  // per plane
  int groups_ = 1;
  bool callerGroup_ = false;  // the last group is the caller's
  std::unique_ptr<Crew> crew_;
  std::vector<Ahead> ahead_;  // kAhead rasters, output row r in r % kAhead
  int sharedRows_ = 0;        // the band's source rows
  int64_t sharedOutput_ = 0;  // and output rows
  Counter read_, sent_;       // source rows read, output rows sent
  std::vector<Counter> filled_;  // per group: output rows filled
  std::atomic<bool> stop_{false};
};

}  // namespace htengine
