#include "world.h"

#include <algorithm>
#include <cstring>

#include "blue_noise.h"

namespace htengine {

int32_t World::SetCallbacks(const HalftoneCallbacks* callbacks) {
  if (!callbacks) return HT_E_ARGUMENT;
  own_ = *callbacks;
  haveOwn_ = true;
  return 0;
}

void World::SetToolkitCallbacks(const HalftoneCallbacks* callbacks) {
  haveToolkit_ = callbacks != nullptr;
  if (callbacks) toolkit_ = *callbacks;
}

const HalftoneCallbacks* World::Active() const {
  if (haveOwn_) return &own_;
  if (haveToolkit_) return &toolkit_;
  return nullptr;
}

void World::ResetPlanes() {
  states_.assign(layout_.planes.size(), PlaneState());
}

int32_t World::StartJob() {
  configured_ = false;
  ResetPlanes();
  usable_ = threads_ > 0 ? threads_ : UsableProcessors();
  return 0;
}

int32_t World::EndJob() {
  configured_ = false;
  ResetPlanes();
  crew_.reset();
  return 0;
}

// A page starts and ends with no error left over from another page.
int32_t World::StartPage() {
  ResetPlanes();
  usable_ = threads_ > 0 ? threads_ : UsableProcessors();
  return 0;
}

int32_t World::EndPage() {
  ResetPlanes();
  return 0;
}

int32_t World::Configure(const HalftoneConfig* config, void* context) {
  if (!config) return HT_E_ARGUMENT;
  // The same configuration band after band keeps its tables; the palette is
  // read again every time.
  configured_ = false;
  if (!config->planes || config->planeCount < 1 || config->planeCount > 6) return HT_E_CONFIG;
  ConfigKey key = KeyOf(*config);
  const bool same = !layout_.planes.empty() && key == key_;
  if (!same) {
    Layout layout;
    const int32_t rc = MakeLayout(*config, layout);
    if (rc < 0) return rc;
    layout_ = std::move(layout);
    key_ = std::move(key);
    ResetPlanes();
  }
  if (layout_.input == HT_INPUT_INDEX8) {
    const HalftoneCallbacks* cb = Active();
    if (!cb || !cb->getIndexColor) return HT_E_CALLBACKS;
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t entry = cb->getIndexColor(i, context);
      inkTable_[i] = Separate(layout_.separation, entry >> 24, (entry >> 16) & 0xFF, (entry >> 8) & 0xFF);
    }
  } else if (layout_.input == HT_INPUT_RGB1) {
    inkTable_ = MakeRgb1Table(layout_.separation);
  }
  configured_ = true;
  return 0;
}

// Clears the slot past its pixels and records where its ink lies.
int32_t World::FinishSlot(RasterRow* slot, int pixels) {
  const int bytes = slot->length;
  if (bytes == 0) {
    slot->firstByte = slot->dataLength = 0;
    return 0;
  }
  const int used = (pixels + 7) / 8;
  std::memset(slot->data + used, 0, bytes - used);
  uint16_t first = 0, length = 0;
  InkRange(slot->data, bytes, first, length);
  slot->firstByte = first;
  slot->dataLength = length;
  return 0;
}

int World::PlaneWidth(const PlanePlan& plan) const {
  if (plan.factor) return bandWidth_ * plan.factor;
  return static_cast<int>(static_cast<int64_t>(bandWidth_) * plan.xRes / layout_.sourceXRes);
}

int World::SourceIndex(const PlanePlan& plan, int64_t outputRow, int sample) const {
  const int64_t planeRow = static_cast<int64_t>(outputRow) * plan.vertical + sample;
  const int64_t row = planeRow * layout_.sourceYRes / (static_cast<int64_t>(layout_.minYRes) * plan.vertical);
  return static_cast<int>(std::min<int64_t>(row, INT32_MAX));
}

