// Thread queues and the delivery of packets to them.
#include "queue.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <nt/process.h>
#include <plat/clock.h>
#include <plat/root.h>

#include "windows.h"

namespace plat::user {
namespace {

// Gives a thread its packet queue and carries packets to it, from this process or another. Deliver
// first looks for the target in this process's registry and pushes straight into its lists;
// otherwise it encodes the packet and sends a datagram to the socket named after the thread id.
// The owner sleeps in Wait, calls Drain to move datagrams into the same lists, and then takes
// packets out. mu_ guards the lists and the quit state, because other threads push while the owner
// reads. A send that can no longer be served is answered with an error reply.
constexpr uint64_t kFullWaitMs = 10000;

// The entries are weak: a thread's Holder keeps its queue alive, and the registry only finds it.
struct Registry {
  std::mutex mu;
  std::map<uint32_t, std::weak_ptr<Queue>> queues;
};

Registry& Queues() {
  static auto* r = new Registry();  // outlives the thread-local queues ended at exit
  return *r;
}

// The socket address of a thread's queue. Roots may lie deeper than a socket
// path allows; then the folder is reached through a descriptor of it.
bool AddressOf(uint32_t tid, sockaddr_un* addr) {
  static std::mutex mu;
  static uint64_t generation = ~uint64_t(0);
  static std::string prefix;
  std::string p;
  {
    std::lock_guard<std::mutex> lock(mu);
    // The prefix is rebuilt only when the root's generation changes. If that fails it stays empty,
    // and each call returns false until the next change.
    if (generation != root::Generation()) {
      generation = root::Generation();
      std::string folder = root::Folder("user");
      prefix.clear();
      if (!folder.empty()) {
        // 16 bytes cover "/", "q-", up to ten digits and the final zero, which is 14 at most.
        if (folder.size() + 16 < sizeof(addr->sun_path)) {
          prefix = folder + "/";
        } else {
          int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);  // kept for the process's life
          // The prefix names the folder by descriptor number, so it holds only while dir stays
          // open: descriptor 7 gives "/proc/self/fd/7/".
          if (dir >= 0) prefix = "/proc/self/fd/" + std::to_string(dir) + "/";
        }
      }
    }
    p = prefix;
  }
  if (p.empty()) return false;
  p += "q-" + std::to_string(tid);
  // The zeros also end the path, which Bind later reads as a C string.
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, p.data(), p.size());
  return true;
}

int SendSocket() {
  static const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return fd;
}

struct Holder {
  std::shared_ptr<Queue> queue;
  ~Holder() {
    if (!queue) return;
    // Runs while the queue is still held, so CurrentIfAny can still find it. The reset after it
    // may not destroy the queue at once: a Deliver on another thread can hold a reference for a
    // moment.
    ForgetThreadWindows(queue->tid());
    queue.reset();
  }
};

thread_local Holder tHolder;

}  // namespace

Queue::Queue(uint32_t tid) : tid_(tid) {}

bool Queue::Open() {
  // Must not block: Drain reads it even when nothing was pushed.
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return wake_ >= 0 && Bind();
}

