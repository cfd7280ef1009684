// Posting, sending and taking messages; timers; waits on queues.
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <nt/process.h>
#include <nt/sync.h>
#include <nt/user.h>
#include <plat/clock.h>
#include <plat/kobject.h>
#include <plat/process.h>
#include <plat/text.h>
#include <plat/user.h>

#include "backend.h"
#include "queue.h"
#include "table.h"
#include "windows.h"

namespace plat::user {
namespace {

// How often a waiting sender looks whether the receiver still exists.
constexpr int kLivenessPollMs = 20;
// A filter value for messages and timers without a window; 0 as a filter means no restriction.
constexpr uint32_t kThreadOnly = uint32_t(-1);

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Cut to 32 bits, so the value wraps after about 49.7 days; the deadlines below use the 64-bit
// clock instead.
uint32_t Now32() { return uint32_t(clock::NowMs()); }

// Text of a marshalled message as the receiving window reads it. A message
// taken from the queue keeps its text until 16 more have been taken.
struct TextRing {
  std::u16string wide[16];
  std::string ansi[16];
  unsigned next = 0;
};
thread_local TextRing tTexts;

// Wide and ANSI texts share one counter, so a slot is reused after 16 calls of either kind. The
// pointer returned is into this thread's ring and must not be freed.
LPARAM KeepText(const std::u16string& text, bool unicode) {
  unsigned i = tTexts.next++ % 16;
  if (unicode) {
    tTexts.wide[i] = text;
    return reinterpret_cast<LPARAM>(tTexts.wide[i].c_str());
  }
  tTexts.ansi[i] = WideToAnsi(text);
  return reinterpret_cast<LPARAM>(tTexts.ansi[i].c_str());
}

Packet Outgoing(PacketKind kind, uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam, uint32_t senderTid) {
  Packet p;
  p.kind = kind;
  p.hwnd = hwnd;
  p.message = message;
  p.wParam = wParam;
  p.lParam = lParam;
  p.time = Now32();
  p.senderPid = uint32_t(::getpid());
  p.senderTid = senderTid;
  return p;
}

// Fills the parts of a packet that depend on where it goes. False (with the
// error set) for a pointer the receiver could not read.
bool Marshal(Packet& p, bool foreign, bool ansi) {
  // The text travels inside the packet even within the process, because a poster may free its
  // string before the message is read. lParam is cleared here and pointed at a copy on the
  // receiving side.
  if (p.message == WM_WININICHANGE && p.lParam) {
    p.hasText = true;
    p.text = ansi ? AnsiToWide(reinterpret_cast<const char*>(p.lParam))
                  : std::u16string(WideView(reinterpret_cast<const WCHAR*>(p.lParam)));
    if (p.text.size() > kMaxPacketText) p.text.resize(kMaxPacketText);
    p.lParam = 0;
    return true;
  }
  // A pointer means nothing in another process, so such a message is refused rather than passed on
  // with a bad address.
  if (foreign && CarriesPointer(p.message)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return false;
  }
  return true;
}

// The sender of the message this thread is handling; 0 stands for this
// process. Nested handlers keep their own and give the outer one back.
thread_local uint32_t tSenderPid = 0;

class SenderScope {
 public:
  // This process is stored as 0, the same value a thread starts with, so MessageSenderProcess
  // needs one test to cover both.
  explicit SenderScope(uint32_t pid) : saved_(tSenderPid) { tSenderPid = pid == uint32_t(::getpid()) ? 0 : pid; }
  ~SenderScope() { tSenderPid = saved_; }
  SenderScope(const SenderScope&) = delete;
  SenderScope& operator=(const SenderScope&) = delete;

