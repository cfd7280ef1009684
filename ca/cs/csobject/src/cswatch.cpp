// Stopwatches over a selectable timer source.
#include <csprof.h>

#include <new>

#include <nt/time.h>

namespace {

// The low 32 bits of the system's performance counter and frequency.
class PerfCounterTimer final : public CSTimer {
 public:
  void ReleaseTimer() override {}
  ULONG CurrentTick() override {
    LARGE_INTEGER c;
    return QueryPerformanceCounter(&c) ? ULONG(uint64_t(c.QuadPart)) : 0;
  }
  ULONG TicksPerSecond() override {
    LARGE_INTEGER f;
    return QueryPerformanceFrequency(&f) ? ULONG(uint64_t(f.QuadPart)) : 0;
  }
};

class NullTimer final : public CSTimer {
 public:
  void ReleaseTimer() override {}
  ULONG CurrentTick() override { return 0; }
  // One rather than zero, so that a caller can divide by it.
  ULONG TicksPerSecond() override { return 1; }
};

}  // namespace

CSTimer::~CSTimer() = default;

CSTimer* CSWatch::GetSysTimer(CSWatchMode mode) {
  // An unknown mode and exhausted memory both end in null, which the constructor turns into
  // kUnusable.
  if (mode == CSWatchPerfCounter) return new (std::nothrow) PerfCounterTimer;
  if (mode == CSWatchNullTimer) return new (std::nothrow) NullTimer;
  return nullptr;
}

CSWatch::CSWatch(CSWatchMode mode) : start_(0), stop_(0), total_(0), state_(kReset), timer_(GetSysTimer(mode)) {
  if (!timer_) state_ = kUnusable;
}

CSWatch::~CSWatch() {
  if (timer_) {
    timer_->ReleaseTimer();
    delete timer_;
  }
}

void CSWatch::Reset() {
  if (!timer_) return;
  start_ = stop_ = total_ = 0;
  state_ = kReset;
}

// A stopped watch resumes with a fresh start tick, so the total counts only
// the time it ran.
void CSWatch::Start() {
  // Starting a running watch changes nothing, so the time since the first start is kept.
  if (!timer_ || state_ == kRunning) return;
  start_ = timer_->CurrentTick();
  state_ = kRunning;
}

void CSWatch::Stop() {
  if (!timer_ || state_ != kRunning) return;
  stop_ = timer_->CurrentTick();
  // Unsigned subtraction survives one wrap of the 32-bit tick: from 0xFFFFFFF0 to 0x10 is 32
  // ticks.
  total_ += stop_ - start_;
  state_ = kStopped;
}

ULONG CSWatch::Elapsed() {
  // Adds the current run without storing it, so reading a running watch does not disturb it.
  if (timer_ && state_ == kRunning) return total_ + (timer_->CurrentTick() - start_);
  return total_;
}

ULONG CSWatch::ResolutionFreq() { return timer_ ? timer_->TicksPerSecond() : 0; }

CSWatchMode CSWatch::WatchMode() { return CSWatchPerfCounter; }

// Only tells whether the mode is accepted; the timer picked at construction stays in use.
LONG CSWatch::WatchModeSet(CSWatchMode mode) { return mode == CSWatchPerfCounter ? 0 : -5; }
