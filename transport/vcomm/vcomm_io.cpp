// Opening, closing, reading and writing ports, and the list of this
// process's parallel handles.
#include <list>
#include <mutex>

#include <nt/parport.h>
#include <plat/text.h>
#include <transport/dbmsg.h>
#include <vcomm/vcomm.h>

#include "vcomm_internal.h"

namespace vcomm {
namespace {

// One successful open of a parallel port in this process.
struct LocalEntry {
  HANDLE handle;
  // The name as the opener gave it, kept because the close receives a handle only and needs the
  // name to release the table entry.
  std::u16string port;
  DWORD processId;
  // Error of the latest failed read or write, 0 until one fails. A later success does not reset
  // it.
  DWORD lastError;
};

// The mutex guards the list against other threads of this process; the shared table has its own
// named mutex.
struct LocalList {
  std::mutex mu;
  std::list<LocalEntry> entries;
};

// Built on first use, which C++ makes safe between threads, so it does not depend on the order in
// which globals are initialized.
LocalList& Local() {
  static LocalList l;
  return l;
}

bool IsLocal(HANDLE h, std::u16string* port = nullptr) {
  LocalList& l = Local();
  std::lock_guard<std::mutex> lock(l.mu);
  for (const auto& e : l.entries)
    if (e.handle == h) {
      // Copied while the lock is held, so the caller can go on using the name after the entry is
      // removed.
      if (port) *port = e.port;
      return true;
    }
  return false;
}

// A handle without an entry is passed over silently, which is why errors of ports that are not
// parallel are not kept.
void RecordError(HANDLE h, DWORD error) {
  LocalList& l = Local();
  std::lock_guard<std::mutex> lock(l.mu);
  for (auto& e : l.entries)
    if (e.handle == h) e.lastError = error;
}

void Forget(HANDLE h) {
  LocalList& l = Local();
  std::lock_guard<std::mutex> lock(l.mu);
  l.entries.remove_if([&](const LocalEntry& e) { return e.handle == h; });
}

// [windows] "TransmissionRetryTimeout" seconds, in milliseconds.
DWORD WriteTimeout() { return DWORD(GetProfileIntW(u"windows", u"TransmissionRetryTimeout", 45)) * 1000; }

// The current values are read first so that only the constant part of the write time-out changes.
// With no profile entry that is 45 × 1000 = 45000 ms.
bool SetParallelTimeouts(HANDLE h) {
  COMMTIMEOUTS t{};
  if (!GetCommTimeouts(h, &t)) return false;
  t.WriteTotalTimeoutConstant = WriteTimeout();
  return SetCommTimeouts(h, &t);
}

bool SetSerialState(HANDLE h, const std::u16string& port) {
  DCB dcb{};
  COMMTIMEOUTS t{};
  if (!GetCommState(h, &dcb) || !GetCommTimeouts(h, &t)) return false;
  WCHAR mode[40] = {};
  GetProfileStringW(u"ports", port.c_str(), u"", mode, 40);
  // The mode text is laid over the state just read, so settings it does not mention keep their
  // values. Without a profile entry the state goes back unchanged.
  if (mode[0]) BuildCommDCBW(mode, &dcb);
  t.WriteTotalTimeoutConstant = WriteTimeout();
  return SetCommState(h, &dcb) && SetCommTimeouts(h, &t);
}

bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

}  // namespace
}  // namespace vcomm

using namespace vcomm;

// A parallel port is opened through the shared table and entered in the local list; other types
// open a device directly and are not listed, and for them the mode has no effect beyond the trace.
// After that both paths share the truncation, the time-outs and the cleanup on failure. Failure
// always comes back as null, never as INVALID_HANDLE_VALUE.
HANDLE VCOMM_OpenCommW(const WCHAR* port, int mode) {
  if (!port) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string name(plat::WideView(port));
  if (wDbWin & DBG_ENTRY) DebugMsg(">VCOMM_OpenCommW(): port=%ws mode=%d\r\n", name.c_str(), mode);
  const DWORD type = PortType(name);
  HANDLE h = nullptr;
  if (type == VCOMM_PORT_PARALLEL) {
    if (!CreateOwnFileHandle(port, &h, mode)) return nullptr;
    {
      LocalList& l = Local();
      std::lock_guard<std::mutex> lock(l.mu);
      // This entry is what later marks the handle as parallel: without it VCOMM_CloseComm would
      // close the handle and leave its table entry behind.
      l.entries.push_back(LocalEntry{h, name, GetCurrentProcessId(), 0});
    }
    if (wDbLog & DBG_DATA_REQUEST) LogByteData(">OPEN", reinterpret_cast<uintptr_t>(h), nullptr, 0);
  } else {
    // FILE: becomes \\.\NONSPOOLED_FILE.
    h = OpenPortDevice(u"\\\\.\\NONSPOOLED_" + WithoutColon(name));
    if (h == INVALID_HANDLE_VALUE) return nullptr;
  }
  // The device is opened without emptying an existing file, so this cuts a file behind the port to
  // zero length; otherwise a short job would leave the tail of a longer one. The result is not
  // checked.
  SetEndOfFile(h);
  bool ok = true;
  if (type == VCOMM_PORT_SERIAL) ok = SetSerialState(h, name);
  if (type == VCOMM_PORT_PARALLEL) ok = SetParallelTimeouts(h);
  if (!ok) {
    // Saved now because the cleanup and trace calls below can change the last error; it is put
    // back before returning.
    const DWORD error = GetLastError();
    if (type == VCOMM_PORT_PARALLEL) {
      // DeleteOwnFileHandle runs with the entry mutex held, here and in VCOMM_CloseComm. The lock
      // of the local list is not held during the wait, so the two are not nested.
      WaitForSingleObject(hEntryMutex, INFINITE);
      DeleteOwnFileHandle(port, h);
      ReleaseMutex(hEntryMutex);
      Forget(h);
    } else {
      CloseHandle(h);
    }
    if (wDbWin & DBG_ERROR) DebugMsg("!VCOMM_OpenCommW(): Err: time-outs of %ws, error %u\r\n", name.c_str(), error);
    SetLastError(error);
    return nullptr;
  }
  if (wDbWin & DBG_EXIT) DebugMsg("<VCOMM_OpenCommW(): handle=%lx\r\n", DWORD(reinterpret_cast<uintptr_t>(h)));
  return h;
}

