/*
 * Serves time either from the host's monotonic clock or from a counter held in the process. The
 * machine's Clock setting picks one at first use unless SetVirtual has already done so, and
 * readings and sleeps follow that choice. In virtual mode a sleep adds its length to the counter
 * and then pauses only briefly in real time.
 */
#include <time.h>

#include <atomic>
#include <mutex>

#include <plat/clock.h>
#include <plat/root.h>

namespace plat::clock {
namespace {

std::atomic<int> gMode{-1};  // -1 not decided, 0 real, 1 virtual
std::atomic<uint64_t> gVirtualMs{0};

uint64_t RealMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

bool Virtual() {
  int m = gMode.load(std::memory_order_acquire);
  if (m < 0) {
    std::string c = machine::Get("Clock");
    int want = (c == "virtual" || c == "Virtual") ? 1 : 0;
    // A failed exchange means another thread decided first, and the reload adopts its choice.
    gMode.compare_exchange_strong(m, want);
    m = gMode.load();
  }
  return m == 1;
}

}  // namespace

uint64_t NowMs() { return Virtual() ? gVirtualMs.load() : RealMs(); }

uint64_t Now100ns() {
  if (Virtual()) return gVirtualMs.load() * 10000;
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 10000000 + uint64_t(ts.tv_nsec) / 100;
}

bool IsVirtual() { return Virtual(); }

void SetVirtual(bool on, uint64_t startMs) {
  gVirtualMs.store(startMs);
  gMode.store(on ? 1 : 0);
}

void Advance(uint64_t ms) { gVirtualMs.fetch_add(ms); }

void SleepMs(uint32_t ms) {
  if (Virtual()) {
    gVirtualMs.fetch_add(ms);
    PollPause();
    return;
  }
  timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

void PollPause() {
  timespec ts{0, 500000};
  ::nanosleep(&ts, nullptr);
}

}  // namespace plat::clock
