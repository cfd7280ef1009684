// Attaching a process to the machine-wide MLC state and detaching it.
#include <cstring>
#include <string>

#include <memsvc/memsvc.h>
#include <p1284mlc/p1284mlc.h>
#include <transport/dbmsg.h>
#include <transport/security.h>
#include <vcomm/vcomm.h>

#include "mlc_internal.h"
#include "mlc_protocol.h"

namespace mlc {
namespace {

// Joins a process to the state that the processes using MLC share, and takes it out again.
// Attaching maps one shared area with a global block and a ports block, opens the named mutexes,
// and counts the process in under the global mutex; a process that finds the count at zero resets
// the ports, a later one maps the areas of ports already in use. Detaching counts down, frees all
// ports or just the unused ones, and then drops mutexes and mappings. That order matters, because
// freeing a port needs both its mutex and its mapped state.
constexpr const char* kGlobalArea = "p1284mlc_MLCGlobal_";
constexpr DWORD kGlobalAreaMax = 0x10000;
constexpr DWORD kGlobalAreaSecond = 0x10000;
constexpr const char* kGlobalBlock = "GLOBAL";
constexpr const char* kPortsBlock = "PORTS";

// Block handles kept so that ReleaseGlobalArea can undo just the steps Attach completed; 0 means
// the step was not reached.
DWORD hGlobalKey = 0;
DWORD hPortsKey = 0;
// Makes repeated attaches of one process count once, so the shared count stays a count of
// processes.
bool attached = false;

// A nonzero block handle here means some process has allocated in the port's area, so a newcomer
// has to map that area before it can follow the handle.
bool InUse(const PerPortInfo& p) { return p.hChanPtrArray || p.hSocketInfoArray || p.hDeviceId; }

// Works from any point at which Attach gave up, since each step is tested on its own. Blocks go
// before the area that holds them.
void ReleaseGlobalArea() {
  if (pMlcGlobalData) memUnlockNamedBlock(hGlobalMapMem, kGlobalBlock);
  if (hGlobalKey) memFreeNamedBlock(hGlobalMapMem, kGlobalBlock);
  if (pPerPortInfo) memUnlockNamedBlock(hGlobalMapMem, kPortsBlock);
  if (hPortsKey) memFreeNamedBlock(hGlobalMapMem, kPortsBlock);
  if (hGlobalMapMem) memReleaseSharedArea(hGlobalMapMem);
  pMlcGlobalData = nullptr;
  pPerPortInfo = nullptr;
  hGlobalKey = hPortsKey = hGlobalMapMem = 0;
}

void ReleasePortAreas() {
  for (DWORD& area : PortMapMemInfo) {
    if (area) memReleaseSharedArea(area);
    area = 0;
  }
}

bool Fail(const char* message) {
  if (wDbWin & DBG_ERROR) DebugMsg("%s", message);
  return false;
}

// Closes every channel of the port with the close command, no owner notice.
void CloseSlots(BYTE port, const PerPortInfo& p) {
  for (BYTE slot = 0; slot < p.bChannelsAllocated; ++slot) {
    // Closing a channel empties its slot without shrinking the table, so free slots can lie
    // between used ones.
    if (!SlotBlock(port, slot)) continue;
    UnlockAllLocksChannelIdx(port, slot);
    // Builds the channel handle: port 1, slot 2 gives 0x0182.
    CloseChannel(WORD((port << 8) | (0x80 + slot)), TRUE, FALSE);
  }
}

void FreeSocketInfo(BYTE port, PerPortInfo* p) {
  if (!p->hSocketInfoArray) return;
  UnlockAllMLCCheck(port, p->hSocketInfoArray);
  FreeMLCCheck(port, p->hSocketInfoArray);
  p->hSocketInfoArray = 0;
}

// Drops the locks on the block before freeing it, then clears the handle in the shared port record
// so that no process follows it again.
void FreeBlock(BYTE port, uint32_t* block) {
  if (!*block) return;
  UnlockAllMLCCheck(port, *block);
  FreeMLCCheck(port, *block);
  *block = 0;
}

// The count is raised only after the last step that can fail, so a false return leaves no count
// for ProcessAttach to take back.
bool Attach(HINSTANCE instance) {
  hMlcInstance = instance;
  DBMSG_INIT("p1284mlc");
  DWORD created = 0;
  hGlobalMapMem = memCreateSharedArea(kGlobalAreaMax, kGlobalArea, kGlobalAreaSecond, &created);
  if (!hGlobalMapMem) return Fail("DllMain: GlobalMapMem is NULL\n");
  if (!(hGlobalKey = memAllocNamedBlock(hGlobalMapMem, kGlobalBlockSize, kGlobalBlock)))
    return Fail("DllMain: hKey : 1: is NULL\n");
  pMlcGlobalData = static_cast<MlcGlobalData*>(memLockBlock(hGlobalMapMem, hGlobalKey));
  if (!pMlcGlobalData) return Fail("DllMain: MlcGlobalData is NULL\n");
  if (!(hPortsKey = memAllocNamedBlock(hGlobalMapMem, kPortsBlockSize, kPortsBlock)))
    return Fail("DllMain: hKey :2 is NULL\n");
  pPerPortInfo = static_cast<PerPortInfo*>(memLockBlock(hGlobalMapMem, hPortsKey));
  if (!pPerPortInfo) return Fail("DllMain: PerPortInfo is NULL\n");
  if (!CreateGlobalMutexes()) return Fail("DllMain: CreateGlobalMutexes fails\n");

  // The first process initialises; the count decides under the global
  // mutex, so attaches and detaches at the same moment keep it exact.
  MlcGlobalData* g = ObtainMGD();
  const bool first = g->dwMlcAttachCount == 0;
  if (first) {
    for (int port = 0; port < kPorts; ++port) {
      std::memset(&pPerPortInfo[port], 0, sizeof(PerPortInfo));
      pPerPortInfo[port].bHostMlcRevision = MLC_HOST_REVISION;
      pPerPortInfo[port].bLastMlcCommand = NO_COMMAND;
    }
    g->hHiddenWindow = 0;
    g->wTotalChannelsOpened = 0;
    g->wPollTimerState = 0;
    g->dwMlcAttachCount = 1;
  } else {
    ++g->dwMlcAttachCount;
  }
  ReleaseMGD();
  if (first) {
    // Port areas are opened on the first allocation or lock, so the first process starts with
    // none.
    for (DWORD& area : PortMapMemInfo) area = 0;
  } else {
    for (BYTE port = 0; port < kPorts; ++port) {
      if (!InUse(pPerPortInfo[port])) continue;
      if (wDbWin & DBG_INFO) DebugMsg("Used port %d found by DllMain, mapping PortMapMemInfo[%d]\n", port, port);
      CreateMLCMapMemArea(port);
    }
  }
  LoadIniValues();
  return true;
}

}  // namespace

// Gives each port a lock mutex and a read mutex, plus one mutex for the global data. CreateMutexA
// opens the existing mutex when the name is already taken, which is how processes come to share
// them. On failure the ones already made are closed.
BOOL CreateGlobalMutexes() {
  SECURITY_ATTRIBUTES sa{};
  TransportDescriptor sd{};
  if (!SetSecurityAttributes(&sa, &sd)) return FALSE;
  for (int port = kPorts - 1; port >= 0; --port) {
    const std::string ppi = std::string("PPI_API_MUTEX_") + MlcPorts[port];
    if (!(hPPIMutex[port] = CreateMutexA(&sa, FALSE, ppi.c_str()))) {
      if (wDbWin & DBG_ERROR) DebugMsg("CreateGlobalMutexes():Failed to create PPI_Mutex mutex %s\n", ppi.c_str());
      CloseGlobalMutexes();
      return FALSE;
    }
    const std::string read = std::string("READ_API_MUTEX_") + MlcPorts[port];
    if (!(hReadMutex[port] = CreateMutexA(&sa, FALSE, read.c_str()))) {
      if (wDbWin & DBG_ERROR) DebugMsg("CreateGlobalMutexes():Failed to create Read_Mutex mutex %s\n", read.c_str());
      CloseGlobalMutexes();
      return FALSE;
    }
  }
  if (!(hMGDMutex = CreateMutexA(&sa, FALSE, "p1284mlc_MLCMGDMutex_"))) {
    if (wDbWin & DBG_ERROR)
      DebugMsg("CreateGlobalMutexes():Failed to create MGD_MUTEX mutex %s\n", "p1284mlc_MLCMGDMutex_");
    CloseGlobalMutexes();
    return FALSE;
  }
  return TRUE;
}

// Nulls each handle, so it also serves a half-finished CreateGlobalMutexes and may run twice, as
// it does when ProcessAttach cleans up after that failure.
BOOL CloseGlobalMutexes() {
  for (int port = 0; port < kPorts; ++port) {
    if (hPPIMutex[port]) CloseHandle(hPPIMutex[port]);
    if (hReadMutex[port]) CloseHandle(hReadMutex[port]);
    hPPIMutex[port] = hReadMutex[port] = nullptr;
  }
  if (hMGDMutex) CloseHandle(hMGDMutex);
  hMGDMutex = nullptr;
  return TRUE;
}

BOOL ProcessAttach(HINSTANCE instance) {
  if (attached) return TRUE;
  if (!Attach(instance)) {
    CloseGlobalMutexes();
    ReleasePortAreas();
    ReleaseGlobalArea();
    return FALSE;
  }
  attached = true;
  return TRUE;
}

void ProcessDetach() {
  if (!attached) return;
  attached = false;
  for (HANDLE& h : hPortArray) h = nullptr;  // forgotten, not closed
  MlcGlobalData* g = ObtainMGD();
  // The decision uses the value seen under the global mutex, so of several processes leaving
  // together just one finds zero.
  const bool last = --g->dwMlcAttachCount == 0;
  ReleaseMGD();
  if (last)
    FreeAllPorts();
  else
    FreeUnusedUnmappedPorts();
  CloseGlobalMutexes();
  ReleaseGlobalArea();
  ReleasePortAreas();
}

// Runs when the last process leaves. Channels go first, while the port's tables still exist for
// the close command; the channel table is the last block freed, since slots are found through it.
void FreeAllPorts() {
  for (BYTE port = 0; port < kPorts; ++port) {
    if (!PortMapMemInfo[port]) continue;
    PerPortInfo* p = ObtainPPINoWait(port);
    if (!p) continue;  // another thread of this process is inside a transaction
    if (p->hChanPtrArray) CloseSlots(port, *p);
    if (hPortArray[port]) {
      if (!VCOMM_CloseComm(hPortArray[port]) && (wDbWin & DBG_ERROR))
        DebugMsg("!!! FreeAllPorts - VCOMM_CloseComm failed\n");
      hPortArray[port] = nullptr;
    }
    FreeBlock(port, &p->hDeviceId);
    FreeSocketInfo(port, p);
    FreeBlock(port, &p->hChanPtrArray);
    ReleasePPI(port);
  }
  MLCCleanup();
}

// Runs when other processes stay attached. A port with channels in use keeps its blocks, as those
// may belong to the others.
void FreeUnusedUnmappedPorts() {
  for (BYTE port = 0; port < kPorts; ++port) {
    if (!PortMapMemInfo[port]) continue;
    PerPortInfo* p = CheckPPI(port);
    if (!p) continue;  // busy: its holder is using it
    if (p->bChannelsUsed == 0) {
      if (p->hChanPtrArray) CloseSlots(port, *p);
      if (hPortArray[port]) {
        if (!VCOMM_CloseComm(hPortArray[port]) && (wDbWin & DBG_ERROR))
          DebugMsg("!!! FUUP - VCOMM_CloseComm failed\n");
        hPortArray[port] = nullptr;
      }
      FreeBlock(port, &p->hDeviceId);
      FreeSocketInfo(port, p);
      // The counts are cleared along with the blocks, because the lookups by slot and by socket
      // index check against them.
      p->bSocketInfoCount = 0;
      p->wRedirectCount = 0;
      FreeBlock(port, &p->hChanPtrArray);
      p->bChannelsUsed = 0;
      p->bChannelsAllocated = 0;
      dwOpenedChannelsPerApp = 0;
    }
    p->bLastMlcCommand = NO_COMMAND;
    ReleasePPI(port);
  }
}

}  // namespace mlc
