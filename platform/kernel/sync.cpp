/*
 * Provides Win32 mutexes, events, semaphores and critical sections on top of host threading
 * primitives. Creating or opening one of the first three goes through MakeObject, which attaches a
 * wrapper to state in a named object or in process memory and returns a handle; later calls look
 * the wrapper up and act on that state. The locks inside are process-shared and robust, so the
 * same code serves both placements and recovers when a holder dies. State is initialised by its
 * creator alone, and openers attach without touching it. Critical sections stand apart: they keep
 * a recursive mutex on the heap, reached through the caller's structure.
 */
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <nt/sync.h>
#include <plat/kobject.h>
#include <plat/named.h>
#include <plat/text.h>

namespace plat {
namespace {

// Gives an absolute time on the monotonic clock, so repeated waits in a loop share one deadline.
// At 10.7 s, 1500 ms gives 11 s and 1200000000 ns, which carries to 12.2 s; one carry is enough
// because both parts are below a second.
timespec DeadlineIn(uint32_t ms) {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += ms / 1000;
  ts.tv_nsec += long(ms % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

void InitLock(pthread_mutex_t* m, bool recursive) {
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
  // Robust means that the next locker gets EOWNERDEAD when the holder has died, instead of waiting
  // for ever.
  pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
  if (recursive) pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &a);
  pthread_mutexattr_destroy(&a);
}

void InitCond(pthread_cond_t* c) {
  pthread_condattr_t a;
  pthread_condattr_init(&a);
  pthread_condattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
  // Must be the clock DeadlineIn reads; the default is the realtime clock, against which those
  // deadlines would make no sense.
  pthread_condattr_setclock(&a, CLOCK_MONOTONIC);
  pthread_cond_init(c, &a);
  pthread_condattr_destroy(&a);
}

// Locks an internal (non-Windows) lock; a holder that died only ever held it
// for a few instructions, so its state is taken as consistent.
void Lock(pthread_mutex_t* m) {
  if (pthread_mutex_lock(m) == EOWNERDEAD) pthread_mutex_consistent(m);
}

// Returns with m held, on a timeout too. A dead previous holder is reported as a plain wakeup, so
// callers must test their condition again in a loop. A null deadline waits without limit.
int CondWait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* deadline) {
  int r = deadline ? pthread_cond_timedwait(c, m, deadline) : pthread_cond_wait(c, m);
  if (r == EOWNERDEAD) {
    pthread_mutex_consistent(m);
    r = 0;
  }
  return r;
}

// Shared state of each kind; lives in the named object's header page or,
// for unnamed objects, in process memory.
struct MutexState {
  pthread_mutex_t m;
};
// The integers are read and changed only with m held, apart from manual, which is fixed at
// creation.
struct EventState {
  pthread_mutex_t m;
  pthread_cond_t cv;
  int32_t signaled;
  int32_t manual;
  // Threads now inside Wait, so that Pulse knows how many there are to let through.
  int32_t waiters;
  int32_t pulses;  // waiters a PulseEvent still lets through
};
// count stays between 0 and maximum: creation checks it, Release refuses to exceed it, and a wait
// takes one only when it is above 0.
struct SemaphoreState {
  pthread_mutex_t m;
  pthread_cond_t cv;
  int32_t count;
  int32_t maximum;
};
// The state must fit the space a named object offers. MutexState holds nothing but the lock that
// both of these contain, so it fits as well.
static_assert(sizeof(EventState) <= named::kStateSize && sizeof(SemaphoreState) <= named::kStateSize);

// Keeps the state's memory alive: a named object, or process memory.
template <typename State>
class Backed {
 public:
  // Depends on state_ being declared before keep_: members are initialised in that order, so obj
  // is read before it is moved from.
  explicit Backed(std::shared_ptr<named::Object> obj)
      : state_(static_cast<State*>(obj->state())), keep_(std::move(obj)) {}
  Backed() {
    // make_shared zeroes the state, and an unnamed event needs that, since its creation does not
    // set waiters or pulses.
    auto s = std::make_shared<State>();
    state_ = s.get();
    keep_ = std::move(s);
  }
  State* st() const { return state_; }
  const std::shared_ptr<void>& keeper() const { return keep_; }