int32_t World::ReadSourceRow(const HalftoneCallbacks& cb, void* context, bool keep) {
  RasterRow in[3] = {};
  const bool index = layout_.input == HT_INPUT_INDEX8;
  const int32_t rc = index ? cb.getInputRasterIndex8(&in[0], context) : cb.getInputRasterChunkyRow(in, context);
  if (rc < 0) return rc;
  const int planes = index ? 1 : 3;
  int width = in[0].length;
  for (int k = 0; k < planes; ++k) {
    if (!in[k].data) return HT_E_RASTER;
    width = std::min<int>(width, in[k].length);
  }
  if (bandWidth_ == 0) {
    if (width == 0) return HT_E_RASTER;
    bandWidth_ = width;
    // Past the band's width every row stays 0; within it every read writes.
    const size_t padded = PaddedWidth(bandWidth_);
    for (SourceRow& s : ring_)
      for (std::vector<uint8_t>& ink : s.ink) {
        ink.resize(padded);
        std::memset(ink.data() + bandWidth_, 0, padded - bandWidth_);
      }
  }
  const int row = nextRead_++;
  if (!keep) return 0;
  // A row narrower than the band's first is white beyond its end.
  const int w = std::min(width, bandWidth_);
  SourceRow& s = ring_[row & (ring_.size() - 1)];
  uint8_t* out[kInkCount];
  for (int i = 0; i < kInkCount; ++i) {
    out[i] = s.ink[i].data();
    std::memset(out[i] + w, 0, bandWidth_ - w);
  }
  if (index)
    SeparateIndex8(inkTable_, in[0].data, w, out);
  else if (layout_.input == HT_INPUT_RGB1)
    SeparateRgb1(inkTable_, in[0].data, in[1].data, in[2].data, w, out);
  else
    SeparateRgb8(layout_.separation, in[0].data, in[1].data, in[2].data, w, out);
  return 0;
}

// Makes plane p's tone row for this source row ready (sample rows of one
// plane from one source row share it) and takes the plane's next row number.
void World::Prepare(size_t p, int sourceRow) {
  const PlanePlan& plan = layout_.planes[p];
  PlaneState& state = states_[p];
  PlaneWork& work = work_[p];
  const int width = PlaneWidth(plan);
  if (state.width != width) {
    state.error.assign(width + 2, 0);
    state.width = width;
  }
  const size_t padded = PaddedWidth(width);
  if (work.tone.size() < padded) {
    work.tone.resize(padded);
    work.codes.resize(padded);
    work.toneRow = -1;
  }
  work.width = width;
  work.row = state.row++;
  const uint8_t* ink = ring_[sourceRow & (ring_.size() - 1)].ink[plan.ink].data();
  if (plan.identity && plan.factor == 1) {
    work.tones = ink;
    return;
  }
  work.tones = work.tone.data();
  if (work.toneRow == sourceRow) return;
  work.toneRow = sourceRow;
  if (plan.identity && plan.factor) {
    RepeatPixels(ink, bandWidth_, plan.factor, work.tone.data());
  } else if (plan.factor) {
    ExpandTones(ink, bandWidth_, plan.tones.data(), plan.factor, work.tone.data());
  } else {
    work.map.resize(width);
    for (int x = 0; x < width; ++x)
      work.map[x] = static_cast<uint32_t>(static_cast<int64_t>(x) * layout_.sourceXRes / plan.xRes);
    MapTones(ink, work.map.data(), width, plan.tones.data(), work.tone.data());
  }
}

// Level codes of a prepared plane row by the threshold array (diffusion rows
// go in groups, see FillOutputRow); two-level rows go straight into their
// slot.
void World::Quantise(size_t p, int sample, QZRaster& raster) {
  const PlanePlan& plan = layout_.planes[p];
  PlaneWork& work = work_[p];
  // 64 thresholds from the plane's offset, and 16 more so that any 16 from
  // a multiple of 16 lie in one piece.
  uint8_t threshold[kMaskWidth + 16];
  const uint8_t* maskRow = kBlueNoise[(work.row + plan.maskY) & (kMaskWidth - 1)];
  for (int i = 0; i < kMaskWidth + 16; ++i) threshold[i] = maskRow[(plan.maskX + i) & (kMaskWidth - 1)];
  if (plan.levels == 2) {
    RasterRow* slot = &raster.rows[plan.firstSlot + sample];
    const int pixels = std::min(work.width, slot->length * 8);
    if (pixels) ThresholdTwoPacked(work.tones, threshold, pixels, slot->data);
    FinishSlot(slot, pixels);
    return;
  }
  ThresholdMulti(work.tones, threshold, work.width, plan.levelTables, work.codes.data());
}