bool Queue::Bind() {
  generation_ = root::Generation();
  sockaddr_un addr;
  if (!AddressOf(tid_, &addr)) return false;
  // The new socket is bound before the old one is touched, so a failure here leaves the old one in
  // use.
  const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (sock < 0) return false;
  ::unlink(addr.sun_path);  // a thread of this id has ended: ids of live threads are unique
  if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(sock);
    return false;
  }
  if (sock_ >= 0) {
    Drain();  // what reached the old address is kept
    ::close(sock_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  sock_ = sock;
  path_ = addr.sun_path;
  return true;
}

Queue::~Queue() {
  {
    std::lock_guard<std::mutex> lock(Queues().mu);
    auto it = Queues().queues.find(tid_);
    // This queue's own weak entry has expired by now. One that is still alive belongs to a newer
    // queue with the same id and must stay. The lock ends before FailSends, which can come back to
    // the registry through Deliver.
    if (it != Queues().queues.end() && it->second.expired()) Queues().queues.erase(it);
  }
  // Whoever waits on a send to this thread learns that it will not be served.
  Drain();
  if (sock_ >= 0) {
    ::close(sock_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  if (wake_ >= 0) ::close(wake_);
  FailSends(sends_);
}

std::shared_ptr<Queue> Queue::Current() {
  if (tHolder.queue) {
    // A thread that outlives a change of root is reached at the new root's
    // address from then on: other processes look for it only there.
    if (tHolder.queue->generation_ != root::Generation()) tHolder.queue->Bind();
    return tHolder.queue;
  }
  // The constructor is private, so make_shared could not reach it.
  std::shared_ptr<Queue> q(new Queue(GetCurrentThreadId()));
  if (!q->Open()) return nullptr;
  {
    std::lock_guard<std::mutex> lock(Queues().mu);
    Queues().queues[q->tid_] = q;
  }
  tHolder.queue = q;
  return q;
}

std::shared_ptr<Queue> Queue::CurrentIfAny() { return tHolder.queue; }

std::shared_ptr<Queue> Queue::OfThread(uint32_t tid) {
  std::lock_guard<std::mutex> lock(Queues().mu);
  auto it = Queues().queues.find(tid);
  // lock() gives null for a queue that is being destroyed but is not yet erased.
  return it == Queues().queues.end() ? nullptr : it->second.lock();
}

void Queue::Push(Packet p) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    switch (p.kind) {
      case PacketKind::Post: posts_.push_back(std::move(p)); break;
      case PacketKind::Send: sends_.push_back(std::move(p)); break;
      case PacketKind::Reply: replies_[p.token] = std::move(p); break;
    }
  }
  // Written after the packet is in its list, so an owner that wakes finds it there.
  if (wake_ >= 0) {
    uint64_t one = 1;
    ssize_t r = ::write(wake_, &one, sizeof one);
    (void)r;  // the counter only wakes the owner; a full counter still wakes it
  }
}

void Queue::Drain() {
  if (wake_ >= 0) {
    uint64_t v;
    // One read takes the whole count and sets it to zero, however many pushes there were.
    ssize_t r = ::read(wake_, &v, sizeof v);
    (void)r;
  }
  if (sock_ < 0) return;
  uint8_t buf[4096];
  for (;;) {
    // MSG_TRUNC returns the datagram's real length: one of 5000 bytes gives 5000, exceeds the
    // buffer and is dropped instead of being decoded from its first 4096 bytes.
    ssize_t n = ::recv(sock_, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0) return;
    Packet p;
    if (size_t(n) > sizeof buf || !Decode(buf, size_t(n), &p)) continue;  // not one of ours: dropped
    if (p.kind != PacketKind::Reply && !p.hasText) {
      // A pointer from another process would be read here as ours.
      if (CarriesPointer(p.message)) {
        // A refused send is answered so that its sender does not wait for nothing; a refused post
        // just disappears.
        if (p.kind == PacketKind::Send) {
          std::deque<Packet> refused{std::move(p)};
          FailSends(refused);
        }
        continue;
      }
      if (p.message == WM_WININICHANGE) p.lParam = 0;
    }
    std::lock_guard<std::mutex> lock(mu_);
    switch (p.kind) {
      case PacketKind::Post: posts_.push_back(std::move(p)); break;
      case PacketKind::Send: sends_.push_back(std::move(p)); break;
      case PacketKind::Reply: replies_[p.token] = std::move(p); break;
    }
  }
}

void Queue::Wait(int ms, int extra) {
  // A push made before this call leaves the counter above zero, so poll returns at once and no
  // wake-up is lost.
  pollfd fds[3] = {{sock_, POLLIN, 0}, {wake_, POLLIN, 0}, {extra, POLLIN, 0}};
  ::poll(fds, extra >= 0 ? 3 : 2, ms);
}

bool Queue::TakeSend(Packet* p) {
  std::lock_guard<std::mutex> lock(mu_);
  if (sends_.empty()) return false;
  *p = std::move(sends_.front());
  sends_.pop_front();
  return true;
}

bool Queue::HasSends() {
  std::lock_guard<std::mutex> lock(mu_);
  return !sends_.empty();
}

bool Queue::TakeReply(uint64_t token, Packet* p) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = replies_.find(token);
  if (it == replies_.end()) return false;
  *p = std::move(it->second);
  replies_.erase(it);
  return true;
}

