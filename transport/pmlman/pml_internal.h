// pmlman's process-local state and the operations its exports are built
// from. Lock order: a port lock before GlobalDataMutex; InitMutex before
// both.
#pragma once

#include <cstddef>
#include <cstdint>

#include <nt/kernel.h>
#include <nt/user.h>
#include <pmlman/pmlman.h>

#include "pml_records.h"

namespace pml {

constexpr int kPorts = 3;
constexpr DWORD kPortWait = 60000;   // for the port lock and for a reply
constexpr DWORD kInitWait = 10000;   // for InitMutex and each idle wait
constexpr DWORD kInitWholeWait = 30000;  // the whole start of the manager
constexpr DWORD kYield = 100;

// Per process.
extern HINSTANCE hPmlInstance;
extern DWORD PMLMapMemInfo;
extern DWORD hClientsKey;  // the client table's block
extern HANDLE hPortHandles[kPorts];
extern HANDLE PortMutexArray[kPorts];
// Set whenever a port's reply state leaves REPLY_WAITING (auto-reset).
extern HANDLE ReplyEventArray[kPorts];
extern HANDLE InitMutex;
extern HANDLE GlobalDataMutex;
extern GlobalData* pGlobalData;  // locked from attach to detach
extern PMLPort* pPortsArray;     // likewise

// Library load and unload in a process.
BOOL ProcessAttach(HINSTANCE instance);
void ProcessDetach();
BOOL CreateGlobalMutexes();
void CloseGlobalMutexes();

// Blocks of the shared area; a locked block never moves.
DWORD AllocBlock(DWORD size);
DWORD ReAllocBlock(DWORD block, DWORD size);
void FreeBlock(DWORD block);
void* LockBlock(DWORD block);
void UnlockBlock(DWORD block);
// A block locked for a scope.
template <typename T>
class Locked {
 public:
  explicit Locked(DWORD block) : block_(block), p_(block ? static_cast<T*>(LockBlock(block)) : nullptr) {}
  ~Locked() {
    if (p_) UnlockBlock(block_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  T* get() const { return p_; }
  T& operator[](size_t i) const { return p_[i]; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  DWORD block_;
  T* p_;
};
// A new block holding bytes (one byte for an empty value); 0 on failure.
DWORD CopyToBlock(const BYTE* bytes, size_t length);

// The client table, locked for a scope; null when it cannot be locked.
class Clients : public Locked<PMLClient> {
 public:
  Clients() : Locked<PMLClient>(hClientsKey) {}
};

// This process's callbacks, by client handle.
void KeepCallback(WORD client, PMLCALLBACK callback);
void DropCallback(WORD client);
PMLCALLBACK CallbackOf(WORD client);

// Locks and the client state.
GlobalData* ObtainGlobal();
void ReleaseGlobal();
BOOL InvalidClient(WORD slot);
PMLPort* GetClientPort(const PMLClient& client);
void SetClientPort(PMLClient& client, BYTE port);
void ClearClientPort(PMLClient& client);
BOOL EmptyClientPort(const PMLClient& client);
// PML_SUCCESS, or PML_TIME_OUT when the lock stays busy for 60 s.
LONG fWaitForPort(BYTE port);
void ReleasePort(BYTE port);
// True when this thread holds the port lock.
bool HoldsPort(BYTE port);
// Waits for the reply state to leave REPLY_WAITING; after 60 s it becomes
// REPLY_TIMEOUT. Pumps no messages.
BYTE WaitForReply(PMLPort* port);
// Ends the wait of the port's requester with the state.
void SetReplyState(BYTE port, BYTE state);
void YieldCPU();

// The index of the object in the port's table, -1 when not there.
int iLocateObject(const BYTE* id, WORD length, BYTE port);
// One request/reply exchange: the value's length (0 when value is null), or
// a negative result.
LONG iWriteAndReadValue(BYTE port, const BYTE* request, WORD length, WORD room, BYTE* value, BYTE* type);
LONG iCheckOpenPort(BYTE port);
void CheckClosePort(BYTE port);
// Frees what the port's channel had: values, object table, reply block.
void FreePortObjects(PMLPort* p);
// True when some slot is taken by the port.
bool PortHasClients(BYTE port);

// Notification entries (the client's entry by index).
LONG iRemoveNotify(WORD slot, WORD entry, BOOL tell);
LONG RemoveNotifyNoTell(WORD slot, WORD entry);
// Every client of the port with an entry for the object: action(slot, entry).
void ForEachNotify(WORD object, BYTE port, LONG (*action)(WORD slot, WORD entry));
LONG AnnounceTrap(WORD slot, WORD entry);
void TellClient(WORD slot, WPARAM wParam, WORD kind);
// The new values of a TRAP_REQUEST or SET_REPLY.
void HandleNewValue(BYTE port, const BYTE* message, size_t length);
void ProcessDisconnectMessage(BYTE port, BOOL tell);
// True when a requester awaits the port's reply.
BOOL CheckPort(BYTE port);
// The channel event of PML_MLC_MESSAGE.
void HandleChannelEvent(BYTE port, WORD event, WORD bytes);
// A message read from the channel, in block (which it takes over) and in
// message: stored as the reply, its new values taken, or dropped.
void TakeMessage(BYTE port, DWORD block, const BYTE* message, WORD bytes);
LONG iInitPMLManager();
bool RegisterWindowClass();
void UnregisterWindowClass();

void PrintPMLMessage(const char* tag, const BYTE* bytes, size_t length);

}  // namespace pml