void World::Pack(size_t p, int sample, QZRaster& raster) {
  const PlanePlan& plan = layout_.planes[p];
  const PlaneWork& work = work_[p];
  if (!layout_.diffusion && plan.levels == 2) return;  // packed by Quantise
  for (int bit = 0; bit < plan.bits; ++bit) {
    RasterRow* slot = &raster.rows[plan.firstSlot + sample * plan.bits + bit];
    const int pixels = std::min(work.width, slot->length * 8);
    if (pixels) PackBitRow(work.codes.data(), pixels, bit, slot->data);
    FinishSlot(slot, pixels);
  }
}

bool World::PairedDiffusion(size_t p) const { return layout_.diffusion && layout_.planes[p].levels == 2; }

namespace {

// Diffusion time of an output row, in picoseconds per source pixel of a plane
// row at the source's x resolution, measured on one core of the build
// machine (bench/htengine, kernels): a two-level row alone, a multi-level
// row alone (eight levels apart), up to four rows of one width side by side in vector lanes (per
// row of pixels, however many rows; less when all have two levels) and, with
// an eight-level row among them, each row of such a group.
constexpr int64_t kTwoAlone = 2800, kMultiAlone = 4100, kEightAlone = 5300, kLanes = 6500, kTwoLevelLanes = 5200, kEightLevels = 2500;
// The caller's own share of a row beside its group: reading the source row,
// taking the row from the ring and sending it (the renderer's row encoding).
constexpr int64_t kCallerRow = 1500;

// The diffusion time of one output row of `planes`, batched as FillGroup
// batches them: planes of one resolution run in the same direction and width.
int64_t GroupCost(const Layout& layout, const std::vector<int>& planes) {
  int64_t cost = 0;
  std::vector<bool> counted(layout.planes.size(), false);
  for (size_t i = 0; i < planes.size(); ++i) {
    const PlanePlan& first = layout.planes[planes[i]];
    if (counted[planes[i]]) continue;
    int rows = 0, twoLevels = 0;
    bool eight = false;
    for (size_t j = i; j < planes.size(); ++j) {
      const PlanePlan& other = layout.planes[planes[j]];
      if (counted[planes[j]] || other.xRes != first.xRes || other.yRes != first.yRes) continue;
      counted[planes[j]] = true;
      ++rows;
      twoLevels += other.levels == 2;
      eight = eight || other.levels > 4;
    }
    int64_t perPixel = 0;
    if (rows == 1)
      perPixel = twoLevels ? kTwoAlone : eight ? kEightAlone : kMultiAlone;
    else if (eight)
      perPixel = rows * kEightLevels;
    else
      perPixel = (rows + 3) / 4 * (twoLevels == rows ? kTwoLevelLanes : kLanes);
    cost += perPixel * first.xRes / layout.sourceXRes * first.vertical;
  }
  return cost;
}

}  // namespace

