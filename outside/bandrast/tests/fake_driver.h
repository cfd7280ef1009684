// The driver's side of the band engine for tests: memory callbacks with
// pool limits and compaction, the spool file, and a page recorded and
// played back through the C entry points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bandrast.h"
#include "device_context.h"

namespace bandrast_test {

// The fake is the engine's ctx, so it begins with the driver's
// DeviceContext (zeroed: no page data).
struct FakeDriver {
  DeviceContext dc{};
  FakeDriver();
  ~FakeDriver();
  FakeDriver(const FakeDriver&) = delete;
  FakeDriver& operator=(const FakeDriver&) = delete;

  RBPACALLBACKS callbacks{};
  void* spool = nullptr;       // the spool file
  uint64_t playbackLimit = ~0ull;  // bytes of playback memory the pool hands out
  uint64_t playbackUsed = 0;
  uint64_t recordingUsed = 0;
  int failRecordingAfter = -1;  // allocations for recording that still succeed
  int failWritesAfter = -1;     // spool writes that still succeed
  bool noOutput = false;        // spool writes answer 1 and write nothing, as for a job without output
  void* playHandle = nullptr;   // the playback that compaction asks
  int compactions = 0;
  int writes = 0;
  uint32_t largestWrite = 0;
  uint32_t lastOffset[3] = {0, 0, 0};
  uint32_t spoolBytes = 0;
  int liveBlocks = 0;
};

// The process's budget of held segments for one test (0: the spool path).
class HeldBudget {
 public:
  explicit HeldBudget(uint64_t bytes) : before_(RBSetHeldBudget(bytes)) {}
  ~HeldBudget() { RBSetHeldBudget(before_); }
  HeldBudget(const HeldBudget&) = delete;
  HeldBudget& operator=(const HeldBudget&) = delete;

 private:
  uint64_t before_;
};

PAGESTUFFtag MakePage(uint8_t format, int width, int height, int bandHeight, bool rotated, int xFactor = 1,
                      int yFactor = 1, int planeCode = 2);

DRAWMODE MakeDrawMode(int rop2 = 13, int bkMode = 1, uint32_t background = 0xFFFFFF, uint32_t text = 0);

// A realised pen or brush in driver memory.
struct Object {
  std::vector<uint8_t> bytes;
  void* get() { return bytes.data(); }
};

class Recording {
 public:
  Recording(FakeDriver& driver, const PAGESTUFFtag& page, uintptr_t renderer);
  ~Recording();
  int16_t Open() const { return openResult_; }
  Object Pen(uint32_t colour, uint32_t style = 0);
  Object Brush(const QZLOGBRUSH& logical);
  Object Solid(uint32_t colour) { return Brush(QZLOGBRUSH{0, colour, 0, 0, nullptr}); }
  int16_t Output(int16_t style, std::vector<QZPOINT> points, Object* pen, Object* brush, const DRAWMODE& mode,
                 const QZRECT* clip = nullptr);
  int16_t Close();
  void Release(Object& object, bool pen);
  void* Handle() { return handle_.data(); }

 private:
  FakeDriver& driver_;
  std::vector<uint8_t> handle_;
  int16_t openResult_ = 0;
  bool closed_ = false;
};

// A band bitmap of a format, every byte 255.
struct Band {
  Band(uint8_t format, int width, int height);
  _tagQZBITMAP header{};
  std::vector<uint8_t> bits;
  uint8_t* Row(int line, int plane);
};

class Playback {
 public:
  Playback(FakeDriver& driver, const PAGESTUFFtag& page, uintptr_t renderer, uint32_t offset);
  ~Playback();
  int16_t Open() const { return openResult_; }
  // Renders a band into a fresh band; the answer is RLRenderRPL's.
  int16_t RenderBand(int band, Band& into);
  // The whole page, bands in the given order (false: last band first):
  // every physical line's plane rows one after another.
  std::vector<uint8_t> RenderPage(bool forward = true, std::vector<int16_t>* answers = nullptr);
  void* Handle() { return handle_.data(); }

 private:
  FakeDriver& driver_;
  PAGESTUFFtag page_;
  uint8_t format_;
  std::vector<uint8_t> handle_;
  int16_t openResult_ = 0;
};

uint8_t FormatOf(uintptr_t renderer);

}  // namespace bandrast_test
