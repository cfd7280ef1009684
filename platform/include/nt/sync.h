// Handles, waits, mutexes, events, semaphores, critical sections, sections
// (file mappings) and virtual memory.
#pragma once

#include <nt/base.h>

// Declares the calls by which processes share handles, wait on objects, take locks and manage
// memory. Mutexes, events and semaphores are created or opened to a handle, passed to the wait
// calls and given up with CloseHandle. A section handle goes to MapViewOfFile instead, and the
// resulting view is released separately. Critical sections use a caller-owned record rather than a
// handle, and the interlocked helpers work directly on a LONG.
#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFF
// Keeps the result ranges apart: 64 handles give WAIT_OBJECT_0 + index up to 0x3F and
// WAIT_ABANDONED_0 + index from 0x80 to 0xBF, both clear of WAIT_TIMEOUT at 0x102.
#define MAXIMUM_WAIT_OBJECTS 64

#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define SYNCHRONIZE 0x00100000L
// The four rights from DELETE to WRITE_OWNER together; STANDARD_RIGHTS_ALL adds SYNCHRONIZE, the
// right to wait on the object.
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L
#define MAXIMUM_ALLOWED 0x02000000L

#define MUTANT_QUERY_STATE 0x0001
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | MUTANT_QUERY_STATE)
#define MUTEX_MODIFY_STATE MUTANT_QUERY_STATE
#define EVENT_MODIFY_STATE 0x0002
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)
#define SEMAPHORE_MODIFY_STATE 0x0002
#define SEMAPHORE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_WRITECOPY 0x08
#define PAGE_EXECUTE 0x10
#define PAGE_EXECUTE_READ 0x20
#define PAGE_EXECUTE_READWRITE 0x40
// The SEC_ bits are combined with one PAGE_ value in the protect argument of CreateFileMapping, so
// PAGE_READWRITE | SEC_RESERVE is 0x04000004.
#define SEC_FILE 0x00800000
#define SEC_IMAGE 0x01000000
#define SEC_RESERVE 0x04000000
#define SEC_COMMIT 0x08000000
#define SEC_NOCACHE 0x10000000

#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
// Contains the FILE_MAP_COPY bit as well, so testing that bit alone does not identify a
// copy-on-write request.
#define FILE_MAP_ALL_ACCESS 0x000F001F

// MEM_COMMIT and MEM_RESERVE may be combined (0x3000) to do both in one VirtualAlloc. MEM_DECOMMIT
// and MEM_RELEASE are for VirtualFree, while MEM_FREE, MEM_PRIVATE and MEM_MAPPED are answers from
// VirtualQuery.
#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_DECOMMIT 0x00004000
#define MEM_RELEASE 0x00008000
#define MEM_FREE 0x00010000
#define MEM_PRIVATE 0x00020000
#define MEM_MAPPED 0x00040000
#define MEM_TOP_DOWN 0x00100000

typedef struct _MEMORY_BASIC_INFORMATION {
  PVOID BaseAddress;
  PVOID AllocationBase;
  DWORD AllocationProtect;
  // Counted from BaseAddress, not AllocationBase, so BaseAddress + RegionSize is the address to
  // query next when walking memory.
  SIZE_T RegionSize;
  DWORD State;
  DWORD Protect;
  DWORD Type;
} MEMORY_BASIC_INFORMATION, *PMEMORY_BASIC_INFORMATION;

// Handles and waits.
WINBASEAPI BOOL WINAPI CloseHandle(HANDLE h);
WINBASEAPI BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                                       DWORD access, BOOL inherit, DWORD options);
WINBASEAPI DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD ms);
// With waitAll FALSE the result identifies one handle by its index in the array, so the order of
// handles matters to the caller.
WINBASEAPI DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);

// Mutexes: machine-wide by name, recursive per owning thread; a mutex whose
// owner ended while holding it is handed to the next waiter with WAIT_ABANDONED.
WINBASEAPI HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name);
WINBASEAPI HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name);
WINBASEAPI HANDLE WINAPI OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
WINBASEAPI HANDLE WINAPI OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
// Needed once per successful wait by the owner, since ownership is recursive: a thread that
// acquired the mutex twice still holds it after one release.
WINBASEAPI BOOL WINAPI ReleaseMutex(HANDLE h);

