// A small caller of the engine: a source band in memory, an output raster
// laid out by the caller's slot rules, and a record of every row sent.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <htengine.h>
#include <nt/module.h>

namespace httest {

// The entry points of one engine library, bound by name.
struct Engine {
  HMODULE module = nullptr;
  HTInitWorldFn InitWorld = nullptr;
  HTDeinitWorldFn DeinitWorld = nullptr;
  HTStartJobFn StartJob = nullptr;
  HTEndJobFn EndJob = nullptr;
  HTStartPageFn StartPage = nullptr;
  HTFlushRastersFn FlushRasters = nullptr;
  HTEndPageFn EndPage = nullptr;
  HTSetConfigurationFn SetConfiguration = nullptr;
  HTHalfToneBandFn HalfToneBand = nullptr;
  HTSkipWhiteSpaceFn SkipWhiteSpace = nullptr;
  HTSaveStateFn SaveState = nullptr;
  HTRestoreStateFn RestoreState = nullptr;
  HTMemoryReqFn MemoryReq = nullptr;
  HTSetHTCBFn SetHTCB = nullptr;
  TKInitWorldFn TKInitWorld = nullptr;
  TKDeinitWorldFn TKDeinitWorld = nullptr;
  TKSetHTCBFn TKSetHTCB = nullptr;

  // "htengine1.DLL" and "htengine2.DLL" with the HT names, "htengine3.DLL"
  // with the TKHT names. False when the library or a name is missing.
  bool Load(const char16_t* library, const std::string& prefix) {
    module = LoadLibraryW(library);
    if (!module) return false;
    bool ok = true;
    // Each name is looked up even after one has failed. A missing name leaves its pointer null and
    // makes Load return false, while the library stays loaded until the destructor.
    auto bind = [&](auto& fn, const std::string& name) {
      FARPROC p = GetProcAddress(module, name.c_str());
      ok = ok && p;
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(reinterpret_cast<void*>(p));
    };
    bind(InitWorld, prefix + "InitWorld");
    bind(DeinitWorld, prefix + "DeinitWorld");
    bind(StartJob, prefix + "StartJob");
    bind(EndJob, prefix + "EndJob");
    bind(StartPage, prefix + "StartPage");
    bind(FlushRasters, prefix + "FlushRasters");
    bind(EndPage, prefix + "EndPage");
    bind(SetConfiguration, prefix + "SetConfiguration");
    bind(HalfToneBand, prefix + "HalfToneBand");
    bind(SkipWhiteSpace, prefix + "SkipWhiteSpace");
    bind(SaveState, prefix + "SaveState");
    bind(RestoreState, prefix + "RestoreState");
    bind(MemoryReq, prefix + "MemoryReq");
    bind(SetHTCB, prefix + "SetHTCB");
    // These three names are bound as they stand, without the prefix in front. With another prefix
    // they stay null and Load can still succeed.
    if (prefix == "TKHT") {
      bind(TKInitWorld, "TKInitWorld");
      bind(TKDeinitWorld, "TKDeinitWorld");
      bind(TKSetHTCB, "TKSetHTCB");
    }
    return ok;
  }
  // The bound pointers lead into the library, so they must not be called once the Engine is gone.
  ~Engine() {
    if (module) FreeLibrary(module);
  }
};

inline PlaneDescriptor Plane(uint32_t code, int levels, int xres = 300, int yres = 300) {
  return PlaneDescriptor{code, static_cast<uint16_t>(levels), static_cast<uint16_t>(xres), static_cast<uint16_t>(yres)};
}

// Black at kres, cyan, magenta and yellow at 300 dpi.
inline std::vector<PlaneDescriptor> Kcmy(int levels, int kres = 300) {
  return {Plane(0, levels, kres, kres), Plane(2, levels), Plane(4, levels), Plane(6, levels)};
}

// A media type and density code without an ink limit.
constexpr uint32_t kPlainMedia = 0, kNormalDensity = 2;

// A 300 dpi source of `format` onto `planes`.
inline HalftoneConfig Config(std::vector<PlaneDescriptor>& planes, uint32_t format, uint32_t quality,
                             uint32_t media = kPlainMedia, uint32_t density = kNormalDensity) {
  HalftoneConfig c{};
  // The config points into the caller's vector, so `planes` must outlive it and must not be
  // resized while the config is in use.
  c.planes = planes.data();
  c.planeCount = static_cast<uint16_t>(planes.size());
  c.inputFormat = format;
  c.xRes = 300;
  c.yRes = 300;
  c.mediaType = media;
  c.qualityType = quality;
  c.densityCode = density;
  return c;
}

inline int BitsOfLevels(int levels) { return levels < 3 ? 1 : levels < 5 ? 2 : levels == 8 ? 3 : 1; }

// The object is itself the context pointer of its callbacks. Add source rows, call Layout, then
// hand the object to the engine, which pulls rows from nextRow_ on and takes and returns one
// output raster per row. Copy it only before Layout, because raster_ then points into the vectors
// of the object it was laid out in.
class FakeCaller {
 public:
  // A source band of `width` pixels; rows are added with the Add* calls.
  FakeCaller(uint32_t format, int width) : format_(format), width_(width) {
    // One-bit input packs eight pixels into a byte and rounds up, so 37 pixels take 5 bytes. The
    // width must be at least 1, since Rows divides by this size.
    rowBytes_ = format == HT_INPUT_RGB1 ? (width + 7) / 8 : width;
    // The palette starts as a grey ramp with the components in the top three bytes, as in
    // SetPalette: entry 0x80 is 0x80808000.
    for (int i = 0; i < 256; ++i) palette_[i] = static_cast<uint32_t>(i * 0x010101) << 8;
  }