 private:
  uint32_t saved_;
};

// The posted message that GetMessage or PeekMessage handed out last, and
// who posted it: DispatchMessage of that same message handles it as sent
// by that process; any other MSG is the thread's own.
struct LastPost {
  MSG msg{};
  uint32_t senderPid = 0;
};
thread_local LastPost tLastPost;

// The time is compared too, so a message with the same contents but another time stamp is not
// taken for the posted one.
bool SameMessage(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
         a.time == b.time;
}

// Runs a sent message in this thread and answers with the sender's token, by which the waiting
// Send recognises its reply. An answer goes out even when the window is missing or belongs to
// another thread; without it the sender would go on waiting.
void ServeSend(const Packet& s) {
  Packet r;
  r.kind = PacketKind::Reply;
  r.hwnd = s.hwnd;
  r.token = s.token;
  auto w = LocalWindow(s.hwnd);
  if (!w || w->tid != GetCurrentThreadId()) {
    r.error = ERROR_INVALID_WINDOW_HANDLE;
  } else {
    // These strings own the text that lParam points to, so they must live until CallProc has
    // returned; a handler that wants the text later has to copy it.
    std::u16string wide;
    std::string ansi;
    LPARAM l = LPARAM(s.lParam);
    if (s.hasText) {
      if (w->unicode) {
        wide = s.text;
        l = reinterpret_cast<LPARAM>(wide.c_str());
      } else {
        ansi = WideToAnsi(s.text);
        l = reinterpret_cast<LPARAM>(ansi.c_str());
      }
    }
    SenderScope sender(s.senderPid);
    r.result = CallProc(w, s.message, WPARAM(s.wParam), l);
  }
  Deliver(s.senderPid, s.senderTid, r, true);  // a sender that has gone needs no answer
}

void MarkIdleOnce() {
  // The exchange lets just one thread through, so the process is marked once, when a message loop
  // first finds nothing to hand out.
  static std::atomic<bool> marked{false};
  if (!marked.exchange(true)) table::MarkIdle();
}

// Both bounds 0 means every message; otherwise both ends are included.
bool InRange(UINT m, UINT first, UINT last) { return (!first && !last) || (m >= first && m <= last); }

// Gives out the first due timer in list order, not the one longest overdue. Without remove the
// timer stays due and is found again by the next call.
bool DueTimer(Queue& q, uint32_t filter, UINT first, UINT last, bool remove, MSG* msg) {
  if (!InRange(WM_TIMER, first, last)) return false;
  const uint64_t now = clock::NowMs();
  for (auto& t : q.timers()) {
    if (filter == kThreadOnly ? t.hwnd != 0 : (filter && t.hwnd != filter)) continue;
    if (t.due > now) continue;
    *msg = MSG{HwndOf(t.hwnd), WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), uint32_t(now), {0, 0}};
    // Counted from now, so missed ticks are not made up: a timer of period 10 due at 100 but taken
    // at 135 gives one message and is next due at 145.
    if (remove) t.due = now + t.period;
    return true;
  }
  return false;
}

// How long the owner may sleep before a timer falls due (-1: no timer).
int TimerWait(Queue& q) {
  if (q.timers().empty()) return -1;
  if (clock::IsVirtual()) return 1;  // virtual time moves without waking us
  const uint64_t now = clock::NowMs();
  uint64_t next = UINT64_MAX;
  for (const auto& t : q.timers()) next = std::min(next, t.due);
  // An overdue timer gives 0, one due in 250 ms gives 250, and a distant one is cut to 1000, after
  // which the loop looks again.
  return next <= now ? 0 : int(std::min<uint64_t>(next - now, 1000));
}

// 1 a message, 0 none (or WM_QUIT for GetMessage), -1 error.
int Next(MSG* msg, HWND window, UINT first, UINT last, bool remove, bool wait, bool ansi) {
  // Fail returns FALSE, which is 0, so subtracting 1 gives the -1 that reports an error.
  if (!msg) return Fail(ERROR_INVALID_PARAMETER) - 1;
  auto q = Queue::Current();
  if (!q) return Fail(ERROR_NOT_ENOUGH_MEMORY) - 1;
  uint32_t filter = 0;
  if (window == reinterpret_cast<HWND>(LONG_PTR(-1))) {
    filter = kThreadOnly;
  } else if (window) {
    filter = Handle32(window);
    auto w = LocalWindow(filter);
    // A thread can take messages only for its own windows; the queue searched below is that of the
    // calling thread.
    if (!w || w->tid != q->tid()) return Fail(ERROR_INVALID_WINDOW_HANDLE) - 1;
  }
  WindowBackend* backend = Backend();
  for (;;) {
    if (backend) backend->Serve();
    // Each pass goes in a fixed order: sends are served first, then a matching post is taken, then
    // the quit request, then a due timer. WM_QUIT thus comes only when no post matches the filter,
    // and a steady flow of posts holds timers back.
    q->Drain();
    Packet p;
    while (q->TakeSend(&p)) ServeSend(p);
    q->PurgeGone();
    if (q->FindPost(filter, first, last, remove, &p)) {
      *msg = MSG{HwndOf(p.hwnd), p.message, WPARAM(p.wParam), LPARAM(p.lParam), p.time, {0, 0}};
      if (p.hasText) {
        auto w = LocalWindow(p.hwnd);
        // The window decides between wide and ANSI text; a thread message has no window, so the
        // variant of the call decides.
        msg->lParam = KeepText(p.text, w ? w->unicode : !ansi);
      }
      // Only a removed message is remembered. A peek that leaves it in the queue must not change
      // whose message DispatchMessageW thinks it is handling.
      if (remove) tLastPost = LastPost{*msg, p.senderPid};
      return 1;
    }
    int code = 0;
    if (InRange(WM_QUIT, first, last) && q->TakeQuit(remove, &code)) {
      *msg = MSG{nullptr, WM_QUIT, WPARAM(code), 0, Now32(), {0, 0}};
      return 1;
    }
    if (DueTimer(*q, filter, first, last, remove, msg)) return 1;
    MarkIdleOnce();
    // PeekMessage leaves here with nothing found, so it neither refreshes the display nor sleeps.
    if (!wait) return 0;
    // The display shows the model as it stands whenever the loop goes idle.
    if (backend && backend->Refresh()) continue;
    // The sleep ends in time for the next timer; the backend's descriptor is passed along so that
    // the display's input can be waited for together with the queue.
    q->Wait(TimerWait(*q), backend ? backend->Descriptor() : -1);
  }
}

BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool ansi, bool waitFull = true) {
  // Without a window the message goes to the calling thread. ANSI text is widened first, because
  // PostThreadMessageW reads it as wide; the ring slot need only last until Marshal copies it.
  if (!window) return PostThreadMessageW(GetCurrentThreadId(), message, wParam,
                                         message == WM_WININICHANGE && ansi && lParam
                                             ? KeepText(AnsiToWide(reinterpret_cast<const char*>(lParam)), true)
                                             : lParam);
  if (window == HWND_BROADCAST) {
    // One receiver that does not serve its queue must not hold up the others.
    for (const auto& w : table::List(true)) Post(HwndOf(w.handle), message, wParam, lParam, ansi, false);
    return TRUE;
  }
  WindowInfo info;
  if (!table::Get(Handle32(window), &info)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  Packet p = Outgoing(PacketKind::Post, info.handle, message, wParam, lParam, GetCurrentThreadId());
  if (!Marshal(p, info.pid != ::getpid(), ansi)) return FALSE;
  if (DWORD e = Deliver(uint32_t(info.pid), info.tid, p, waitFull)) return Fail(e);
  return TRUE;
}

// timeoutMs < 0 waits for the answer however long it takes; otherwise the
// wait ends once the platform clock has passed the deadline (ERROR_TIMEOUT),
// and the message stays with the receiver. *failed is set on every failure.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool ansi, int64_t timeoutMs = -1,
             bool* failed = nullptr) {
  // Hides the outer Fail, so that each error return below also sets *failed; a plain 0 could be a
  // valid answer from the window.
  auto Fail = [failed](DWORD code) {
    if (failed) *failed = true;
    return plat::user::Fail(code);
  };
  WindowInfo info;
  if (!table::Get(Handle32(window), &info)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  const bool foreign = info.pid != ::getpid();
  // A send to a window of the same thread is a direct call: no packet, no queue and no timeout, as
  // waiting for its own reply would block the thread.
  if (!foreign && info.tid == GetCurrentThreadId()) {
    auto w = LocalWindow(info.handle);
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    SenderScope sender{uint32_t(::getpid())};
    return CallProc(w, message, wParam, lParam);
  }
  auto q = Queue::Current();
  if (!q) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  Packet p = Outgoing(PacketKind::Send, info.handle, message, wParam, lParam, q->tid());
  // Tokens keep nested sends apart: a handler served during the wait below may itself send and
  // wait on this same queue.
  p.token = q->NextToken();
  // Within the process the sender's memory stays readable while it waits.
  if (foreign && !Marshal(p, true, ansi)) {
    if (failed) *failed = true;
    return FALSE;
  }
  if (DWORD e = Deliver(uint32_t(info.pid), info.tid, p, true)) return Fail(e);
  const uint64_t deadline = timeoutMs < 0 ? 0 : clock::NowMs() + uint64_t(timeoutMs);
  for (bool receiverGone = false;;) {
    q->Drain();
    Packet r;
    if (q->TakeReply(p.token, &r)) {
      if (r.error) return Fail(r.error);
      return LRESULT(r.result);
    }
    if (receiverGone) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    bool served = false;
    // Sends from others are served during the wait. Without this, two threads sending to each
    // other would each wait for the other for ever.
    while (q->TakeSend(&r)) {
      ServeSend(r);
      served = true;
    }
    // Handlers may have run for long, so the reply is looked for again before the receiver and the
    // deadline are checked.
    if (served) continue;
    // Look once more for a reply that came just before the receiver went.
    if (!table::Get(info.handle, nullptr)) {
      receiverGone = true;
      continue;
    }
    if (timeoutMs >= 0) {
      if (clock::NowMs() >= deadline) {
        return Fail(ERROR_TIMEOUT);
      }
      // Virtual time moves without waking us: look again soon.
      if (clock::IsVirtual()) {
        clock::PollPause();
        continue;
      }
      // With 500 ms left this sleeps at most 20 ms, with 7 ms left at most 7, so both a vanished
      // receiver and the deadline are noticed soon.
      q->Wait(int(std::min<uint64_t>(kLivenessPollMs, deadline - clock::NowMs())));
      continue;
    }
    q->Wait(kLivenessPollMs);
  }
}

}  // namespace

}  // namespace plat::user