// Shares the planes out among as few of `threads` threads (the caller's
// among them) as give the shortest row: the costliest plane first, each to
// the group it adds least to. The caller reads and sends every row, so it
// takes a group of its own, the cheapest, only when every thread has one.
void World::PlanGroups(int threads) {
  const int planes = static_cast<int>(layout_.planes.size());
  groupOf_.assign(planes, 0);
  groups_ = 1;
  callerGroup_ = false;
  const int most = std::min(threads, planes);
  std::vector<int> order(planes);
  for (int p = 0; p < planes; ++p) order[p] = p;
  auto alone = [&](int p) { return GroupCost(layout_, {p}); };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return alone(a) > alone(b); });
  int64_t best = 0;
  for (int groups = 1; groups <= most; ++groups) {
    std::vector<std::vector<int>> members(groups);
    std::vector<int> groupOf(planes, 0);
    for (int p : order) {
      int g = 0;
      int64_t least = 0;
      for (int c = 0; c < groups; ++c) {
        std::vector<int> with = members[c];
        with.push_back(p);
        const int64_t cost = GroupCost(layout_, with);
        if (c == 0 || cost < least) {
          least = cost;
          g = c;
        }
      }
      members[g].push_back(p);
      groupOf[p] = g;
    }
    std::vector<int64_t> cost(groups);
    for (int g = 0; g < groups; ++g) cost[g] = GroupCost(layout_, members[g]);
    const bool caller = groups == threads;
    if (caller) {
      // The cheapest group becomes the last, the caller's.
      const int cheapest = static_cast<int>(std::min_element(cost.begin(), cost.end()) - cost.begin());
      for (int& g : groupOf)
        if (g == cheapest || g == groups - 1) g = g == cheapest ? groups - 1 : cheapest;
      std::swap(cost[cheapest], cost[groups - 1]);
      cost[groups - 1] += kCallerRow;
    }
    const int64_t longest = *std::max_element(cost.begin(), cost.end());
    if (groups == 1 || longest < best) {
      best = longest;
      groups_ = groups;
      groupOf_ = groupOf;
      callerGroup_ = caller;
    }
  }
  // A crew only grows: bands of another layout in the same job (fewer
  // groups) leave the members they do not need asleep.
  const int workers = groups_ - (callerGroup_ ? 1 : 0);
  if (!crew_ || crew_->Members() < workers + 1) crew_ = std::make_unique<Crew>(workers + 1);
  // Counters hold atomics and cannot move: the vector is made anew.
  if (filled_.size() < size_t(groups_)) filled_ = std::vector<Counter>(groups_);
}

int World::LastSource(int64_t r, int rows) const {
  int last = 0;
  for (const PlanePlan& plan : layout_.planes) last = std::max(last, SourceIndex(plan, r, plan.vertical - 1));
  return std::min(last, rows - 1);
}

int World::ItemsOf(int64_t r, int rows, Item* items) const {
  int count = 0;
  for (int sample = 0; sample < 2; ++sample)
    for (size_t p = 0; p < layout_.planes.size(); ++p) {
      if (sample >= layout_.planes[p].vertical) continue;
      const int source = std::min(SourceIndex(layout_.planes[p], r, sample), rows - 1);
      items[count++] = Item{p, sample, source, false};
    }
  return count;
}

