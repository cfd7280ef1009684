// The library's state and its start-up in each process.
#include <nt/module.h>
#include <transport/dbmsg.h>
#include <transport/security.h>

#include "vcomm_internal.h"

namespace vcomm {

HANDLE hEntryMutex = nullptr;
BOOL fUseQZECP = FALSE;
DWORD dwUseDigitalFilter = 1;
DWORD dwBidiMode = 1;
WCHAR tRegistryRoot[260] = {};

}  // namespace vcomm

namespace {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  using namespace vcomm;
  if (reason == DLL_PROCESS_ATTACH) {
    DBMSG_INIT("QZVCOM00");
    fUseQZECP = QZECPIsOn();
    SECURITY_ATTRIBUTES sa{};
    TransportDescriptor sd{};
    if (!SetSecurityAttributes(&sa, &sd)) return FALSE;
    // The mutex is named, so a process that attaches later opens the existing one and still gets a
    // valid handle. FALSE means that nobody owns it on creation.
    hEntryMutex = CreateMutexW(&sa, FALSE, u"Mutex_vcomm");
    return hEntryMutex != nullptr;
  }
  // The handle is null here when the attach failed before or at CreateMutexW, so there is nothing
  // to close.
  if (reason == DLL_PROCESS_DETACH && hEntryMutex) {
    CloseHandle(hEntryMutex);
    hEntryMutex = nullptr;
  }
  return TRUE;
}

}  // namespace

BREVANT_DLLMAIN(DllMain)
