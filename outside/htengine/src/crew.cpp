#include "crew.h"

#include <sched.h>

#include <chrono>

namespace htengine {
namespace {

// Rows come back to back within a band; between bands (while the caller
// renders the next one) a member sleeps instead of burning a processor.
constexpr auto kSpin = std::chrono::microseconds(100);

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
    Relax();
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

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

Crew::Crew(int members) {
  for (int m = 1; m < members; ++m) threads_.emplace_back([this, m] { Serve(m); });
}

Crew::~Crew() {
  if (threads_.empty()) return;
  stop_ = true;
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void Crew::Run(Task task, void* context) {
  if (threads_.empty()) {
    task(context, 0);
    return;
  }
  task_ = task;
  context_ = context;
  pending_.store(static_cast<int>(threads_.size()), std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  task(context, 0);
  for (int left = pending_.load(std::memory_order_acquire); left != 0;) left = AwaitChange(pending_, left);
}

void Crew::Serve(int member) {
  uint32_t seen = 0;
  for (;;) {
    seen = AwaitChange(generation_, seen);
    if (stop_) return;
    task_(context_, member);
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
  }
}

}  // namespace htengine
