// Handle sharing through the shared port table: the first opener of a port
// opens the device, every later one duplicates the handle of the table's
// last entry.
#include <mutex>

#include <plat/text.h>

#include <transport/dbmsg.h>
#include <transport/security.h>

#include "port_table.h"
#include "vcomm_internal.h"

namespace vcomm {
namespace {

// This process's section of each port, with its count of references.
struct Sections {
  // Guards both arrays, so that a handle and its count change together.
  std::mutex mu;
  HANDLE hBaseFileMap[4] = {};
  int references[4] = {};
};

Sections& OwnSections() {
  static Sections s;
  return s;
}

// Every process must build the same name to reach the same object: MapFile_ with index 0 gives
// MapFile_LPT1.
std::u16string PortObjectName(const char16_t* prefix, int index) {
  return std::u16string(prefix) + u"LPT" + char16_t(u'1' + index);
}

// Each success adds one reference that ReleaseSection must give back. The process keeps a single
// handle per port, however many times it opens the port.
HANDLE TakeSection(int index) {
  Sections& s = OwnSections();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.hBaseFileMap[index]) {
    ++s.references[index];
    return s.hBaseFileMap[index];
  }
  SECURITY_ATTRIBUTES sa{};
  TransportDescriptor sd{};
  if (!SetSecurityAttributes(&sa, &sd)) return nullptr;
  // If another process has already made the section, the name leads to the same memory. A new one
  // starts as zeros, which Count reads as an empty table.
  HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE | SEC_RESERVE, 0, kSectionSize,
                                PortObjectName(u"MapFile_", index).c_str());
  if (!h) return nullptr;
  s.hBaseFileMap[index] = h;
  s.references[index] = 1;
  return h;
}

// The last reference closes the handle and clears it, so that the next TakeSection creates or
// opens the section afresh. With no reference left it does nothing.
void ReleaseSection(int index) {
  Sections& s = OwnSections();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.references[index] > 0 && --s.references[index] == 0) {
    CloseHandle(s.hBaseFileMap[index]);
    s.hBaseFileMap[index] = nullptr;
  }
}

// Adds no reference: the result stays valid only while an earlier TakeSection is still
// outstanding.
HANDLE HeldSection(int index) {
  Sections& s = OwnSections();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.hBaseFileMap[index];
}

// The table stores handles as 32-bit words, so a handle is compared with an entry through AsValue.
// A stored value means something only in the process that wrote it.
HANDLE AsHandle(uint32_t v) { return reinterpret_cast<HANDLE>(uintptr_t(v)); }
uint32_t AsValue(HANDLE h) { return uint32_t(reinterpret_cast<uintptr_t>(h)); }

// Whether a process id read from the table names a running process; a
// process that exists but refuses to be opened counts as running.
bool Running(DWORD pid) {
  if (pid == GetCurrentProcessId()) return true;
  HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!p) return GetLastError() == ERROR_ACCESS_DENIED;
  // A process handle becomes signalled when the process ends, so a wait of zero that times out
  // means it still runs.
  const bool running = WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
  CloseHandle(p);
  return running;
}

// Entries of processes that ended without releasing them would block the
// port for good: their handles died with them, so drop them.
void DropDeadEntries(const TableView& t) {
  for (uint32_t i = 0, count = t.Count(); i < count;) {
    const DWORD pid = t.Get(i, kProcessId);
    if (pid != 0 && !Running(pid)) {
      if (wDbWin & DBG_INFO) DebugMsg("DropDeadEntries(): entry %u of ended process %lx dropped\r\n", i, pid);
      // Remove moves the next entry into slot i, so i stays put and the same slot is tested again
      // with the new count.
      t.Remove(i, count);
      count = t.Count();
    } else {
      ++i;
    }
  }
}

// Opens the port's mutex, or creates it when it does not exist yet. The caller owns the handle,
// which CreateTableEntry stores in the entry and DeleteTableEntry closes.
HANDLE PortMutex(int index) {
  SECURITY_ATTRIBUTES sa{};
  TransportDescriptor sd{};
  if (!SetSecurityAttributes(&sa, &sd)) return nullptr;
  return CreateMutexW(&sa, FALSE, PortObjectName(u"Mutex_", index).c_str());
}