using namespace plat::user;

BOOL WINAPI GetMessageW(LPMSG msg, HWND window, UINT first, UINT last) {
  int r = Next(msg, window, first, last, true, true, false);
  // An error is -1, which also counts as true, so a loop that tests only for nonzero goes on after
  // one. Next rejects a null msg with -1, so msg is not read in that case.
  return r < 0 ? -1 : msg->message != WM_QUIT;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
  int r = Next(msg, window, first, last, true, true, true);
  return r < 0 ? -1 : msg->message != WM_QUIT;
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
  return Next(msg, window, first, last, (remove & PM_REMOVE) != 0, false, false) > 0;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
  return Next(msg, window, first, last, (remove & PM_REMOVE) != 0, false, true) > 0;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a procedure this thread gave SetTimer is called: lParam may come from anyone's post.
    auto q = Queue::CurrentIfAny();
    // A thread without a queue has no timers, so there is no procedure to match and the message is
    // dropped.
    if (!q) return 0;
    for (const auto& t : q->timers()) {
      if (t.hwnd == Handle32(msg->hwnd) && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
        t.proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        // Leaves at once after the call: the procedure may set or kill timers, which changes the
        // list this loop walks.
        return 0;
      }
    }
    return 0;
  }
  if (!msg->hwnd) return 0;
  auto w = LocalWindow(Handle32(msg->hwnd));
  if (!w || w->tid != GetCurrentThreadId()) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // A posted message is handled in its poster's name. A MSG the program filled in itself, or an
  // older one, counts as coming from this process.
  const bool posted = tLastPost.senderPid && SameMessage(*msg, tLastPost.msg);
  SenderScope sender(posted ? tLastPost.senderPid : uint32_t(::getpid()));
  return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