 private:
  State* state_;
  std::shared_ptr<void> keep_;
};

// Mutexes whose last local handle closed while a thread of this process still
// owns them: their memory stays mapped, because the owner's robust list points
// into it and its death must still mark the mutex abandoned for others.
std::mutex gKeepMu;
std::vector<std::shared_ptr<void>> gKept;

// Every live thread of the process has a directory under /proc/self/task. An id of 0, meaning no
// owner, is turned away first.
bool ThreadOfThisProcess(pid_t tid) {
  if (tid <= 0) return false;
  struct stat st {};
  return ::stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &st) == 0;
}

class MutexObj : public KObject, public Backed<MutexState> {
 public:
  using Backed::Backed;
  ~MutexObj() override {
    // glibc keeps the holder's thread id in this internal field; pthreads has no call that returns
    // it. An unowned mutex, or one held by another process, needs no keeping here.
    if (!ThreadOfThisProcess(st()->m.__data.__owner & 0x3FFFFFFF)) return;
    std::lock_guard<std::mutex> lock(gKeepMu);
    gKept.push_back(keeper());
  }
  KKind Kind() const override { return KKind::Mutex; }
  bool Waitable() const override { return true; }
  DWORD TryWait() override { return Result(pthread_mutex_trylock(&st()->m)); }
  DWORD Wait(uint32_t ms, bool infinite) override {
    if (infinite) return Result(pthread_mutex_lock(&st()->m));
    timespec d = DeadlineIn(ms);
    return Result(pthread_mutex_clocklock(&st()->m, CLOCK_MONOTONIC, &d));
  }
  void UndoWait() override { pthread_mutex_unlock(&st()->m); }
  // Unlocking fails if the calling thread is not the owner, which ReleaseMutex reports as
  // ERROR_NOT_OWNER. The lock is recursive, so each successful wait needs its own release.
  bool Release() { return pthread_mutex_unlock(&st()->m) == 0; }