// Makes the entry at slot and links it behind the previous last entry.
bool CreateTableEntry(const TableView& t, uint32_t slot, int index) {
  HANDLE mutex = PortMutex(index);
  if (!mutex) return false;
  WaitForSingleObject(mutex, INFINITE);
  t.Set(slot, kNext, 0);
  // The file handle and process id stay 0 until Acquire fills them in. For slot 0 this means that
  // Count still reports an empty table.
  t.Set(slot, kFileHandle, 0);
  t.Set(slot, kProcessId, 0);
  t.Set(slot, kStride, kEntrySize);
  t.Set(slot, kMutexHandle, AsValue(mutex));
  t.Set(slot, kPortIndex, uint32_t(index));
  // The link holds the end offset of the following entry: for slot 1, entry 0 gets 2 * 36 = 72,
  // the value Count expects there.
  if (slot > 0) t.Set(slot - 1, kNext, (slot + 1) * kEntrySize);
  ReleaseMutex(mutex);
  return true;
}

// Opens the process that owns a table entry for handle duplication. The
// debug privilege is tried only for a process that runs but refused us.
HANDLE OpenOwner(DWORD pid) {
  // This is a pseudo-handle that needs no closing, which is why Acquire compares the owner with
  // GetCurrentProcess() before it calls CloseHandle.
  if (pid == GetCurrentProcessId()) return GetCurrentProcess();
  HANDLE p = OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
  if (p || GetLastError() != ERROR_ACCESS_DENIED || !Running(pid)) return p;
  TOKEN_PRIVILEGES previous{};
  if (TurnPrivilegeOn("SeDebugPrivilege", &previous)) {
    p = OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
    // The privilege is held only for the one retry, and the former state is put back whether or
    // not the open worked.
    RestorePrivileges(&previous);
  }
  return p;
}

// Step 5 of the acquire: runs under hEntryMutex.
bool Acquire(const TableView& t, const WCHAR* port, int index, BYTE inMode, BYTE outMode, HANDLE* handle) {
  // Dead entries go first, because the last remaining entry must belong to a process that can
  // still be opened. If none remains, this caller counts as the first opener and opens the device
  // itself.
  DropDeadEntries(t);
  const uint32_t count = t.Count();
  // The new entry goes into slot count. With 113 entries the table ends at byte 4068, and one more
  // would end at 4104, past the 4096 of the section.
  if (count >= kMaxEntries) {
    if (wDbWin & DBG_ERROR) DebugMsg("!IOFileHandleManipulation():   Err:port table full\r\n");
    return false;
  }
  HANDLE file = nullptr, owner = nullptr;
  uint32_t slot = 0;
  if (count > 0) {
    const uint32_t last = count - 1;
    const DWORD pid = t.Get(last, kProcessId);
    const uint32_t value = t.Get(last, kFileHandle);
    owner = OpenOwner(pid);
    if (!owner) {
      if (wDbWin & DBG_ERROR)
        DebugMsg("!IOFileHandleManipulation(): Err:OpenProcess: ProcessID =%lx ,hFile = %lx, \r\n", pid, value);
      return false;
    }
    // The duplicate belongs to this process and refers to the same open device, so it stays usable
    // after the owner closes its own handle.
    if (!DuplicateHandle(owner, AsHandle(value), GetCurrentProcess(), &file, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
      if (wDbWin & DBG_ERROR) DebugMsg("    DuplicateHandle():Err: ProcessID= %lx, FileHandle= %lx \r\n", pid, value);
      if (owner != GetCurrentProcess()) CloseHandle(owner);
      return false;
    }
    // A later opener takes over the modes recorded in the table in place of those it asked for,
    // since the device was already prepared and SetPort is not run again.
    inMode = BYTE(t.Get(last, kInputMode));
    outMode = BYTE(t.Get(last, kOutputMode));
    slot = count;
  } else {
    const std::u16string device = ParallelDevice(port);
    file = OpenPortDevice(device);
    if (file == INVALID_HANDLE_VALUE) {
      if (wDbWin & DBG_ERROR)
        DebugMsg("!IOFileHandleManipulation():   Err:AfterCreateFile:FileName=%ws ErrorCode = %u\r\n",
                 device.c_str(), GetLastError());
      return false;
    }
    // A failure to set the modes is only logged: the port still counts as open.
    if (!SetPort(file, inMode, outMode) && (wDbWin & DBG_ERROR))
      DebugMsg("!IOFileHandleManipulation():   Err:SetPort err\r\n");
  }
  const bool made = CreateTableEntry(t, slot, index);
  if (made) {
    HANDLE mutex = AsHandle(t.Get(slot, kMutexHandle));
    WaitForSingleObject(mutex, INFINITE);
    t.Set(slot, kFileHandle, AsValue(file));
    t.Set(slot, kProcessId, GetCurrentProcessId());
    // Count accepts an entry only when this equals its position, 36 for slot 0 and 72 for slot 1,
    // so the entry joins the chain with this write.
    t.Set(slot, kEndOffset, (slot + 1) * kEntrySize);
    t.Set(slot, kInputMode, inMode);
    t.Set(slot, kOutputMode, outMode);
    ReleaseMutex(mutex);
  } else {
    if (wDbWin & DBG_ERROR) DebugMsg("!IOFileHandleManipulation():   Err:Failed to write file handle\r\n");
    CloseHandle(file);
  }
  // The owner was needed only for the duplication. The file handle remains valid without it.
  if (owner && owner != GetCurrentProcess()) CloseHandle(owner);
  if (made) *handle = file;
  return made;
}

// Removes entry i of count, which belongs to this process.
void DeleteTableEntry(const TableView& t, uint32_t i, uint32_t count) {
  // The entry must belong to this process, because both stored handles are closed here as its own.
  // The mutex is released before its handle is closed, and Remove comes last since it wipes the
  // stored values.
  HANDLE mutex = AsHandle(t.Get(i, kMutexHandle));
  WaitForSingleObject(mutex, INFINITE);
  CloseHandle(AsHandle(t.Get(i, kFileHandle)));
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  t.Remove(i, count);
}

// Closes a non-null handle on every path, whether or not an entry matches, so the caller must not
// use it afterwards.
void DeleteTableEntryWithProcessID(DWORD pid, uint8_t* view, HANDLE handle) {
  if (!view || !handle) {
    if (wDbWin & DBG_ERROR) DebugMsg("DeleteTableEntryWithProcessID():Err: hMapView is NULL\r\n");
    if (handle) CloseHandle(handle);
    return;
  }
  const TableView t(view);
  const uint32_t count = t.Count();
  for (uint32_t i = 0; i < count; ++i)
    if (t.Get(i, kProcessId) == pid && t.Get(i, kFileHandle) == AsValue(handle)) {
      DeleteTableEntry(t, i, count);
      if (wDbWin & DBG_INFO) DebugMsg("!DeleteOwnFileHandle():Ok:Delete Table Entry for ProcessID =%lx\r\n", pid);
      return;
    }
  if (wDbWin & DBG_ERROR)
    DebugMsg("DeleteTableEntryWithProcessID():Err: Failed to match the ProcessID or Port Handle\r\n");
  CloseHandle(handle);
}

}  // namespace

