// Memory objects: lockable, resizable heap memory with a requested alignment,
// a lock count, a validity marker and a user pointer, and the flat functions
// that take the object pointer as a handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include <nt/base.h>

#include "comsvc_api.h"

// Alignment of the data area; only 0 to 5 are accepted.
enum CSMemOSAlign : uint32_t {
  CSMemAlignNone = 0,  // data follows the back pointer
  CSMemAlign1 = 1,
  CSMemAlign2 = 2,
  CSMemAlign4 = 3,
  CSMemAlign8 = 4,
  CSMemAlign64 = 5,
};

// Result codes of memory objects.
inline constexpr LONG CSMEM_INVALID = -2900;
inline constexpr LONG CSMEM_NOT_LOCKED = -2901;
inline constexpr LONG CSMEM_LOCKED = -2902;
inline constexpr LONG CSMEM_ALREADY_ALLOCATED = -2903;
inline constexpr LONG CSMEM_NOT_ALLOCATED = -2904;
inline constexpr LONG CSMEM_BAD_ALIGNMENT = -2905;
inline constexpr LONG CSMEM_ALIGNMENT_DIFFERS = -2906;
inline constexpr LONG CSMEM_OUT_OF_MEMORY = -2907;
inline constexpr LONG CSMEM_LOCK_FAILED = -2909;
inline constexpr LONG CSMEM_BAD_BLOCK = -2910;
inline constexpr LONG CSMEM_BAD_HEAP = -2911;

class COMSVC_API CSMemObject {
 public:
  explicit CSMemObject(void* user);
  CSMemObject(const CSMemObject&) = delete;
  CSMemObject& operator=(const CSMemObject&) = delete;

  LONG Allocate(ULONG size, CSMemOSAlign align);
  LONG ReAllocate(ULONG size, CSMemOSAlign align);
  LONG Dispose();
  LONG Lock(unsigned char** out);
  LONG Unlock();
  LONG IsLocked();
  LONG GetSize(ULONG* out);
  LONG Valid();
  LONG Copy(CSMemObject* source);
  void* GetUserPointer();

  // The storage back end, in slot order.
  virtual LONG OSAllocate(ULONG size) = 0;
  virtual LONG OSReAllocate(ULONG size) = 0;
  virtual unsigned char* OSLock() = 0;
  virtual void OSUnlock() = 0;
  virtual LONG OSFree() = 0;
  virtual LONG OSValid() = 0;
  virtual LONG OSGetSize(ULONG* out) = 0;
  virtual ~CSMemObject();

 protected:
  void SetLockCount(uint16_t count);
  uint16_t GetLockCount() const;
  void SetAllocated(bool on);
  bool IsAllocated() const;
  void SetZero(bool on);
  bool IsZero() const;
  bool IsDataValid() const;
  void SetPointer(void* user);
  CSMemOSAlign GetAlignVal() const;
  ULONG GetAlignNum() const;
  void MoveMembers(CSMemObject* from);

 private:
  uint16_t state_;
  uint16_t signature_;
  void* user_;
  CSMemOSAlign align_;
};

// The heap implementation. Its heap block holds an alignment gap, the
// object's address (a native pointer) and then the data area; the object
// keeps the block's byte count, so a freed small block can wait for reuse
// without a heap call to learn its size.
class COMSVC_API CSHeapMemObject : public CSMemObject {
 public:
  explicit CSHeapMemObject(void* user);
  ~CSHeapMemObject() override;

  LONG OSAllocate(ULONG size) override;
  LONG OSReAllocate(ULONG size) override;
  unsigned char* OSLock() override;
  void OSUnlock() override;
  LONG OSFree() override;
  LONG OSValid() override;
  LONG OSGetSize(ULONG* out) override;

  // A thread reuses the objects it deleted, as it does their small blocks.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* p, size_t size) noexcept;

 private:
  size_t Overhead() const;
  size_t Gap(const unsigned char* block) const;

  unsigned char* block_;
  size_t bytes_;  // asked of the heap for block_
};

extern "C" {
COMSVC_API CSMemObject* CSMemObjectFactory(void* user);
COMSVC_API LONG CSAllocMemory(ULONG size, CSMemOSAlign align, CSMemObject** out, void* user);
COMSVC_API LONG CSReAllocMemory(ULONG size, CSMemOSAlign align, CSMemObject** obj);
COMSVC_API LONG CSDisposeMemory(CSMemObject* obj);
COMSVC_API LONG CSLockMemory(CSMemObject* obj, unsigned char** out);
COMSVC_API LONG CSUnlockMemory(CSMemObject* obj);
COMSVC_API LONG CSIsLocked(CSMemObject* obj);
COMSVC_API LONG CSSizeMemory(CSMemObject* obj, ULONG* out);
COMSVC_API LONG CSValidMemory(CSMemObject* obj);
COMSVC_API LONG CSGetUserPointer(unsigned char* data, void** out);
COMSVC_API LONG CSValidHeap();
COMSVC_API ULONG CSGetFreeMemory();
}