// The rows of the planes of `group` (every plane for -1); a diffusion row
// takes along ready rows of other planes of the group that run in the same
// direction (see below).
void World::FillGroup(int group, Item* items, int count, QZRaster& raster) {
  auto mine = [&](int i) { return group < 0 || groupOf_[items[i].plane] == group; };
  // A second sample row is ready once the plane's first is done.
  auto ready = [&](int i) {
    if (!mine(i) || items[i].done) return false;  // another group's item is not ours to read
    for (int j = 0; j < i; ++j)
      if (items[j].plane == items[i].plane && !items[j].done) return false;
    return true;
  };
  for (int i = 0; i < count; ++i) {
    Item& first = items[i];  // every item of the group before it is done
    if (!mine(i) || first.done) continue;  // another group's, or taken along by an earlier one
    Prepare(first.plane, first.source);
    first.done = true;
    if (!layout_.diffusion) {
      Quantise(first.plane, first.sample, raster);
      Pack(first.plane, first.sample, raster);
      continue;
    }
    // A diffusion row takes along up to three ready rows of other planes of
    // its width that run in the same direction, whatever their levels; a
    // two-level row left alone takes along one of another width.
    const bool leftward = (work_[first.plane].row & 1) != 0;
    auto companion = [&](int j) {
      const size_t q = items[j].plane;
      return ready(j) && q != first.plane && ((states_[q].row & 1) != 0) == leftward;
    };
    auto take = [&](int j) {
      Prepare(items[j].plane, items[j].source);
      items[j].done = true;
    };
    auto rowOf = [&](size_t q) {
      PlaneWork& w = work_[q];
      return DiffusionRow{w.tones, states_[q].error.data(), w.codes.data(), w.width};
    };
    int taken[4] = {i};
    int n = 1;
    for (int j = i + 1; j < count && n < 4; ++j)
      if (companion(j) && PlaneWidth(layout_.planes[items[j].plane]) == work_[first.plane].width) {
        take(j);
        taken[n++] = j;
      }
    if (n == 1 && PairedDiffusion(first.plane)) {
      int b = -1;
      for (int j = i + 1; j < count && b < 0; ++j)
        if (companion(j) && PairedDiffusion(items[j].plane)) b = j;
      const DiffusionRow a = rowOf(first.plane);
      const LevelTables& tables = layout_.planes[first.plane].levelTables;
      if (b < 0) {
        DiffuseTwo(a.tone, a.error, a.width, leftward, tables, a.codes);
      } else {
        take(b);
        DiffuseTwoPair(a, rowOf(items[b].plane), leftward, tables);
        Pack(items[b].plane, items[b].sample, raster);
      }
      Pack(first.plane, first.sample, raster);
      continue;
    }
    DiffusionRow group[4];
    const LevelTables* tables[4];
    for (int k = 0; k < n; ++k) {
      group[k] = rowOf(items[taken[k]].plane);
      tables[k] = &layout_.planes[items[taken[k]].plane].levelTables;
    }
    DiffuseMultiGroup(group, tables, n, leftward);
    for (int k = 0; k < n; ++k) Pack(items[taken[k]].plane, items[taken[k]].sample, raster);
  }
}

int32_t World::Band(int32_t rows, void* context) {
  if (rows < 0) return HT_E_ARGUMENT;
  if (!configured_) return HT_E_NO_CONFIG;
  const HalftoneCallbacks* active = Active();
  if (!active) return HT_E_CALLBACKS;
  const HalftoneCallbacks cb = *active;
  const bool index = layout_.input == HT_INPUT_INDEX8;
  if (!cb.getQZRaster || !cb.sendQZRaster || (index ? !cb.getInputRasterIndex8 : !cb.getInputRasterChunkyRow))
    return HT_E_CALLBACKS;
  if (rows == 0) return 0;

  bandWidth_ = 0;
  nextRead_ = 0;
  work_.resize(layout_.planes.size());
  for (PlaneWork& work : work_) work.toneRow = -1;
  const int64_t outputRows = static_cast<int64_t>(rows) * layout_.minYRes / layout_.sourceYRes;
  // A short band is not worth waking the crew for.
  const bool shared = layout_.diffusion && usable_ > 1 && outputRows >= 4;
  // Rows ahead of the oldest unsent output row: at most 2 kAhead + 1 source
  // rows (a source y resolution is at most twice the smallest plane's).
  ring_.resize(std::max<size_t>(ring_.size(), shared ? 64 : 4));
  int32_t rc = shared ? BandShared(cb, context, rows, outputRows) : BandInline(cb, context, rows, outputRows);
  if (rc < 0) return rc;
  // Every row of the band is taken, so the caller's band ends where it began
  // the next time.
  while (nextRead_ < rows) {
    rc = ReadSourceRow(cb, context, false);
    if (rc < 0) return rc;
  }
  return 0;
}

namespace {

int32_t CheckRaster(const QZRaster* raster, int slots) {
  if (!raster || !raster->rows || raster->slotCount != slots) return HT_E_RASTER;
  for (int s = 0; s < slots; ++s)
    if (!raster->rows[s].data && raster->rows[s].length) return HT_E_RASTER;
  return 0;
}

}  // namespace