// On success the section reference stays with the open handle until DeleteOwnFileHandle gives it
// back; every failure after TakeSection releases it here. Names that PortIs refuses fail before
// anything is taken.
BOOL CreateOwnFileHandle(const WCHAR* port, HANDLE* handle, int mode) {
  const int index = PortIs(plat::WideView(port));
  if (index < 0) return FALSE;
  HANDLE section = TakeSection(index);
  if (!section) return FALSE;
  auto* view = static_cast<uint8_t*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0));
  if (!view) {
    ReleaseSection(index);
    return FALSE;
  }
  const BYTE inMode = 4, outMode = mode == 1 ? 8 : 2;
  dwBidiMode = mode == 1 ? 1 : 0;
  // Counting the entries and adding one must be a single step: two openers at once could otherwise
  // both read the same count and write the same slot.
  WaitForSingleObject(hEntryMutex, INFINITE);
  const bool ok = Acquire(TableView(view), port, index, inMode, outMode, handle);
  ReleaseMutex(hEntryMutex);
  UnmapViewOfFile(view);
  if (!ok) {
    ReleaseSection(index);
    return FALSE;
  }
  SetBidiModeInRegistry();
  return TRUE;
}

// For a name that PortIs accepts, the handle is closed whatever the result. For another name it
// returns FALSE and leaves the handle open.
BOOL DeleteOwnFileHandle(const WCHAR* port, HANDLE handle) {
  const int index = PortIs(plat::WideView(port));
  if (index < 0) return FALSE;
  HANDLE section = HeldSection(index);
  // Without a section this process has no table entry to remove, so closing the handle is the
  // whole job.
  if (!section) {
    CloseHandle(handle);
    return TRUE;
  }
  auto* view = static_cast<uint8_t*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0));
  if (!view) {
    CloseHandle(handle);
    return FALSE;
  }
  DeleteTableEntryWithProcessID(GetCurrentProcessId(), view, handle);
  UnmapViewOfFile(view);
  ReleaseSection(index);
  return TRUE;
}

}  // namespace vcomm
