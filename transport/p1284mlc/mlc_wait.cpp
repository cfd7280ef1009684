/*
 * Gives a blocking transfer a private window to wait on. The constructor registers the class if
 * needed and stores the transfer in the window words; P1284WndProc then moves the data and updates
 * them as events arrive. Run, in the header, calls Step until the words show the end. A failed
 * creation leaves a null window, so callers check get() before anything else.
 */
#include "mlc_wait.h"

#include <p1284mlc/p1284mlc.h>

#include "mlc_internal.h"
#include "mlc_protocol.h"

namespace mlc {

bool EnsureWaitClass() {
  WNDCLASSW wc{};
  if (GetClassInfoW(hMlcInstance, u"VEILHOST_WndClass", &wc)) return true;
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = P1284WndProc;
  // The buffer pointer at 12 needs 8 bytes, which makes 20.
  wc.cbWndExtra = kWaitWindowBytes;
  wc.hInstance = hMlcInstance;
  wc.lpszClassName = u"VEILHOST_WndClass";
  return RegisterClassW(&wc) != 0;
}

WaitWindow::WaitWindow(WORD handle, void* buffer, DWORD block, WORD count) : window_(nullptr) {
  // The class is the companion program's; a client process makes it when
  // it first waits.
  if (!hMlcInstance || !EnsureWaitClass()) return;
  window_ = CreateWindowExW(0, u"VEILHOST_WndClass", u"", 0, 0, 0, 0, 0, nullptr, nullptr, hMlcInstance, nullptr);
  if (!window_) return;
  SetWindowWord(window_, kWaitHandleAt, handle);
  SetWindowLongW(window_, kWaitBlockAt, LONG(block));
  SetWindowWord(window_, kWaitCountAt, count);
  SetWindowWord(window_, kWaitDoneAt, 0);
  SetWindowLongPtrW(window_, kWaitBufferAt, reinterpret_cast<LONG_PTR>(buffer));
}

WaitWindow::~WaitWindow() {
  if (window_) DestroyWindow(window_);
}

WORD WaitWindow::count() const { return GetWindowWord(window_, kWaitCountAt); }
bool WaitWindow::done() const { return GetWindowWord(window_, kWaitDoneAt) != 0; }

void WaitWindow::Step(BYTE port) {
  MSG msg{};
  // One message per step lets Run test its stop condition and time limit in between.
  if (PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&msg);
    return;
  }
  BYTE hs, ps, command;
  WORD length;
  if (PollForData(port, &hs, &ps, &command, &length, 0) == MLC_PACKET_NOTHING) Sleep(1);
}

}  // namespace mlc