HANDLE VCOMM_OpenCommA(const char* port, int mode) {
  std::u16string w;
  if (!WidePort(port, &w)) return nullptr;
  return VCOMM_OpenCommW(w.c_str(), mode);
}

BOOL VCOMM_CloseComm(HANDLE handle) {
  if (!Valid(handle)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (wDbLog & DBG_DATA_REQUEST) LogByteData(">CLOSE", reinterpret_cast<uintptr_t>(handle), nullptr, 0);
  std::u16string port;
  // Handles from a parallel open are released through the shared table, since other openers may
  // still use the device. Any other handle goes straight to CloseHandle.
  if (IsLocal(handle, &port)) {
    WaitForSingleObject(hEntryMutex, INFINITE);
    DeleteOwnFileHandle(port.c_str(), handle);
    ReleaseMutex(hEntryMutex);
    Forget(handle);
    return TRUE;
  }
  return CloseHandle(handle);
}

BOOL VCOMM_ReadComm(HANDLE handle, BYTE* buffer, int count, DWORD* read) {
  if (wDbLog & DBG_DATA_REQUEST) LogByteData(">READ", DWORD(count), nullptr, 0);
  DWORD n = 0;
  // A negative count stops the expression before ReadFile, where it would become a huge length.
  const BOOL ok = count >= 0 && ReadFile(handle, buffer, DWORD(count), &n, nullptr);
  // Taken at once, because recording and tracing may change the last error; it is set again at the
  // end for the caller.
  const DWORD error = ok ? 0 : (count < 0 ? DWORD(ERROR_INVALID_PARAMETER) : GetLastError());
  if (!ok) RecordError(handle, error);
  if (wDbLog & DBG_DATA_RESULT) LogByteData("<READ", error, buffer, n);
  if (read) *read = n;
  if (!ok) SetLastError(error);
  return ok;
}

// A write that times out returns FALSE but still reports its progress: if the printer takes 5 of
// 10 bytes, written is 5, and the caller can go on from there.
BOOL VCOMM_WriteComm(HANDLE handle, const BYTE* data, int count, DWORD* written) {
  // The length is 0 for a negative count, so the trace does not run past the data.
  if (wDbLog & DBG_DATA_REQUEST) LogByteData(">WRITE", DWORD(count), data, count < 0 ? 0 : DWORD(count));
  DWORD n = 0;
  const BOOL ok = count >= 0 && WriteFile(handle, data, DWORD(count), &n, nullptr);
  const DWORD error = ok ? 0 : (count < 0 ? DWORD(ERROR_INVALID_PARAMETER) : GetLastError());
  if (!ok) RecordError(handle, error);
  if (wDbLog & DBG_DATA_RESULT) LogByteData("<WRITE", error, nullptr, n);
  if (written) *written = n;
  if (!ok) SetLastError(error);
  return ok;
}

// Reading the error does not clear it. A result of 0 can mean no failure so far, a null handle, or
// a handle that is not in the list.
DWORD VCOMM_GetLastError(HANDLE handle) {
  if (!handle) return 0;
  LocalList& l = Local();
  std::lock_guard<std::mutex> lock(l.mu);
  for (const auto& e : l.entries)
    if (e.handle == handle) return e.lastError;
  return 0;
}

// The line errors come back through the pointer alone; the return value is 0 whether or not the
// call worked, and the second argument is ignored.
DWORD VCOMM_ClearCommError(HANDLE handle, int, DWORD* errors) {
  ClearCommError(handle, errors, nullptr);
  return 0;
}