// One output row after the other on the calling thread, each source row read
// once the row needs it.
int32_t World::BandInline(const HalftoneCallbacks& cb, void* context, int rows, int64_t outputRows) {
  Item items[kMaxItems];
  for (int64_t r = 0; r < outputRows; ++r) {
    const int last = LastSource(r, rows);
    while (nextRead_ <= last) {
      const int32_t rc = ReadSourceRow(cb, context, true);
      if (rc < 0) return rc;
    }
    QZRaster* raster = nullptr;
    int32_t rc = cb.getQZRaster(&raster, context);
    if (rc < 0) return rc;
    rc = CheckRaster(raster, layout_.slots);
    if (rc < 0) return rc;
    const int count = ItemsOf(r, rows, items);
    for (int i = 0; i < count; ++i)
      if (items[i].source < nextRead_ - static_cast<int>(ring_.size()) || items[i].source >= nextRead_)
        return HT_E_CONFIG;
    FillGroup(-1, items, count, *raster);
    rc = cb.sendQZRaster(raster, context);
    if (rc < 0) return rc;
    if (cb.sendRasterMayYield) {
      rc = cb.sendRasterMayYield(context);
      if (rc < 0) return rc;
    }
  }
  return 0;
}

// A member's group through the whole band, each row once its source rows
// are read and its raster of the ring is free.
void World::RunGroup(int group) {
  Item items[kMaxItems];
  for (int64_t r = 0; r < sharedOutput_; ++r) {
    const int count = ItemsOf(r, sharedRows_, items);
    int need = 0;
    for (int i = 0; i < count; ++i)
      if (groupOf_[items[i].plane] == group) need = std::max(need, items[i].source + 1);
    AwaitAtLeast(read_.value, need);
    if (r >= kAhead) AwaitAtLeast(sent_.value, static_cast<int32_t>(r - kAhead + 1));
    if (stop_.load(std::memory_order_acquire)) return;
    FillGroup(group, items, count, ahead_[r % kAhead].raster);
    filled_[group].Set(static_cast<int32_t>(r + 1));
  }
}

// The caller reads source rows ahead, takes each output row from the ring
// once every group has filled it, and sends it. A failing read ends the band
// only where a row needs the row it could not read, so the rows before it
// are sent as on one thread.
int32_t World::BandShared(const HalftoneCallbacks& cb, void* context, int rows, int64_t outputRows) {
  PlanGroups(usable_);
  const int workers = groups_ - (callerGroup_ ? 1 : 0);
  int32_t readFailure = 0;
  auto readTo = [&](int64_t r) {
    const int last = LastSource(std::min(r, outputRows - 1), rows);
    while (readFailure == 0 && nextRead_ <= last) {
      const int32_t rc = ReadSourceRow(cb, context, true);
      if (rc < 0) readFailure = rc;
    }
    read_.Set(nextRead_);
  };
  read_.Set(0);
  sent_.Set(0);
  for (int g = 0; g < groups_; ++g) filled_[g].Set(0);
  stop_.store(false, std::memory_order_relaxed);
  readTo(kAhead - 1);
  if (nextRead_ <= LastSource(0, rows)) return readFailure;

  QZRaster* raster = nullptr;
  int32_t rc = cb.getQZRaster(&raster, context);
  if (rc < 0) return rc;
  rc = CheckRaster(raster, layout_.slots);
  if (rc < 0) return rc;
  // The ring's rasters take the slot lengths of the band's first raster.
  size_t bytes = 0;
  for (int s = 0; s < layout_.slots; ++s) bytes += (raster->rows[s].length + 2u) & ~1u;
  ahead_.resize(kAhead);
  for (Ahead& a : ahead_) {
    a.bytes.resize(bytes);
    a.slots.resize(layout_.slots);
    size_t at = 0;
    for (int s = 0; s < layout_.slots; ++s) {
      a.slots[s] = RasterRow{a.bytes.data() + at, raster->rows[s].length, 0, 0, 0};
      at += (raster->rows[s].length + 2u) & ~1u;
    }
    a.raster = *raster;
    a.raster.rows = a.slots.data();
  }
  sharedRows_ = rows;
  sharedOutput_ = outputRows;
  crew_->Start([](void* world, int group) { static_cast<World*>(world)->RunGroup(group); }, this, workers);

  for (int64_t r = 0; r < outputRows && rc >= 0; ++r) {
    if (r > 0) {
      rc = cb.getQZRaster(&raster, context);
      if (rc >= 0) rc = CheckRaster(raster, layout_.slots);
      for (int s = 0; rc >= 0 && s < layout_.slots; ++s)
        if (raster->rows[s].length != ahead_[0].slots[s].length) rc = HT_E_RASTER;
      if (rc < 0) break;
    }
    if (nextRead_ <= LastSource(r, rows)) {
      rc = readFailure;
      break;
    }
    Ahead& row = ahead_[r % kAhead];
    if (callerGroup_) {
      Item items[kMaxItems];
      FillGroup(groups_ - 1, items, ItemsOf(r, rows, items), row.raster);
    }
    for (int g = 0; g < workers; ++g) AwaitAtLeast(filled_[g].value, static_cast<int32_t>(r + 1));
    for (int s = 0; s < layout_.slots; ++s) {
      RasterRow& to = raster->rows[s];
      const RasterRow& from = row.slots[s];
      if (to.length) std::memcpy(to.data, from.data, to.length);
      to.firstByte = from.firstByte;
      to.dataLength = from.dataLength;
    }
    sent_.Set(static_cast<int32_t>(r + 1));
    rc = cb.sendQZRaster(raster, context);
    if (rc >= 0 && cb.sendRasterMayYield) rc = cb.sendRasterMayYield(context);
    if (rc >= 0) readTo(r + kAhead);
  }
  if (rc < 0) {
    stop_.store(true, std::memory_order_release);
    read_.Set(INT32_MAX);
    sent_.Set(INT32_MAX);
  }
  crew_->Wait();
  return rc;
}

