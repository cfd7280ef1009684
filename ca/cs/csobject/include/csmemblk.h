// Memory blocks, pools of blocks (collections), and CSObject, whose
// allocation operators place objects in locked blocks.
#pragma once

#include <cstddef>

#include <nt/base.h>

#include "comsvc_api.h"
#include "cslist.h"
#include "csmemobj.h"

// Block allocation options.
enum CSMemNewBlkOpt : uint32_t {
  CSMemNewBlkZero = 1,  // zero-filled at allocation, and the new tail when grown
  CSMemNewBlkAlign2 = 2,
  CSMemNewBlkAlign4 = 4,
  CSMemNewBlkAlign8 = 8,
  CSMemNewBlkAlign64 = 64,
};

// Result codes of blocks and pools.
inline constexpr LONG CSBLK_ALLOC_FAILED = -100;
inline constexpr LONG CSBLK_SECTION_FAILED = -101;
inline constexpr LONG CSBLK_LOCKED = -102;
inline constexpr LONG CSBLK_OVER_LIMIT = -103;
inline constexpr LONG CSBLK_EMPTY = -104;
inline constexpr LONG CSBLK_NOT_IN_POOL = -105;

class CSMemCollection;

// The destructor is virtual and comes after the ten operations, so a shared
// block deleted through a CSMemBlock* still closes its section and mutex.
class COMSVC_API CSMemBlock {
 public:
  CSMemBlock();
  CSMemBlock(ULONG size, ULONG options);
  // pool must not be null.
  CSMemBlock(ULONG size, CSMemCollection* pool, ULONG options, const char* file, ULONG line);
  CSMemBlock(const CSMemBlock&) = delete;
  CSMemBlock& operator=(const CSMemBlock&) = delete;

  virtual LONG Allocate(ULONG size, ULONG options, const char* file, ULONG line);
  virtual LONG Free();
  virtual CSMemCollection* GetCollectionPtr();
  virtual ULONG GetSize() const;
  virtual unsigned char* Lock();
  // Pairs of a USHORT length and an unsigned char** after chunk0, ended by a
  // length of 0. The block stays locked once.
  virtual void LockInChunks(unsigned char** whole, USHORT length0, unsigned char** chunk0, ...);
  virtual LONG ReAllocate(ULONG size, ULONG options);
  virtual void Set(unsigned char value);
  virtual BOOL Unlock();
  virtual BOOL Valid();
  virtual ~CSMemBlock();

  static CSMemBlock* GetMemBlockObjPtr(unsigned char* data);

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 protected:
  // The memory object goes back; a derived block that keeps none calls it.
  void DropMemObject();

  CSMemObject* mem_;
  CSMemCollection* pool_;
  ULONG size_;
  ULONG options_;

 private:
  friend class CSMemCollection;
  static CSMemOSAlign GetOSAlignOpt(ULONG options);
};

class COMSVC_API CSMemCollection {
 public:
  CSMemCollection();
  explicit CSMemCollection(ULONG limit);
  CSMemCollection(const CSMemCollection&) = delete;
  CSMemCollection& operator=(const CSMemCollection&) = delete;

  virtual LONG DeleteAllBlocks();
  virtual LONG DeleteBlock(CSMemBlock* block);
  virtual LONG DeleteBlockPtr(unsigned char* data);
  virtual ULONG GetAmountAllocated() const;
  virtual ULONG GetAmountFree() const;
  virtual ULONG GetTotalAmount() const;
  virtual LONG NewBlockA(ULONG size, ULONG options, CSMemBlock** out, const char* file, ULONG line);
  virtual LONG NewBlockPtrA(ULONG size, ULONG options, unsigned char** out, const char* file, ULONG line);
  // Virtual and last, as the block's.
  virtual ~CSMemCollection();

  // 0, or -3 when the list could not take the block.
  LONG AddBlockToList(CSMemBlock* block);
  void RemoveBlockFromList(CSMemBlock* block);
  LONG IncAllocation(ULONG n);
  void DecAllocation(ULONG n);

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  // Takes the block at the iterator out of the list, destroys and deletes it.
  void Discard(CSListIterator& at);

  int unlimited_;
  CSList blocks_;
  ULONG limit_;
  ULONG amount_;
};

// Classes derived from CSObject live in locked blocks, optionally of a pool.
class COMSVC_API CSObject {
 public:
  static void* operator new(size_t size) noexcept;
  static void* operator new(size_t size, CSMemCollection* pool) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, CSMemCollection* pool) noexcept;
};