 private:
  DWORD Result(int r) {
    switch (r) {
      case 0:
        return WAIT_OBJECT_0;
      case EOWNERDEAD:
        // The caller now owns the lock although its last holder died. Without this call the next
        // unlock would leave the mutex permanently unusable. WAIT_ABANDONED thus counts as
        // acquired and needs a release too.
        pthread_mutex_consistent(&st()->m);
        return WAIT_ABANDONED;
      case EBUSY:
      case ETIMEDOUT:
        return WAIT_TIMEOUT;
      default:
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
  }
};

class EventObj : public KObject, public Backed<EventState> {
 public:
  using Backed::Backed;
  KKind Kind() const override { return KKind::Event; }
  bool Waitable() const override { return true; }
  DWORD TryWait() override {
    auto* s = st();
    Lock(&s->m);
    DWORD r = WAIT_TIMEOUT;
    // Looks at the flag alone: pulses are meant for threads already counted as waiters.
    if (s->signaled) {
      if (!s->manual) s->signaled = 0;
      r = WAIT_OBJECT_0;
    }
    pthread_mutex_unlock(&s->m);
    return r;
  }
  DWORD Wait(uint32_t ms, bool infinite) override {
    auto* s = st();
    timespec d = DeadlineIn(ms);
    Lock(&s->m);
    s->waiters++;
    DWORD r = WAIT_OBJECT_0;
    // Tested again after each wakeup, because condition variables can wake without cause and
    // another thread may have taken the signal first.
    while (!s->signaled && s->pulses == 0) {
      if (CondWait(&s->cv, &s->m, infinite ? nullptr : &d) == ETIMEDOUT) {
        r = WAIT_TIMEOUT;
        break;
      }
    }
    if (r == WAIT_OBJECT_0) {
      // A pass from Pulse is spent first and leaves the flag alone. Otherwise an auto-reset event
      // clears its flag, so one Set admits one waiter, while a manual one stays set.
      if (s->pulses > 0)
        s->pulses--;
      else if (!s->manual)
        s->signaled = 0;
    }
    s->waiters--;
    pthread_mutex_unlock(&s->m);
    return r;
  }
  void UndoWait() override {
    // A wait changes nothing lasting on a manual event, so only an auto-reset one has a signal to
    // give back.
    if (!st()->manual) Set();
  }
  void Set() {
    auto* s = st();
    Lock(&s->m);
    s->signaled = 1;
    // A manual event lets all waiters pass; an auto-reset one admits a single thread, so waking
    // one is enough.
    if (s->manual)
      pthread_cond_broadcast(&s->cv);
    else
      pthread_cond_signal(&s->cv);
    pthread_mutex_unlock(&s->m);
  }
  void Reset() {
    auto* s = st();
    Lock(&s->m);
    s->signaled = 0;
    pthread_mutex_unlock(&s->m);
  }
  void Pulse() {
    auto* s = st();
    Lock(&s->m);
    // With three threads waiting, a manual event grants 3 passes and an auto-reset one 1. With
    // nobody waiting it grants 0 and the pulse leaves no trace.
    s->pulses = s->manual ? s->waiters : (s->waiters > 0 ? 1 : 0);
    s->signaled = 0;
    // Wakes everyone in both modes; those that find no pass left go back to sleep.
    pthread_cond_broadcast(&s->cv);
    pthread_mutex_unlock(&s->m);
  }
};

class SemaphoreObj : public KObject, public Backed<SemaphoreState> {
 public:
  using Backed::Backed;
  KKind Kind() const override { return KKind::Semaphore; }
  bool Waitable() const override { return true; }
  DWORD TryWait() override {
    auto* s = st();
    Lock(&s->m);
    DWORD r = WAIT_TIMEOUT;
    if (s->count > 0) {
      s->count--;
      r = WAIT_OBJECT_0;
    }
    pthread_mutex_unlock(&s->m);
    return r;
  }
  DWORD Wait(uint32_t ms, bool infinite) override {
    auto* s = st();
    timespec d = DeadlineIn(ms);
    Lock(&s->m);
    DWORD r = WAIT_OBJECT_0;
    while (s->count == 0) {
      if (CondWait(&s->cv, &s->m, infinite ? nullptr : &d) == ETIMEDOUT) {
        r = WAIT_TIMEOUT;
        break;
      }
    }
    // Still under the lock that saw count above 0, so it cannot drop below 0.
    if (r == WAIT_OBJECT_0) s->count--;
    pthread_mutex_unlock(&s->m);
    return r;
  }
  void UndoWait() override { Release(1, nullptr); }
  DWORD Release(LONG n, LONG* prev) {
    auto* s = st();
    Lock(&s->m);
    DWORD e = ERROR_SUCCESS;
    // All or nothing: with count 3 and maximum 5, adding 2 gives 5, while adding 3 fails and
    // leaves both count and prev untouched. The sum is widened to 64 bits so that a large n cannot
    // overflow.
    if (n <= 0 || int64_t(s->count) + n > s->maximum) {
      e = n <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS;
    } else {
      if (prev) *prev = s->count;
      s->count += n;
      // n may admit several waiters at once; any surplus ones see a count of 0 and wait on.
      pthread_cond_broadcast(&s->cv);
    }
    pthread_mutex_unlock(&s->m);
    return e;
  }
};

// Creates or opens a named object of one kind and wraps it in a handle;
// unnamed objects get process memory.
template <typename Obj, typename State>
HANDLE MakeObject(named::Kind kind, LPCWSTR name, bool create, const std::function<void(State*)>& init) {
  std::shared_ptr<Obj> obj;
  DWORD lastError = ERROR_SUCCESS;
  if (!name) {
    obj = std::make_shared<Obj>();
    init(obj->st());
  } else {
    std::shared_ptr<named::Object> n;
    bool created = false;
    // init is handed over rather than called here, so that it runs as part of the creation and not
    // when an existing object is opened.
    DWORD e = named::Open(
        WideView(name), kind, 0, create, [&](void* s) { init(static_cast<State*>(s)); }, &n, &created);
    if (e) {
      SetLastError(e);
      return nullptr;
    }
    if (create && !created) lastError = ERROR_ALREADY_EXISTS;
    obj = std::make_shared<Obj>(std::move(n));
  }
  HANDLE h = AddHandle(obj);
  // Touched only on success, so that an error left by AddHandle survives.
  if (h) SetLastError(lastError);
  return h;
}

}  // namespace
}  // namespace plat

using namespace plat;

// initialOwner acts only through the creation callback. A caller that gets ERROR_ALREADY_EXISTS
// does not own the mutex and still has to wait for it.
HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  return MakeObject<MutexObj, MutexState>(named::Kind::Mutex, name, true, [&](MutexState* s) {
    InitLock(&s->m, true);
    // Taken inside the creation, before another process can reach it.
    if (initialOwner) pthread_mutex_lock(&s->m);
  });
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name) {
  std::u16string w = name ? AnsiToWide(name) : std::u16string();
  return CreateMutexW(sa, initialOwner, name ? w.c_str() : nullptr);
}

HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  // Turned away here because MakeObject would read a null name as a request for a new unnamed
  // object, and the empty callback would leave its lock uninitialised.
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return MakeObject<MutexObj, MutexState>(named::Kind::Mutex, name, false, [](MutexState*) {});
}

HANDLE WINAPI OpenMutexA(DWORD access, BOOL inherit, LPCSTR name) {
  if (!name) return OpenMutexW(access, inherit, nullptr);
  return OpenMutexW(access, inherit, AnsiToWide(name).c_str());
}

BOOL WINAPI ReleaseMutex(HANDLE h) {
  auto m = LookupHandleAs<MutexObj>(h, KKind::Mutex);
  if (!m) return FALSE;
  if (!m->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return MakeObject<EventObj, EventState>(named::Kind::Event, name, true, [&](EventState* s) {
    InitLock(&s->m, false);
    InitCond(&s->cv);
    s->manual = manualReset ? 1 : 0;
    s->signaled = initialState ? 1 : 0;
  });
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name) {
  std::u16string w = name ? AnsiToWide(name) : std::u16string();
  return CreateEventW(sa, manualReset, initialState, name ? w.c_str() : nullptr);
}

HANDLE WINAPI OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return MakeObject<EventObj, EventState>(named::Kind::Event, name, false, [](EventState*) {});
}

HANDLE WINAPI OpenEventA(DWORD access, BOOL inherit, LPCSTR name) {
  if (!name) return OpenEventW(access, inherit, nullptr);
  return OpenEventW(access, inherit, AnsiToWide(name).c_str());
}

BOOL WINAPI SetEvent(HANDLE h) {
  auto e = LookupHandleAs<EventObj>(h, KKind::Event);
  if (!e) return FALSE;
  e->Set();
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE h) {
  auto e = LookupHandleAs<EventObj>(h, KKind::Event);
  if (!e) return FALSE;
  e->Reset();
  return TRUE;
}

BOOL WINAPI PulseEvent(HANDLE h) {
  auto e = LookupHandleAs<EventObj>(h, KKind::Event);
  if (!e) return FALSE;
  e->Pulse();
  return TRUE;
}

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial, LONG maximum, LPCWSTR name) {
  // Checked before anything is created, since Wait and Release rely on 0 <= count <= maximum.
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return MakeObject<SemaphoreObj, SemaphoreState>(named::Kind::Semaphore, name, true, [&](SemaphoreState* s) {
    InitLock(&s->m, false);
    InitCond(&s->cv);
    s->count = initial;
    s->maximum = maximum;
  });
}

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG initial, LONG maximum, LPCSTR name) {
  std::u16string w = name ? AnsiToWide(name) : std::u16string();
  return CreateSemaphoreW(sa, initial, maximum, name ? w.c_str() : nullptr);
}

HANDLE WINAPI OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return MakeObject<SemaphoreObj, SemaphoreState>(named::Kind::Semaphore, name, false, [](SemaphoreState*) {});
}

HANDLE WINAPI OpenSemaphoreA(DWORD access, BOOL inherit, LPCSTR name) {
  if (!name) return OpenSemaphoreW(access, inherit, nullptr);
  return OpenSemaphoreW(access, inherit, AnsiToWide(name).c_str());
}

BOOL WINAPI ReleaseSemaphore(HANDLE h, LONG count, LPLONG previous) {
  auto s = LookupHandleAs<SemaphoreObj>(h, KKind::Semaphore);
  if (!s) return FALSE;
  if (DWORD e = s->Release(count, previous)) {
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

// Must come before any other call on cs. The mutex is recursive, so the owning thread may enter
// again and has to leave as often as it entered.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->impl = new std::recursive_mutex(); }
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->lock(); }
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  // Also succeeds when the calling thread already owns the section, adding one more level to
  // leave.
  return static_cast<std::recursive_mutex*>(cs->impl)->try_lock() ? TRUE : FALSE;
}
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->unlock(); }
// No thread may still hold the section or be waiting for it, because destroying a locked
// std::recursive_mutex is undefined behaviour. It can be used again after a new
// InitializeCriticalSection.
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete static_cast<std::recursive_mutex*>(cs->impl);
  cs->impl = nullptr;
}
