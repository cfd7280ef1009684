// Worker threads for a band: each member takes one long task (a group of
// planes through the whole band) while the caller goes on with its own work,
// and the tasks meet the caller through counters (AwaitAtLeast). Members spin
// a short while for the next band before they sleep.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace htengine {

class Crew {
 public:
  using Task = void (*)(void* context, int task);

  // `members` counts the caller too, who takes no task.
  explicit Crew(int members);
  ~Crew();
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  int Members() const { return static_cast<int>(threads_.size()) + 1; }
  // task(context, t) for every t in [0, count) on the members, while the
  // caller returns at once; count is at most Members() - 1, so that no task
  // waits for another to end.
  void Start(Task task, void* context, int count);
  // Returns once every task of the last Start has ended.
  void Wait();

 private:
  void Serve();
  // Claims and runs tasks of `generation` (a ticket's high half) while any
  // is left.
  void Work(uint64_t generation);

  std::vector<std::thread> threads_;
  std::atomic<uint64_t> ticket_{0};  // see crew.cpp
  std::atomic<uint32_t> generation_{0};  // the ticket's, for members to sleep on
  std::atomic<int> done_{0};
  int count_ = 0;
  Task task_ = nullptr;
  void* context_ = nullptr;
  std::atomic<bool> stop_{false};
};

// Returns once `value` is at least `target`: a short spin, then a sleep until
// a store to it is notified.
void AwaitAtLeast(const std::atomic<int32_t>& value, int32_t target);

// Processors this process may run on (at least 1).
int UsableProcessors();

}  // namespace htengine