// A manual-reset event stays set until ResetEvent; an auto-reset one is cleared by the wait it
// satisfies, letting a single waiter through.
WINBASEAPI HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
WINBASEAPI HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
WINBASEAPI HANDLE WINAPI OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
WINBASEAPI HANDLE WINAPI OpenEventA(DWORD access, BOOL inherit, LPCSTR name);
WINBASEAPI BOOL WINAPI SetEvent(HANDLE h);
WINBASEAPI BOOL WINAPI ResetEvent(HANDLE h);
WINBASEAPI BOOL WINAPI PulseEvent(HANDLE h);

WINBASEAPI HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES sa, LONG initial, LONG maximum, LPCWSTR name);
WINBASEAPI HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG initial, LONG maximum, LPCSTR name);
WINBASEAPI HANDLE WINAPI OpenSemaphoreW(DWORD access, BOOL inherit, LPCWSTR name);
WINBASEAPI HANDLE WINAPI OpenSemaphoreA(DWORD access, BOOL inherit, LPCSTR name);
// In Win32 a count that would pass the maximum fails and adds nothing: at 3 of 4, releasing 2
// leaves 3.
WINBASEAPI BOOL WINAPI ReleaseSemaphore(HANDLE h, LONG count, LPLONG previous);

// Critical sections: process-local recursive locks.
typedef struct _CRITICAL_SECTION {
  void* impl;
  LONG reserved[6];
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;
// Must come before any other use of the record, which then has to stay at the same address until
// DeleteCriticalSection.
WINBASEAPI void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs);
WINBASEAPI void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs);
WINBASEAPI BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs);
// Balances one successful EnterCriticalSection or TryEnterCriticalSection; nested entries each
// need their own.
WINBASEAPI void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs);
WINBASEAPI void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs);

inline LONG InterlockedIncrement(volatile LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(volatile LONG* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
// Returns the value before the addition, unlike InterlockedIncrement: with 5 in *p and v of 3 it
// returns 5 and leaves 8.
inline LONG InterlockedExchangeAdd(volatile LONG* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand) {
  // On a mismatch the builtin stores the current value of *p in the local comparand; on a match
  // comparand already equals the old value. Either way the return is what *p held before, so the
  // caller detects success by comparing it with the comparand it passed.
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

// Sections. A named section on the page file (file = INVALID_HANDLE_VALUE) is
// shared by every process of the root that opens the name, zero-filled when
// created, and gone once its last handle and view close. Opening an existing
// section ignores the size given; VirtualQuery on a view tells its real size.
WINBASEAPI HANDLE WINAPI CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh,
                                            DWORD sizeLow, LPCWSTR name);
WINBASEAPI HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh,
                                            DWORD sizeLow, LPCSTR name);
WINBASEAPI HANDLE WINAPI OpenFileMappingW(DWORD access, BOOL inherit, LPCWSTR name);
WINBASEAPI HANDLE WINAPI OpenFileMappingA(DWORD access, BOOL inherit, LPCSTR name);
// The two offset halves form one 64-bit offset, which Win32 requires to be a multiple of the
// allocation granularity; bytes of 0 maps through to the section's end.
WINBASEAPI LPVOID WINAPI MapViewOfFile(HANDLE section, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
WINBASEAPI BOOL WINAPI UnmapViewOfFile(LPCVOID base);
WINBASEAPI BOOL WINAPI FlushViewOfFile(LPCVOID base, SIZE_T bytes);

// Virtual memory: reservations and commits of private memory; commits inside
// a view of a reserved section.
WINBASEAPI LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect);
// Under the Win32 rules MEM_RELEASE takes the base address of the reservation and a size of 0,
// while MEM_DECOMMIT may cover part of it.
WINBASEAPI BOOL WINAPI VirtualFree(LPVOID address, SIZE_T size, DWORD type);
WINBASEAPI SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION info, SIZE_T length);
