// The companion program's set-up and clean-up, and the wait windows.
#include <algorithm>

#include <p1284mlc/p1284mlc.h>
#include <transport/dbmsg.h>
#include <vcomm/vcomm.h>

#include "mlc_internal.h"
#include "mlc_wait.h"

namespace {

constexpr const WCHAR* kWaitClass = u"VEILHOST_WndClass";
constexpr const WCHAR* kCallBackClass = u"QZMCallBack_WndClass";

// The lookup fails for a class this instance cannot see, so MLCCleanup can skip unregistering one
// that was never made.
bool HasClass(const WCHAR* name) {
  WNDCLASSW wc{};
  return GetClassInfoW(mlc::hMlcInstance, name, &wc) != FALSE;
}

}  // namespace

using namespace mlc;

// Returns 1 only to the call that completes the set-up; 0 means either that it was already done or
// that the wait class could not be registered. Each return releases the global data first.
LONG WINAPI MLCSetup(HWND window) {
  MlcGlobalData* g = ObtainMGD();
  if (g->bMLCSetupDone) {
    ReleaseMGD();
    return 0;
  }
  g->hHiddenWindow = uint32_t(reinterpret_cast<uintptr_t>(window));
  if (!EnsureWaitClass()) {
    ReleaseMGD();
    return 0;
  }
  // The companion program holds every port it can open while it runs. The
  // global lock is held, so the port locks are not asked for: the handles
  // are this process's own.
  for (BYTE port = 0; port < kPorts; ++port) {
    // A handle that is already open is kept. A port that cannot be opened leaves its entry null
    // and does not stop the loop, so the result can be 1 with some ports closed.
    if (hPortArray[port]) continue;
    hPortArray[port] = VCOMM_OpenCommA(MlcPorts[port], 1);
    if (!hPortArray[port] && (wDbWin & DBG_INFO)) DebugMsg("    MLCSetup: GetPortHandle error: port=%d \n", port);
  }
  g->bMLCSetupDone = 1;
  ReleaseMGD();
  return 1;
}

void WINAPI MLCCleanup() {
  MlcGlobalData* g = ObtainMGD();
  for (BYTE port = 0; port < kPorts; ++port) {
    if (!hPortArray[port]) continue;
    if (!VCOMM_CloseComm(hPortArray[port]) && (wDbWin & DBG_ERROR))
      DebugMsg("!   MLCCleanup - VCOMM_CloseComm failed port %d\n", port);
    // The entry is cleared even when the close fails, so the stale handle is not used again.
    hPortArray[port] = nullptr;
  }
  if (g->bMLCSetupDone && hMlcInstance) {
    if (HasClass(kWaitClass)) UnregisterClassW(kWaitClass, hMlcInstance);
    if (HasClass(kCallBackClass)) UnregisterClassW(kCallBackClass, hMlcInstance);
  }
  g->hHiddenWindow = 0;
  g->bMLCSetupDone = 0;
  ReleaseMGD();
}

// The transfer's progress lives in the window words, so each event continues where the last one
// stopped. The low word of lParam picks the event; for a message its high word carries the length
// to read.
LRESULT WINAPI P1284WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (message != WM_MLC_WAIT_EVENT) return DefWindowProcW(window, message, wParam, lParam);
  const WORD handle = GetWindowWord(window, kWaitHandleAt);
  auto* buffer = reinterpret_cast<BYTE*>(GetWindowLongPtrW(window, kWaitBufferAt));
  const WORD count = GetWindowWord(window, kWaitCountAt);
  auto done = [&] { SetWindowWord(window, kWaitDoneAt, 1); };
  switch (LOWORD(lParam)) {
    case MLC_READ_STREAM: {
      const LONG waiting = MLCRead(handle, nullptr, 0, 0, 0);
      if (waiting < 0) return done(), 0;
      // With 300 bytes still wanted and 120 waiting, 120 are read, the buffer address moves on by
      // 120 and the count drops to 180 for the next event.
      const LONG n = std::min<LONG>(waiting, count);
      if (n == 0) return 0;
      const LONG r = MLCRead(handle, buffer, n, 0, 0);
      if (r < 0) return done(), 0;
      SetWindowLongPtrW(window, kWaitBufferAt, reinterpret_cast<LONG_PTR>(buffer + r));
      SetWindowWord(window, kWaitCountAt, WORD(count - r));
      return 0;
    }
    case MLC_SEND_CREDIT: {
      if ((handle >> 8) >= kPorts) return done(), 0;
      const LONG space = MLCWrite(handle, nullptr, 0, 1, 0);
      const LONG n = std::min<LONG>(space, count);
      // When credit covers only part of the data, another try is queued before this write. Posting
      // lets WaitWindow::Run check its time limit between tries; a space of zero or below queues
      // one too.
      if (n < count) PostMessageW(window, WM_MLC_WAIT_EVENT, wParam, MLC_SEND_CREDIT);
      if (n <= 0) return 0;
      const LONG r = MLCWrite(handle, buffer, n, 0, 0);
      if (r > 0) {
        SetWindowLongPtrW(window, kWaitBufferAt, reinterpret_cast<LONG_PTR>(buffer + r));
        SetWindowWord(window, kWaitCountAt, WORD(count - r));
      } else {
        SetWindowWord(window, kWaitCountAt, 0);
      }
      return 0;
    }
    // Here the count receives the length of the message read instead of counting down, and the
    // block stays locked only during the read.
    case MLC_READ_MESSAGE: {
      const BYTE port = BYTE(handle >> 8);
      const DWORD block = DWORD(GetWindowLongW(window, kWaitBlockAt));
      auto* target = static_cast<BYTE*>(LockMLCCheck(port, block));
      if (!target) return 0;
      const LONG r = MLCRead(handle, target, HIWORD(lParam), 0, 0);
      UnlockMLCCheck(port, block);
      if (r > 0) SetWindowWord(window, kWaitCountAt, WORD(r));
      return 0;
    }
    case MLC_DISCONNECT:
      done();
      return 0;
    default:
      return 0;
  }
}
