// The message queue of one thread: a Unix datagram socket at user/q-<tid>
// in the root for other processes, and lists that threads of this process
// fill directly (waking the owner through an eventfd). Only the owning
// thread takes messages out; the lists keep sent messages, posted messages,
// replies to this thread's own sends, the quit request and the timers.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <nt/user.h>

#include "packet.h"

namespace plat::user {

struct Timer {
  uint32_t hwnd = 0;
  UINT_PTR id = 0;
  uint32_t period = 0;
  uint64_t due = 0;
  TIMERPROC proc = nullptr;
};

class Queue {
 public:
  // The calling thread's queue, made on first use (null when the root has
  // no room for the socket).
  static std::shared_ptr<Queue> Current();
  static std::shared_ptr<Queue> CurrentIfAny();
  // The queue of a thread of this process, or null.
  static std::shared_ptr<Queue> OfThread(uint32_t tid);

  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  uint32_t tid() const { return tid_; }

  // Any thread of the process: hands a packet to this queue.
  void Push(Packet p);

  // Owner thread only. Moves arrived datagrams into the lists.
  void Drain();
  // Waits up to ms (-1 for ever) for something to arrive, on the queue or
  // on the extra descriptor (a display's connection) when there is one.
  void Wait(int ms, int extra = -1);

  // Takes the oldest sent message, false when none.
  bool TakeSend(Packet* p);
  bool HasSends();
  // Takes the reply to a send of this thread.
  bool TakeReply(uint64_t token, Packet* p);
  // The first posted message of the window filter and range; removed when
  // asked. filter: 0 any, (uint32_t)-1 thread messages only.
  bool FindPost(uint32_t filter, UINT first, UINT last, bool remove, Packet* p);
  bool HasPosts();
  // Drops posted messages of windows that were destroyed after the post.
  void PurgeGone();
  void DropWindow(uint32_t hwnd);

  void PostQuit(int code);
  bool TakeQuit(bool remove, int* code);

  std::vector<Timer>& timers() { return timers_; }

  uint64_t NextToken() { return ++tokens_; }

 private:
  explicit Queue(uint32_t tid);
  bool Open();
  // Binds the socket at the current root's address, replacing the old one.
  bool Bind();
  void FailSends(std::deque<Packet>& sends);

  const uint32_t tid_;
  int sock_ = -1;
  uint64_t generation_ = 0;  // of the root whose address sock_ is bound at
  int wake_ = -1;
  std::string path_;
  std::mutex mu_;
  std::deque<Packet> sends_, posts_;
  std::map<uint64_t, Packet> replies_;
  bool quit_ = false;
  int quitCode_ = 0;
  std::vector<Timer> timers_;
  uint64_t tokens_ = 0;
};

// Hands a packet to the queue of thread tid of process pid: directly within
// this process, else as a datagram (pid 0: a thread of any process). waitFull: wait up to 10 s for room in a
// full queue. 0, ERROR_INVALID_WINDOW_HANDLE (no such queue, the peer is
// gone) or ERROR_NOT_ENOUGH_QUOTA (still full).
DWORD Deliver(uint32_t pid, uint32_t tid, const Packet& p, bool waitFull);

}  // namespace plat::user
