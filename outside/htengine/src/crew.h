// Worker threads that run one task each, all at once, and are back before
// Run returns: a band's planes are diffused side by side, row after row, so
// the hand-over has to cost far less than a row's work. Members spin a short
// while for the next row before they sleep.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace htengine {

class Crew {
 public:
  using Task = void (*)(void* context, int member);

  // `members` counts the caller too: a crew of 1 runs everything inline.
  explicit Crew(int members);
  ~Crew();
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  int Members() const { return static_cast<int>(threads_.size()) + 1; }
  // task(context, m) for every member m, member 0 on the calling thread.
  void Run(Task task, void* context);

 private:
  void Serve(int member);

  std::vector<std::thread> threads_;
  std::atomic<uint32_t> generation_{0};
  std::atomic<int> pending_{0};
  Task task_ = nullptr;
  void* context_ = nullptr;
  bool stop_ = false;
};

// Processors this process may run on (at least 1).
int UsableProcessors();

}  // namespace htengine
