// The companion program's set-up and clean-up, and the wait windows.
#include <p1284mlc/p1284mlc.h>
#include <transport/dbmsg.h>
#include <vcomm/vcomm.h>

#include "mlc_internal.h"

namespace {

constexpr const WCHAR* kWaitClass = u"VEILHOST_WndClass";
constexpr const WCHAR* kCallBackClass = u"QZMCallBack_WndClass";
constexpr int kWaitWindowBytes = 12;
constexpr int kDoneFlagAt = 10;

bool HasClass(const WCHAR* name) {
  WNDCLASSW wc{};
  return GetClassInfoW(mlc::hMlcInstance, name, &wc) != FALSE;
}

}  // namespace

using namespace mlc;

LONG WINAPI MLCSetup(HWND window) {
  MlcGlobalData* g = ObtainMGD();
  if (g->bMLCSetupDone) {
    ReleaseMGD();
    return 0;
  }
  g->hHiddenWindow = uint32_t(reinterpret_cast<uintptr_t>(window));
  if (!HasClass(kWaitClass)) {
    WNDCLASSW wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = P1284WndProc;
    wc.cbWndExtra = kWaitWindowBytes;
    wc.hInstance = hMlcInstance;
    wc.lpszClassName = kWaitClass;
    if (!RegisterClassW(&wc)) {
      ReleaseMGD();
      return 0;
    }
  }
  // The companion program holds every port it can open while it runs. The
  // global lock is held, so the port locks are not asked for: the handles
  // are this process's own.
  for (BYTE port = 0; port < kPorts; ++port) {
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

LRESULT WINAPI P1284WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (message != WM_MLC_WAIT_EVENT) return DefWindowProcW(window, message, wParam, lParam);
  if (LOWORD(lParam) == MLC_DISCONNECT) SetWindowWord(window, kDoneFlagAt, 1);
  return 0;
}
