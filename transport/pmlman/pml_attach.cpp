// Attaching a process to pmlman's shared area and mutexes, and detaching it.
#include <cstring>
#include <string>

#include <memsvc/memsvc.h>
#include <transport/dbmsg.h>
#include <transport/security.h>

#include "pml_internal.h"

namespace pml {
namespace {

// Processes meet through these names: each one that attaches asks for the same area and blocks, so
// the names must not differ between them.
constexpr const char* kArea = "pmlmanPML_SHARED_MEM";
constexpr DWORD kAreaSize = 0x40000;
constexpr DWORD kAreaFlags = 0xF10000;
constexpr const char* kGlobalBlock = "PML_GLOBAL_DATA";
constexpr const char* kPortsBlock = "PML_PORTS_DATA";
constexpr const char* kClientsBlock = "PML_CLIENTS_DATA";

DWORD hGlobalKey = 0;
DWORD hPortsKey = 0;

// Usable from any step of ProcessAttach, since ProcessDetach releases only what has been obtained
// so far.
bool Fail(const char* message) {
  if (wDbWin & DBG_ERROR) DebugMsg("%s", message);
  ProcessDetach();
  return false;
}

}  // namespace

HINSTANCE hPmlInstance = nullptr;
DWORD PMLMapMemInfo = 0;
DWORD hClientsKey = 0;
HANDLE hPortHandles[kPorts] = {};
HANDLE PortMutexArray[kPorts] = {};
HANDLE ReplyEventArray[kPorts] = {};
HANDLE InitMutex = nullptr;
HANDLE GlobalDataMutex = nullptr;
GlobalData* pGlobalData = nullptr;
PMLPort* pPortsArray = nullptr;

// The names make the objects common to the attached processes. None is created owned, and a failed
// mutex closes whatever was already made.
BOOL CreateGlobalMutexes() {
  SECURITY_ATTRIBUTES sa{};
  TransportDescriptor sd{};
  if (!SetSecurityAttributes(&sa, &sd)) return FALSE;
  for (int port = kPorts - 1; port >= 0; --port) {
    const std::string name = "PML_CHAN_MUTEX_" + std::to_string(port);
    if (!(PortMutexArray[port] = CreateMutexA(&sa, FALSE, name.c_str()))) {
      CloseGlobalMutexes();
      return FALSE;
    }
  }
  // Without its event a port's requester still sees the reply, at the next
  // poll of its state.
  for (int port = 0; port < kPorts; ++port)
    ReplyEventArray[port] = CreateEventA(&sa, FALSE, FALSE, ("PML_REPLY_EVENT_" + std::to_string(port)).c_str());
  InitMutex = CreateMutexA(&sa, FALSE, "pmlmanPML_INIT_MUTEX");
  GlobalDataMutex = CreateMutexA(&sa, FALSE, "pmlmanPML_GLOBAL_MUTEX");
  // Both are tested after both calls, as CloseGlobalMutexes copes with either one being null.
  if (!InitMutex || !GlobalDataMutex) {
    CloseGlobalMutexes();
    return FALSE;
  }
  return TRUE;
}

// Handles are nulled once closed, so a second call does nothing; ProcessAttach relies on this when
// CreateGlobalMutexes fails and Fail then detaches.
void CloseGlobalMutexes() {
  for (HANDLE& m : PortMutexArray) {
    if (m) CloseHandle(m);
    m = nullptr;
  }
  for (HANDLE& e : ReplyEventArray) {
    if (e) CloseHandle(e);
    e = nullptr;
  }
  if (InitMutex) CloseHandle(InitMutex);
  if (GlobalDataMutex) CloseHandle(GlobalDataMutex);
  InitMutex = GlobalDataMutex = nullptr;
}

// Each step needs the one before: the area, then its blocks, then the mutexes, and last the
// first-time contents. The client block is left unlocked, as the table is resized while in use;
// Clients locks it for a scope at a time.
BOOL ProcessAttach(HINSTANCE instance) {
  hPmlInstance = instance;
  DBMSG_INIT("pmlman");
  DWORD created = 0;
  if (!(PMLMapMemInfo = memCreateSharedArea(kAreaSize, kArea, kAreaFlags, &created)))
    return Fail("DllMain: PMLMapMemInfo is NULL\n");
  if (!(hGlobalKey = memAllocNamedBlock(PMLMapMemInfo, sizeof(GlobalData), kGlobalBlock)))
    return Fail("DllMain: hKey on PMLMapMemInfo: is NULL\n");
  if (!(pGlobalData = static_cast<GlobalData*>(memLockBlock(PMLMapMemInfo, hGlobalKey))))
    return Fail("DllMain: GlobalData is NULL\n");
  if (!(hPortsKey = memAllocNamedBlock(PMLMapMemInfo, kPortsBlockSize, kPortsBlock)))
    return Fail("DllMain: hKey :2 is NULL\n");
  if (!(pPortsArray = static_cast<PMLPort*>(memLockBlock(PMLMapMemInfo, hPortsKey))))
    return Fail("DllMain: pPortsArray is NULL\n");
  if (!(hClientsKey = memAllocNamedBlock(PMLMapMemInfo, kFirstClientsBlockSize, kClientsBlock)))
    return Fail("DllMain: PerPortInfo is NULL\n");
  if (!CreateGlobalMutexes()) return Fail("DllMain: CreateGlobalMutexes == FALSE\n");
  GlobalData* g = ObtainGlobal();
  // Only the process that created the area fills it in; a later one would wipe live clients and
  // ports.
  if (created) {
    for (BYTE port = 0; port < kPorts; ++port) {
      std::memset(&pPortsArray[port], 0, sizeof(PMLPort));
      pPortsArray[port].portIndex = port;
      // Zeroed memory would read as REPLY_WAITING, which is 0, though no request is out.
      pPortsArray[port].replyState = REPLY_RECEIVED;
    }
    g->managerState = PML_MANAGER_STOPPED;
    g->wNumClientEntries = kFirstClientEntries;
    if (Clients t; t)
      for (int slot = 0; slot < kFirstClientEntries; ++slot) ClearClientPort(t[slot]);
  } else {
    ++g->attachCount;
  }
  ReleaseGlobal();
  return TRUE;
}

// Undoes a full or partial attach. Blocks are unlocked before they are freed and the area goes
// last, because its key is needed for each of those calls. The client block has no unlock here
// since attach takes no lasting lock on it.
void ProcessDetach() {
  UnregisterWindowClass();
  if (PMLMapMemInfo) {
    if (pGlobalData) memUnlockNamedBlock(PMLMapMemInfo, kGlobalBlock);
    if (hGlobalKey) memFreeNamedBlock(PMLMapMemInfo, kGlobalBlock);
    if (pPortsArray) memUnlockNamedBlock(PMLMapMemInfo, kPortsBlock);
    if (hPortsKey) memFreeNamedBlock(PMLMapMemInfo, kPortsBlock);
    if (hClientsKey) memFreeNamedBlock(PMLMapMemInfo, kClientsBlock);
    memReleaseSharedArea(PMLMapMemInfo);
  }
  pGlobalData = nullptr;
  pPortsArray = nullptr;
  hGlobalKey = hPortsKey = hClientsKey = PMLMapMemInfo = 0;
  CloseGlobalMutexes();
}

}  // namespace pml
