/*
 * Runs a modal dialog driven by a one-second timer. Each WM_TIMER goes to Tick, which looks up the
 * test object, then either ends the dialog through Finish or counts the tick and sets the two
 * pictures. The count and the picture handles live in one static object, not in the dialog, so
 * they outlast it and a later showing counts on from where the last one stopped.
 */
#include "cableteststatus.h"

#include <atomic>

#include "engine_lock.h"
#include "installobject.h"
#include "log.h"
#include "objecttypes.h"

namespace {

constexpr char16_t kCableTestSection[] = u"Cable Test";

// Kept from one showing to the next, touched only by this dialog.
struct CableTestCounters {
  std::atomic<uint32_t> ticks{0};
  HANDLE pictureA = nullptr;
  HANDLE pictureB = nullptr;
  bool saved = false;
};

CableTestCounters& Counters() {
  static CableTestCounters counters;
  return counters;
}

}  // namespace

uint32_t CCableTestStatus::TickCount() { return Counters().ticks; }

void CCableTestStatus::ResetTickCount() {
  CableTestCounters& c = Counters();
  c.ticks = 0;
  c.saved = false;
  c.pictureA = c.pictureB = nullptr;
}

BOOL CCableTestStatus::OnInitDialog() {
  CDisplayDialog::OnInitDialog();
  if (!SetTimer(hwnd_, timerId_, kPeriodMs, nullptr)) LogText(GetLog(), u"Could not get timer\n");
  ComeForward();
  return TRUE;
}

BOOL CCableTestStatus::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_TIMER && wParam == timerId_) {
    Tick();
    *result = 0;
    return TRUE;
  }
  return CDisplayDialog::OnMessage(message, wParam, lParam, result);
}

void CCableTestStatus::Tick() {
  CableTestCounters& c = Counters();
  bool found = false;
  int32_t status = kStatusNotRun;
  {
    // The lock covers both the lookup and the status read, as the object pointer is used only
    // here. It is released before Finish ends the dialog.
    CEngineLock lock;
    if (CInstallObject* test = FindInstallObject(kCableTestSection, kTypeExecuteAction)) {
      found = true;
      status = test->Status();
    }
  }
  if (found && (status == kStatusFailed || status == kStatusSucceeded)) return Finish(u"Cable Test Done\n");
  if (!found) {
    LogText(GetLog(), u"Cable Test object not found\n");
    // A missing object is tolerated while the count is 0 or 1. From a fresh start the third tick,
    // which finds 2, takes the test as run.
    if (c.ticks > 1) return Finish(u"Cable Test must have already run\n");
  }
  // With the limit at 60, counts 1 to 60 go on and the 61st tick ends the dialog.
  if (++c.ticks > tickLimit_) return Finish(u"Cable Test Timeout\n");
  // Read before the first STM_SETIMAGE, since afterwards the controls could hold each other's
  // picture.
  if (!c.saved) {
    c.pictureA = reinterpret_cast<HANDLE>(SendDlgItemMessage(kPictureA, STM_GETIMAGE, IMAGE_BITMAP));
    c.pictureB = reinterpret_cast<HANDLE>(SendDlgItemMessage(kPictureB, STM_GETIMAGE, IMAGE_BITMAP));
    c.saved = true;
  }
  // Odd counts show the pictures in their own places and even counts exchange them, so the first
  // visible swap comes at count 2.
  const bool swapped = c.ticks % 2 == 0;
  SendDlgItemMessage(kPictureA, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(swapped ? c.pictureB : c.pictureA));
  SendDlgItemMessage(kPictureB, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(swapped ? c.pictureA : c.pictureB));
}

void CCableTestStatus::Finish(WView logText) {
  KillTimer(hwnd_, timerId_);
  LogText(GetLog(), logText);
  EndDialog(IDOK);
}

int CCableTestStatus::StartDisplay(int& keepThread, CDisplayActionThread* thread) {
  CCableTestStatus dialog(thread);
  return RunDisplay(dialog, keepThread, thread);
}
