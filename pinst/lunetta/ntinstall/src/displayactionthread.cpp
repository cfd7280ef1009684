#include "displayactionthread.h"

#include <mutex>

#include <nt/process.h>
#include <nt/sync.h>
#include <nt/user.h>

#include "controller.h"
#include "errors.h"
#include "objecttypes.h"
#include "installobject.h"
#include "systemerror.h"

namespace {

constexpr char16_t kSource[] = u"displayactionthread";

// What the starter hands to the thread it starts. The starter holds the
// lock from writing the slots until the new thread has read them, so a
// start from another thread (an alert reported on a display thread) never
// overwrites them early.
struct HandOver {
  std::mutex lock;
  DisplayFunction display = nullptr;
  int32_t wait = 0;
  WString section;
  HANDLE initComplete = nullptr;    // the last ones the starter opened
  HANDLE threadComplete = nullptr;
  HANDLE begun = nullptr;           // this start's own: the slots are read and the display begins
};

HandOver& Slots() {
  static HandOver slots;
  return slots;
}

// The named events of the last start stay open, so the events (and their
// state) outlive the start as the displays expect.
struct LastEvents {
  std::mutex lock;
  HANDLE initComplete = nullptr;
  HANDLE threadComplete = nullptr;

  void Keep(HANDLE init, HANDLE complete) {
    std::lock_guard<std::mutex> hold(lock);
    if (initComplete) CloseHandle(initComplete);
    if (threadComplete) CloseHandle(threadComplete);
    initComplete = init;
    threadComplete = complete;
  }
};

LastEvents& Kept() {
  static LastEvents events;
  return events;
}

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() {
    if (h_) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  HANDLE* out() { return &h_; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  HANDLE h_;
};

}  // namespace

FW_IMPLEMENT_DYNCREATE(CDisplayActionThread, fw::UiThread::classUiThread)

int WaitDispatching(const HANDLE* handles, DWORD count) {
  bool quit = false;
  WPARAM quitCode = 0;
  int signalled = -1;
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_ALLINPUT);
    if (r < WAIT_OBJECT_0 + count) {
      signalled = int(r - WAIT_OBJECT_0);
      break;
    }
    if (r != WAIT_OBJECT_0 + count) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Kept for the loop that owns it; posted again once the wait ends.
        quit = true;
        quitCode = msg.wParam;
        continue;
      }
      fw::Application* app = fw::App();
      if (app && app->PreTranslateMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (quit) PostQuitMessage(int(quitCode));
  return signalled;
}

int CDisplayActionThread::StartAsThread(DisplayFunction display, int wait, WString& section) {
  if (!display) return ReportError(0, __LINE__, kSource, kMsgNoDisplayFunction);
  Handle init(CreateEventW(nullptr, TRUE, FALSE, kInitCompleteEvent));
  if (init.get() && !ResetEvent(init.get())) return ReportError(0, __LINE__, kSource, kMsgDisplayEventNotReset);
  Handle complete(CreateEventW(nullptr, TRUE, FALSE, kThreadCompleteEvent));
  if (complete.get() && !ResetEvent(complete.get()))
    return ReportError(0, __LINE__, kSource, kMsgDisplayEventNotReset);
  if (!init.get() || !complete.get()) {
    WString text;
    GetSystemErrorText(text);
    return ReportError(0, __LINE__, kSource, kMsgDisplayEventsMissing, text);
  }
  HANDLE initEvent = init.get(), completeEvent = complete.get();
  Kept().Keep(init.release(), complete.release());
  return StartWithEvents(display, wait, section, initEvent, completeEvent);
}

int CDisplayActionThread::StartWithEvents(DisplayFunction display, int wait, WString& section, HANDLE initComplete,
                                          HANDLE threadComplete) {
  if (!display) return ReportError(0, __LINE__, kSource, kMsgNoDisplayFunction);
  Handle begun(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle thread;
  bool started = false;
  {
    HandOver& slots = Slots();
    std::lock_guard<std::mutex> hold(slots.lock);
    slots.display = display;
    slots.wait = wait;
    slots.section = section;
    slots.initComplete = initComplete;
    slots.threadComplete = threadComplete;
    slots.begun = begun.get();
    if (begun.get() && fw::BeginThread(&classCDisplayActionThread, thread.out())) {
      started = true;
      // The new thread needs nothing of this one until it has read the
      // slots, so this short wait serves no messages. It also ends when the
      // thread ended without beginning (InitCompleteEvent could not be set).
      HANDLE either[] = {begun.get(), thread.get()};
      WaitForMultipleObjects(2, either, FALSE, INFINITE);
    }
    slots.begun = nullptr;
  }
  if (!started) return ReportError(0, __LINE__, kSource, kMsgDisplayThreadNotStarted);
  if (WaitForSingleObject(begun.get(), 0) != WAIT_OBJECT_0) return 0;
  // The thread's own end, not the shared completion event: a display
  // started meanwhile (an alert from a display thread) resets and sets
  // that one for itself.
  if (wait) {
    HANDLE end = thread.get();
    WaitDispatching(&end, 1);
  }
  return 1;
}

BOOL CDisplayActionThread::InitInstance() {
  succeeded_ = 1;
  HandOver& slots = Slots();  // held for this thread by its starter
  display_ = slots.display;
  wait_ = slots.wait;
  section_ = slots.section;
  // The starter may be gone when this thread ends: the completion event
  // is this thread's own handle.
  if (slots.threadComplete)
    DuplicateHandle(GetCurrentProcess(), slots.threadComplete, GetCurrentProcess(), &threadComplete_, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  if (!SetEvent(slots.initComplete)) return FALSE;
  SetEvent(slots.begun);
  int keepThread = 0;
  displayResult_ = display_(keepThread, this);
  if (!displayResult_) ReportError(0, __LINE__, kSource, kMsgDisplayFailed);
  return keepThread;
}

int CDisplayActionThread::ExitInstance() {
  if (!succeeded_) {
    if (!GetController()) {
      ReportError(0, __LINE__, kSource, kMsgDisplayNoController);
    } else if (!SetInstallObjectStatus(section_, kTypeDisplayAction, kStatusFailed)) {
      ReportError(0, __LINE__, kSource, kMsgDisplayActionNotFound, section_);
    }
  }
  if (wait_ && threadComplete_) SetEvent(threadComplete_);
  if (threadComplete_) CloseHandle(threadComplete_);
  threadComplete_ = nullptr;
  return fw::UiThread::ExitInstance();
}
