// Starting and closing the companion program VEILHOST, which hosts the
// transport's window and poll timer.
#include <nt/process.h>
#include <p1284mlc/p1284mlc.h>
#include <transport/dbmsg.h>

#include "mlc_internal.h"

namespace mlc {
namespace {

BOOL SetupDone() {
  const BOOL done = ObtainMGD()->bMLCSetupDone;
  ReleaseMGD();
  return done;
}

}  // namespace

LONG LaunchHiddenExe() {
  if (SetupDone()) return MLC_SUCCESS;
  WCHAR commandLine[] = u"VEILHOST.EXE";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process)) {
    if (wDbWin & DBG_ERROR) DebugMsg("LHE: CreateProc failed!\n");
    return MLC_UNRECOVERABLE_ERROR;
  }
  LONG result = MLC_SUCCESS;
  const DWORD start = GetTickCount();
  // The program becomes idle before its set-up is done (it is started with
  // the set-up call already on its way), so idle alone ends nothing; the
  // whole wait is bounded, and a program that ended is not waited for.
  while (!SetupDone()) {
    const DWORD waited = WaitForInputIdle(process.hProcess, kLaunchIdleWait);
    if (waited != 0 || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0 ||
        GetTickCount() - start >= kLaunchWholeWait) {
      if (!SetupDone()) {
        if (wDbWin & DBG_ERROR) DebugMsg("dwWaitRet is non-zero\n");
        result = MLC_UNRECOVERABLE_ERROR;
      }
      break;
    }
    Sleep(kLaunchRecheck);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

LONG KillHiddenExe() {
  MlcGlobalData* g = ObtainMGD();
  HWND window = reinterpret_cast<HWND>(uintptr_t(g->hHiddenWindow));
  if (g->hHiddenWindow && IsWindow(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  g->wPollTimerState = 0;
  ReleaseMGD();
  return MLC_SUCCESS;
}

}  // namespace mlc
