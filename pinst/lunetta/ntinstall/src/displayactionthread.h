// The display thread: every display of the installer runs its display
// class's start routine on a user-interface thread of its own, while the
// starting thread keeps dispatching its messages.
#pragma once

#include <cstdint>

#include <fw/app.h>

#include "utility.h"

class CDisplayActionThread;

// A display class's start routine: non-zero for success; keepThread set
// non-zero keeps the thread in its message loop afterwards.
using DisplayFunction = int (*)(int& keepThread, CDisplayActionThread* thread);
// The display thread's starter, as the display action calls it.
using DisplayStarter = int (*)(DisplayFunction display, int wait, WString& section);

// Machine-wide names of the display events (manual reset).
inline constexpr char16_t kInitCompleteEvent[] = u"InitCompleteEvent";
inline constexpr char16_t kThreadCompleteEvent[] = u"QZBrevantSetupThreadCompleteEvent";
// Opened, never created, by the displays that wait for the background.
inline constexpr char16_t kBackgroundWindowUpEvent[] = u"BackgroundWindowUp";

class CDisplayActionThread : public fw::UiThread {
  FW_DECLARE_DYNCREATE(CDisplayActionThread);

 public:
  // Runs the display on a new display thread; returns once the display has
  // begun or, with wait, once the thread has ended. 0 when it could not be
  // started (or the thread ended before its display began).
  static int StartAsThread(DisplayFunction display, int wait, WString& section);
  // The starter with the two events given instead of the named ones: a
  // test hands the thread an event it cannot set.
  static int StartWithEvents(DisplayFunction display, int wait, WString& section, HANDLE initComplete,
                             HANDLE threadComplete);

  // Takes the hand-over, signals the starter and runs the display.
  BOOL InitInstance() override;
  // Fails the display action when the display asked for it, then signals
  // the completion when the starter waits.
  int ExitInstance() override;

  // 0 makes the display action fail once the thread ends.
  void SetDisplaySucceeded(int succeeded) { succeeded_ = succeeded; }
  int GetWait() const { return wait_; }
  void GetSectionName(WString& section) const { section = section_; }
  int DisplayResult() const { return displayResult_; }

 private:
  DisplayFunction display_ = nullptr;
  int32_t wait_ = 0;
  int32_t displayResult_ = 0;
  int32_t succeeded_ = 1;
  WString section_;
  HANDLE threadComplete_ = nullptr;
};

// Waits for any of the handles while serving the calling thread's messages
// (through the application's PreTranslateMessage when there is one); the
// index of the signalled handle, or -1 when the wait failed.
int WaitDispatching(const HANDLE* handles, DWORD count);
