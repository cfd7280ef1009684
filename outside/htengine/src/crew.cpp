#include "crew.h"

#include <sched.h>

#include <chrono>

namespace htengine {
namespace {

// Rows come back to back within a band; between bands (while the caller
// renders the next one) a member sleeps instead of burning a processor.
// Past a short busy spin a waiter yields, so that on a crowded processor it
// does not hold up the thread it waits for.
constexpr auto kSpin = std::chrono::microseconds(60);
constexpr int kBusySpins = 256;

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Returns once `value` no longer holds `old`.
template <typename T>
T AwaitChange(const std::atomic<T>& value, T old) {
  T now = value.load(std::memory_order_acquire);
  if (now != old) return now;
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (int i = 1;; ++i) {
    if (i < kBusySpins)
      Relax();
    else
      sched_yield();
    now = value.load(std::memory_order_acquire);
    if (now != old) return now;
    if ((i & 63) == 0 && std::chrono::steady_clock::now() > until) break;
  }
  for (;;) {
    value.wait(old, std::memory_order_acquire);
    now = value.load(std::memory_order_acquire);
    if (now != old) return now;
  }
}

}  // namespace

void AwaitAtLeast(const std::atomic<int32_t>& value, int32_t target) {
  for (int32_t now = value.load(std::memory_order_acquire); now < target;) now = AwaitChange(value, now);
}

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

// A ticket: the generation in bits 63..32, the generation's task count in
// 31..16 and the next task to claim in 15..0, all in one word, so that a
// member late for one generation can claim no task of the next.
namespace {
constexpr uint64_t kGenerationMask = ~uint64_t{0xFFFFFFFF};
uint64_t NextTask(uint64_t ticket) { return ticket & 0xFFFF; }
uint64_t TaskCount(uint64_t ticket) { return (ticket >> 16) & 0xFFFF; }
}  // namespace

Crew::Crew(int members) {
  for (int m = 1; m < members; ++m) threads_.emplace_back([this] { Serve(); });
}

Crew::~Crew() {
  if (threads_.empty()) return;
  stop_ = true;
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void Crew::Work(uint64_t generation) {
  uint64_t ticket = ticket_.load(std::memory_order_acquire);
  while ((ticket & kGenerationMask) == generation && NextTask(ticket) < TaskCount(ticket)) {
    if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      continue;
    // The claim holds the caller in Wait, so the task is still the one set
    // before this generation went out.
    task_(context_, static_cast<int>(NextTask(ticket)));
    done_.fetch_add(1, std::memory_order_release);
    done_.notify_all();
    ticket = ticket_.load(std::memory_order_acquire);
  }
}

void Crew::Start(Task task, void* context, int count) {
  // Every task of the last generation is done, so nobody reads these now.
  task_ = task;
  context_ = context;
  count_ = count;
  done_.store(0, std::memory_order_relaxed);
  const uint32_t next = generation_.load(std::memory_order_relaxed) + 1;
  const uint64_t generation = uint64_t{next} << 32;
  ticket_.store(generation | (uint64_t(count) << 16), std::memory_order_release);
  generation_.store(next, std::memory_order_release);
  generation_.notify_all();
}

void Crew::Wait() {
  for (int finished = done_.load(std::memory_order_acquire); finished != count_;)
    finished = AwaitChange(done_, finished);
}

void Crew::Serve() {
  // From the crew's first generation: a member that starts late still sees
  // every generation after it, the last one being the end of the crew.
  uint32_t seen = 0;
  for (;;) {
    seen = AwaitChange(generation_, seen);
    if (stop_) return;
    Work(uint64_t{seen} << 32);
  }
}

}  // namespace htengine
