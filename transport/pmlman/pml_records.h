// The records pmlman keeps in its shared area "pmlmanPML_SHARED_MEM". Each
// process maps the area at its own address, so records hold block handles
// and 32-bit window handles, never pointers.
#pragma once

#include <cstdint>

namespace pml {

// Named block "PML_GLOBAL_DATA".
struct GlobalData {
  uint32_t reserved;
  uint32_t hManagerWnd;  // the manager window in the companion program, 0 until it exists
  uint16_t wNumClientEntries;
  uint16_t pad;
  int32_t attachCount;  // attaches of processes after the first
  uint32_t managerState;  // PML_MANAGER_STOPPED, _RUNNING, _STOPPING
};
static_assert(sizeof(GlobalData) == 20);

// Named block "PML_PORTS_DATA": ports 0 to 2 in order.
struct PMLPort {
  uint16_t channel;  // the PML channel's MLC handle, 0 = not open
  uint16_t pad1;
  uint32_t hTrapEnabledArray;  // block of PMLObject records, 0 = none
  uint16_t objectCount;
  uint8_t portIndex;
  uint8_t replyState;  // REPLY_WAITING ...
  uint32_t hReply;     // the last reply, 0 = none
  uint16_t replyLength;
  uint16_t pad2;
};
static_assert(sizeof(PMLPort) == 20);

// Named block "PML_CLIENTS_DATA": wNumClientEntries records.
struct PMLClient {
  uint8_t port;  // port index + 1, 0 = free slot
  uint8_t pad1[3];
  uint32_t hClientWnd;  // notified window, 0 for a polling client
  uint16_t message;     // posted to a window client
  uint16_t pad2;
  // Nonzero marks a callback client; the callback itself stays in the
  // registering process (an address of another process means nothing).
  uint32_t callback;
  uint16_t notifyCount;
  uint16_t pad3;
  uint32_t hNotify;  // block of PMLNotify entries, 0 = none
  uint16_t wNumFired;
  uint16_t pad4;
};
static_assert(sizeof(PMLClient) == 28);

struct PMLNotify {
  uint16_t tag;  // the caller's, handed back by PMLReadTrap
  uint16_t object;  // index in the port's PMLObject table
  uint32_t fired;
};
static_assert(sizeof(PMLNotify) == 8);

struct PMLObject {
  uint8_t id[12];
  uint16_t idLength;
  uint8_t hash;
  uint8_t bPMLType;
  uint16_t refCount;  // 0 = free entry
  uint16_t pad1;
  uint32_t hObjValue;  // the last value, 0 = none
  uint16_t wValueLen;
  uint16_t pad2;
};
static_assert(sizeof(PMLObject) == 28);

constexpr uint32_t kPortsBlockSize = 3 * sizeof(PMLPort);
constexpr uint16_t kFirstClientEntries = 6;
constexpr uint32_t kFirstClientsBlockSize = kFirstClientEntries * sizeof(PMLClient);
static_assert(kPortsBlockSize == 60 && kFirstClientsBlockSize == 168);

}  // namespace pml