uint32_t plat::user::MessageSenderProcess() { return tSenderPid ? tSenderPid : uint32_t(::getpid()); }

LRESULT WINAPI DispatchMessageA(const MSG* msg) { return DispatchMessageW(msg); }

BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

void WINAPI PostQuitMessage(int exitCode) {
  if (auto q = Queue::Current()) q->PostQuit(exitCode);
}

UINT WINAPI RegisterWindowMessageW(LPCWSTR name) {
  // The name must have 1 to 127 characters. Fail's FALSE becomes 0 here, which no registered
  // message uses as its number.
  if (!name || !*name || plat::WideLength(name) > 127) return Fail(ERROR_INVALID_PARAMETER);
  UINT m = table::RegisterMessage(plat::WideView(name));
  if (!m) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return m;
}

UINT WINAPI RegisterWindowMessageA(LPCSTR name) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string w = plat::AnsiToWide(name);
  return RegisterWindowMessageW(w.c_str());
}

BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Post(window, message, wParam, lParam, false);
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Post(window, message, wParam, lParam, true);
}

BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  Packet p = Outgoing(PacketKind::Post, 0, message, wParam, lParam, GetCurrentThreadId());
  // Read before the next line may create the calling thread's queue, which is why Marshal's
  // argument below also compares the thread ids.
  const bool local = bool(Queue::OfThread(threadId));
  if (threadId == GetCurrentThreadId() && !Queue::Current()) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (!Marshal(p, !local && threadId != GetCurrentThreadId(), false)) return FALSE;
  // The caller gave a thread and no window, so an invalid window error is turned into one about
  // the thread id.
  if (DWORD e = Deliver(0, threadId, p, true)) return Fail(e == ERROR_INVALID_WINDOW_HANDLE ? ERROR_INVALID_THREAD_ID : e);
  return TRUE;
}

LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Send(window, message, wParam, lParam, false);
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Send(window, message, wParam, lParam, true);
}

LRESULT WINAPI SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                                   PDWORD_PTR result) {
  bool failed = false;
  // timeoutMs is unsigned and widens to a value of 0 or more, so this call does not select Send's
  // endless wait. The failed flag tells an answer of 0 from a failure.
  const LRESULT r = Send(window, message, wParam, lParam, false, timeoutMs, &failed);
  if (result) *result = failed ? 0 : DWORD_PTR(r);
  return failed ? 0 : 1;
}

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT ms, TIMERPROC proc) {
  if (window) {
    auto w = LocalWindow(Handle32(window));
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    // Timers live in the queue of the thread that sets them, so a window of another thread cannot
    // be given one here.
    if (w->tid != GetCurrentThreadId()) return Fail(ERROR_ACCESS_DENIED);
  }
  auto q = Queue::Current();
  if (!q) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  auto& timers = q->timers();
  const uint32_t hwnd = Handle32(window);
  if (!window) {
    // A thread timer gets an id of its own unless an existing one is renewed.
    bool renew = false;
    for (const auto& t : timers) renew |= (t.hwnd == 0 && t.id == id && id != 0);
    if (!renew) {
      // Finds the smallest free id from 1 up: with thread timers 1 and 2 running, a new one gets
      // 3, whatever id the caller passed.
      id = 1;
      for (bool taken = true; taken;) {
        taken = false;
        for (const auto& t : timers)
          if (t.hwnd == 0 && t.id == id) taken = true;
        if (taken) ++id;
      }
    }
  }
  const uint32_t period = std::max<UINT>(ms, 10);  // the shortest period a timer runs at
  // An existing timer with the same window and id is renewed in place: period, due time and
  // procedure are replaced and no second entry is made.
  for (auto& t : timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.period = period;
      t.due = plat::clock::NowMs() + period;
      t.proc = proc;
      return window ? (id ? id : 1) : id;
    }
  }
  timers.push_back(Timer{hwnd, id, period, plat::clock::NowMs() + period, proc});
  return window ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
  auto q = Queue::CurrentIfAny();
  if (!q) return Fail(ERROR_INVALID_PARAMETER);
  const uint32_t hwnd = Handle32(window);
  auto& timers = q->timers();
  size_t before = timers.size();
  std::erase_if(timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // The size shows whether an entry was erased; killing a timer that does not exist is an error.
  return timers.size() != before ? TRUE : Fail(ERROR_INVALID_PARAMETER);
}