bool Queue::FindPost(uint32_t filter, UINT first, UINT last, bool remove, Packet* p) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = posts_.begin(); it != posts_.end(); ++it) {
    // Filter 0 skips nothing, -1 skips packets that have a window, and 0x20 skips all but those of
    // window 0x20.
    if (filter == uint32_t(-1) ? it->hwnd != 0 : (filter && it->hwnd != filter)) continue;
    // The range includes both ends; 0 and 0 together mean no range.
    if ((first || last) && (it->message < first || it->message > last)) continue;
    *p = *it;
    if (remove) posts_.erase(it);
    return true;
  }
  return false;
}

void Queue::PurgeGone() {
  std::lock_guard<std::mutex> lock(mu_);
  // Thread messages have hwnd 0 and stay.
  std::erase_if(posts_, [](const Packet& p) { return p.hwnd && !LocalWindow(p.hwnd); });
}

bool Queue::HasPosts() {
  std::lock_guard<std::mutex> lock(mu_);
  return !posts_.empty() || quit_;
}

void Queue::DropWindow(uint32_t hwnd) {
  std::deque<Packet> failed;
  {
    std::lock_guard<std::mutex> lock(mu_);
    std::erase_if(posts_, [&](const Packet& p) { return p.hwnd == hwnd; });
    for (auto it = sends_.begin(); it != sends_.end();) {
      if (it->hwnd == hwnd) {
        // Set aside and answered after the lock is released: the reply may go to this same queue,
        // whose Push takes mu_ again.
        failed.push_back(std::move(*it));
        it = sends_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // timers_ is not guarded by mu_, so this belongs on the owning thread.
  std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd; });
  FailSends(failed);
}

void Queue::FailSends(std::deque<Packet>& sends) {
  for (auto& s : sends) {
    Packet r;
    r.kind = PacketKind::Reply;
    r.hwnd = s.hwnd;
    // The sender finds its reply by this token in TakeReply.
    r.token = s.token;
    r.error = ERROR_INVALID_WINDOW_HANDLE;
    Deliver(s.senderPid, s.senderTid, r, false);
  }
  sends.clear();
}

void Queue::PostQuit(int code) {
  std::lock_guard<std::mutex> lock(mu_);
  quit_ = true;
  quitCode_ = code;
}

bool Queue::TakeQuit(bool remove, int* code) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!quit_) return false;
  *code = quitCode_;
  if (remove) quit_ = false;
  return true;
}

DWORD Deliver(uint32_t pid, uint32_t tid, const Packet& p, bool waitFull) {
  if (pid == 0 || pid == uint32_t(::getpid())) {
    if (auto q = Queue::OfThread(tid)) {
      q->Push(p);
      return 0;
    }
    // With pid 0 the thread may live in another process, so the socket is tried next; with our own
    // pid the search ends here.
    if (pid) return ERROR_INVALID_WINDOW_HANDLE;
  }
  sockaddr_un addr;
  if (!AddressOf(tid, &addr) || SendSocket() < 0) return ERROR_INVALID_WINDOW_HANDLE;
  const std::vector<uint8_t> bytes = Encode(p);
  const uint64_t deadline = clock::NowMs() + kFullWaitMs;
  for (;;) {
    ssize_t n = ::sendto(SendSocket(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (n == ssize_t(bytes.size())) return 0;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) {
      // Without waitFull the first full queue ends the attempt; with it, the send is repeated
      // until the deadline set before the loop.
      if (!waitFull || clock::NowMs() >= deadline) return ERROR_NOT_ENOUGH_QUOTA;
      clock::PollPause();
      continue;
    }
    return ERROR_INVALID_WINDOW_HANDLE;  // ECONNREFUSED, ENOENT: nobody serves that queue
  }
}

}  // namespace plat::user
