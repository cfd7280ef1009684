// Worker threads that share out a few tasks and are back before Run returns:
// a band's planes are diffused side by side, row after row, so the hand-over
// has to cost far less than a row's work. Tasks are claimed, not assigned:
// a member that is late (its processor busy with another program) leaves its
// share to the others, so a crowded machine costs no more than one thread.
// Members spin a short while for the next row before they sleep.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace htengine {

class Crew {
 public:
  using Task = void (*)(void* context, int task);

  // `members` counts the caller too: a crew of 1 runs everything inline.
  explicit Crew(int members);
  ~Crew();
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  int Members() const { return static_cast<int>(threads_.size()) + 1; }
  // task(context, t) for every t in [0, count), the caller taking its share.
  void Run(Task task, void* context, int count);

 private:
  void Serve();
  // Claims and runs tasks of `generation` (a ticket's high half) while any
  // is left.
  void Work(uint64_t generation);

  std::vector<std::thread> threads_;
  std::atomic<uint64_t> ticket_{0};  // see crew.cpp
  std::atomic<uint32_t> generation_{0};  // the ticket's, for members to sleep on
  std::atomic<int> done_{0};
  Task task_ = nullptr;
  void* context_ = nullptr;
  std::atomic<bool> stop_{false};
};

// Processors this process may run on (at least 1).
int UsableProcessors();

}  // namespace htengine
