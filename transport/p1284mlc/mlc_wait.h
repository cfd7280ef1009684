// The wait window of a blocking transfer: a hidden window of class
// "VEILHOST_WndClass" whose words carry the transfer (at 0 the channel
// handle, at 4 a message buffer's block handle, at 8 the count, at 10 the
// done flag, at 12 the buffer address as a native pointer). While it waits
// the transfer reads the link itself: it holds the port lock, so no poller
// would.
#pragma once

#include <nt/kernel.h>
#include <nt/user.h>

namespace mlc {

constexpr int kWaitHandleAt = 0;
constexpr int kWaitBlockAt = 4;
constexpr int kWaitCountAt = 8;
constexpr int kWaitDoneAt = 10;
constexpr int kWaitBufferAt = 12;
constexpr int kWaitWindowBytes = 20;
// A wait without a time-out (-1) still ends after this long.
constexpr DWORD kLongestWait = 60000;

bool EnsureWaitClass();

class WaitWindow {
 public:
  WaitWindow(WORD handle, void* buffer, DWORD block, WORD count);
  ~WaitWindow();
  WaitWindow(const WaitWindow&) = delete;
  WaitWindow& operator=(const WaitWindow&) = delete;
  HWND get() const { return window_; }
  WORD count() const;
  bool done() const;
  // Dispatches the window's messages and reads the port until stop()
  // holds, the done flag is set or ms pass; false on the time-out.
  template <typename Stop>
  bool Run(BYTE port, DWORD ms, Stop stop) {
    const DWORD start = GetTickCount();
    const DWORD limit = ms == DWORD(-1) ? kLongestWait : ms;
    while (!stop() && !done()) {
      if (GetTickCount() - start >= limit) return false;
      Step(port);
    }
    return true;
  }

 private:
  void Step(BYTE port);
  HWND window_;
};

}  // namespace mlc