int32_t World::Skip(int32_t rows) {
  if (rows < 0) return HT_E_ARGUMENT;
  if (!configured_ || layout_.maxYRes == 0) return 0;
  for (size_t p = 0; p < layout_.planes.size() && p < states_.size(); ++p)
    states_[p].row += static_cast<uint32_t>(static_cast<int64_t>(rows) * layout_.planes[p].yRes / layout_.maxYRes);
  return 0;
}

// State image: per plane its width, its row count and its error entries, all
// 32-bit little-endian as the processor holds them.
int32_t World::SaveState(int32_t value) {
  const HalftoneCallbacks* cb = Active();
  if (!cb || !cb->saveData) return HT_E_CALLBACKS;
  std::vector<int32_t> image;
  for (const PlaneState& s : states_) {
    image.push_back(s.width);
    image.push_back(static_cast<int32_t>(s.row));
    image.insert(image.end(), s.error.begin(), s.error.end());
  }
  return cb->saveData(image.data(), static_cast<uint32_t>(image.size() * sizeof(int32_t)), value);
}

int32_t World::RestoreState(int32_t value) {
  const HalftoneCallbacks* cb = Active();
  if (!cb || !cb->restoreData) return HT_E_CALLBACKS;
  size_t count = 0;
  for (const PlaneState& s : states_) count += 2 + s.error.size();
  std::vector<int32_t> image(count);
  const int32_t rc = cb->restoreData(image.data(), static_cast<uint32_t>(count * sizeof(int32_t)), value);
  if (rc < 0) return rc;
  size_t at = 0;
  for (const PlaneState& s : states_) {
    if (image[at] != s.width) return HT_E_RASTER;
    at += 2 + s.error.size();
  }
  at = 0;
  for (PlaneState& s : states_) {
    s.row = static_cast<uint32_t>(image[at + 1]);
    std::copy(image.begin() + at + 2, image.begin() + at + 2 + s.error.size(), s.error.begin());
    at += 2 + s.error.size();
  }
  return rc;
}

}  // namespace htengine