  void AddRgbRows(int count, uint8_t r, uint8_t g, uint8_t b) {
    for (int n = 0; n < count; ++n) {
      const uint8_t v[3] = {r, g, b};
      for (int k = 0; k < 3; ++k) {
        // In one-bit input a nonzero component sets the whole byte, the unused bits at the row's
        // end included.
        const uint8_t fill = format_ == HT_INPUT_RGB1 ? (v[k] ? 0xFF : 0x00) : v[k];
        planes_[k].insert(planes_[k].end(), rowBytes_, fill);
      }
    }
  }
  // Index rows live in the first plane alone, which is also the plane Rows counts.
  void AddIndexRows(int count, uint8_t index) { planes_[0].insert(planes_[0].end(), count * rowBytes_, index); }
  // The pointer holds until rows are added again, since the vector may then move. Neither argument
  // is checked.
  uint8_t* Row(int plane, int row) { return planes_[plane].data() + static_cast<size_t>(row) * rowBytes_; }
  int Rows() const { return static_cast<int>(planes_[0].size() / rowBytes_); }
  void SetPalette(int index, uint8_t r, uint8_t g, uint8_t b) {
    palette_[index] = (uint32_t{r} << 24) | (uint32_t{g} << 16) | (uint32_t{b} << 8);
  }

  // The output raster, laid out from the planes as the caller lays it out.
  void Layout(const std::vector<PlaneDescriptor>& planes, int sourceXRes) {
    // A copy is kept because the raster points at the descriptors for as long as it is used.
    planes_out_ = planes;
    int minX = 65535, minY = 65535;
    for (const PlaneDescriptor& p : planes) {
      minX = std::min<int>(minX, p.xRes);
      minY = std::min<int>(minY, p.yRes);
    }
    slotBytes_.clear();
    slotPlane_.clear();
    for (size_t i = 0; i < planes.size(); ++i) {
      // A plane finer than the coarsest vertical resolution gets two sample rows per output row,
      // whatever the ratio.
      const int vertical = planes[i].yRes > minY ? 2 : 1;
      // The division is whole: over a 300 dpi source, 37 pixels take 10 bytes at 600 dpi, but 5 at
      // both 300 and 450.
      const int bytes = (width_ + 7) / 8 * (planes[i].xRes / sourceXRes);
      // There is one slot per sample row and bit. Four levels with black at 600 dpi and three
      // colours at 300 give 2 * 2 + 3 * 2 = 10 slots.
      for (int s = 0; s < vertical * BitsOfLevels(planes[i].levels); ++s) {
        slotBytes_.push_back(bytes);
        slotPlane_.push_back(static_cast<int>(i));
      }
    }
    size_t total = 0;
    // Slots start at even offsets, so 5 bytes take up 6. Get steps with the same rounding and
    // would run past the buffer if the two differed.
    for (int b : slotBytes_) total += (b + 1) & ~1;
    buffer_.assign(total, 0);
    rows_.assign(slotBytes_.size(), RasterRow{});
    // The pointers are taken only after the vectors have their final size, as a later resize could
    // move them.
    raster_.planes = planes_out_.data();
    raster_.rows = rows_.data();
    raster_.slotCount = static_cast<uint16_t>(slotBytes_.size());
    raster_.planeCount = static_cast<uint16_t>(planes.size());
    raster_.minXRes = static_cast<uint16_t>(minX);
    raster_.minYRes = static_cast<uint16_t>(minY);
  }
  int SlotCount() const { return static_cast<int>(slotBytes_.size()); }
  int SlotBytes(int slot) const { return slotBytes_[slot]; }