DWORD WINAPI WaitForInputIdle(HANDLE process, DWORD ms) {
  const pid_t pid = plat::process::PidOf(process);
  if (pid < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // The sum is made in 64 bits and does not wrap; for INFINITE it is computed but not consulted.
  const uint64_t deadline = plat::clock::NowMs() + ms;
  for (;;) {
    // The calling process counts as idle already, since waiting for itself could block the very
    // thread that would make it so.
    int state = pid == ::getpid() ? 1 : table::IdleState(pid);
    if (state > 0) return 0;
    if (state < 0) {
      SetLastError(ERROR_INVALID_HANDLE);  // ended before its first idle moment
      return WAIT_FAILED;
    }
    if (ms != INFINITE && plat::clock::NowMs() >= deadline) return WAIT_TIMEOUT;
    plat::clock::PollPause();
  }
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD wakeMask) {
  // The count stays below MAXIMUM_WAIT_OBJECTS because the result WAIT_OBJECT_0 + count is needed
  // to report input.
  if (count >= MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The shared pointers keep the objects alive through the wait, even if another thread closes a
  // handle meanwhile.
  std::vector<std::shared_ptr<plat::KObject>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto o = plat::LookupHandle(handles[i]);
    if (!o || !o->Waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(o));
  }
  auto q = Queue::Current();
  if (!q) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return WAIT_FAILED;
  }
  const uint64_t deadline = plat::clock::NowMs() + ms;
  for (;;) {
    if (waitAll && count) {
      DWORD taken = 0, result = WAIT_OBJECT_0;
      // Takes the objects in turn and gives back those already taken when one is not ready. With
      // three objects and the last one busy, taken is 2 and objects 1 and 0 are undone, so none
      // stays held between attempts.
      for (; taken < count; ++taken) {
        DWORD r = objects[taken]->TryWait();
        if (r == WAIT_ABANDONED) result = WAIT_ABANDONED_0;
        if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) break;
      }
      if (taken == count) return result;
      while (taken-- > 0) objects[taken]->UndoWait();
    } else {
      for (DWORD i = 0; i < count; ++i) {
        DWORD r = objects[i]->TryWait();
        // The lowest ready index wins, and objects are tried before input.
        if (r == WAIT_OBJECT_0) return WAIT_OBJECT_0 + i;
        if (r == WAIT_ABANDONED) return WAIT_ABANDONED_0 + i;
      }
    }
    q->Drain();
    MSG m;
    // Input is only looked at, not taken, so the caller still finds it with PeekMessage or
    // GetMessage. It ends the wait even with waitAll set and objects not ready.
    const bool input = ((wakeMask & QS_SENDMESSAGE) && q->HasSends()) ||
                       ((wakeMask & QS_POSTMESSAGE) && q->HasPosts()) ||
                       ((wakeMask & QS_TIMER) && DueTimer(*q, 0, 0, 0, false, &m));
    if (input) return WAIT_OBJECT_0 + count;
    if (ms != INFINITE && plat::clock::NowMs() >= deadline) return WAIT_TIMEOUT;
    // The objects are polled with TryWait and do not wake the queue, so each sleep is kept to 1
    // ms.
    q->Wait(1);
  }
}