  static HalftoneCallbacks Callbacks() {
    HalftoneCallbacks cb{};
    cb.sendRasterMayYield = [](void*) -> int32_t { return 0; };
    cb.getInputRasterChunkyRow = [](RasterRow rows[3], void* c) { return Self(c)->Chunky(rows); };
    // This callback and the two for saved data serve nothing: they return -5 and leave their
    // arguments alone.
    cb.getInputRaster32 = [](RasterRow*, void*) -> int32_t { return -5; };
    cb.getInputRasterIndex8 = [](RasterRow* row, void* c) { return Self(c)->Index(row); };
    cb.getQZRaster = [](QZRaster** raster, void* c) { return Self(c)->Get(raster); };
    cb.sendQZRaster = [](QZRaster*, void* c) { return Self(c)->Send(); };
    cb.saveData = [](void*, uint32_t, int32_t) -> int32_t { return -5; };
    cb.restoreData = [](void*, uint32_t, int32_t) -> int32_t { return -5; };
    // The mask keeps the lookup inside the 256 entries.
    cb.getIndexColor = [](uint32_t index, void* c) { return Self(c)->palette_[index & 0xFF]; };
    return cb;
  }

  // Input rows are served from here on; reading past the source fails.
  void Rewind(int row = 0) { nextRow_ = row; }

  // What was sent: per row, per slot, the bytes and the data range.
  struct SentSlot {
    // The whole slot is copied, not only the range the engine marked as data.
    std::vector<uint8_t> bytes;
    uint16_t first = 0, length = 0;
  };
  std::vector<std::vector<SentSlot>> sent;
  // When false, `sent` stays as it is and each row goes into `checksum` instead, so memory does
  // not grow with the page.
  bool record = true;
  uint64_t checksum = 0;
  // These count over the object's whole life, and Rewind does not reset them. A refused read is
  // not counted, but a failing send is.
  int reads = 0, gets = 0, sends = 0;
  // Rows count from 0, so 5 fails the sixth send and leaves `sends` at 6. The value -1 matches no
  // row.
  int failSendAt = -1;  // the send of this row number answers failCode
  int32_t failCode = -77;
  bool overRead = false;

 private:
  static FakeCaller* Self(void* c) { return static_cast<FakeCaller*>(c); }

  int32_t Chunky(RasterRow rows[3]) {
    if (nextRow_ >= Rows()) {
      overRead = true;
      return -9;
    }
    // The rows point straight into the source planes; nothing is copied.
    for (int k = 0; k < 3; ++k) rows[k] = RasterRow{Row(k, nextRow_), static_cast<uint16_t>(width_), 0,
                                                    static_cast<uint16_t>(width_), 1};
    ++nextRow_;
    ++reads;
    return 0;
  }
  int32_t Index(RasterRow* row) {
    if (nextRow_ >= Rows()) {
      overRead = true;
      return -9;
    }
    *row = RasterRow{Row(0, nextRow_), static_cast<uint16_t>(width_), 0, static_cast<uint16_t>(width_), 1};
    ++nextRow_;
    ++reads;
    return 0;
  }
  int32_t Get(QZRaster** raster) {
    ++gets;
    // The same buffer serves each row, so it is cleared first. Otherwise bytes the engine leaves
    // unwritten would show the row before.
    std::memset(buffer_.data(), 0, buffer_.size());
    size_t at = 0;
    for (size_t s = 0; s < slotBytes_.size(); ++s) {
      // The descriptors are rebuilt each time, which resets the data range left by the previous
      // row.
      rows_[s] = RasterRow{buffer_.data() + at, static_cast<uint16_t>(slotBytes_[s]), 0, 0, 0};
      at += (slotBytes_[s] + 1) & ~1;
    }
    *raster = &raster_;
    return 0;
  }
  int32_t Send() {
    const int row = sends++;
    if (row == failSendAt) return failCode;
    if (record) {
      std::vector<SentSlot> slots(rows_.size());
      for (size_t s = 0; s < rows_.size(); ++s) {
        // The bytes must be copied now, because the next Get clears the buffer.
        slots[s].bytes.assign(rows_[s].data, rows_[s].data + rows_[s].length);
        slots[s].first = rows_[s].firstByte;
        slots[s].length = rows_[s].dataLength;
      }
      sent.push_back(std::move(slots));
    } else {
      for (size_t s = 0; s < rows_.size(); ++s) checksum += rows_[s].dataLength + rows_[s].data[rows_[s].length / 2];
    }
    return 0;
  }

  uint32_t format_;
  int width_, rowBytes_;
  // Rows lie end to end, rowBytes_ apart.
  std::vector<uint8_t> planes_[3];
  std::array<uint32_t, 256> palette_{};
  int nextRow_ = 0;
  std::vector<PlaneDescriptor> planes_out_;
  std::vector<int> slotBytes_, slotPlane_;
  std::vector<uint8_t> buffer_;
  std::vector<RasterRow> rows_;
  QZRaster raster_{};
};

}  // namespace httest
