// A memory block in a named section ("SHRMEM_" + name) shared by every
// process that opens the name, guarded by the CSMutex of the same name.
#pragma once

#include <nt/base.h>

#include "comsvc_api.h"
#include "csmemblk.h"
#include "csmutex.h"

inline constexpr LONG CSSHM_NO_INIT = -193;

struct CSSharedMemBlockDesc;
class CSSharedMemBlock;

typedef LONG (*CSSharedMemInit)(CSSharedMemBlock* block, unsigned char* data);

// Kept only for the layout; the name registry does nothing here.
struct MemBlockDescriptor {
  WCHAR name[32];
  ULONG size;
};

class COMSVC_API CSSharedMemBlock : public CSMemBlock {
 public:
  CSSharedMemBlock();
  // The outcome is the object's result (Result()); *created as in Allocate.
  CSSharedMemBlock(const WCHAR* name, ULONG size, CSSharedMemInit init, ULONG unused, ULONG* created);
  ~CSSharedMemBlock() override;

  // The heap block's Allocate and ReAllocate stay and fail: a shared block
  // has no memory object.
  using CSMemBlock::Allocate;
  using CSMemBlock::ReAllocate;
  LONG Free() override;
  CSMemCollection* GetCollectionPtr() override;
  ULONG GetSize() const override;
  unsigned char* Lock() override;
  void LockInChunks(unsigned char** whole, USHORT length0, unsigned char** chunk0, ...) override;
  void Set(unsigned char value) override;
  BOOL Unlock() override;
  BOOL Valid() override;

  // Opens or creates the named block. The creator runs init on the data
  // under the lock; a name of more than 24 characters is refused (-100).
  virtual LONG Allocate(const WCHAR* name, ULONG size, CSSharedMemInit init, ULONG unused, ULONG* created);
  virtual LONG Allocate(ULONG size, CSMemNewBlkOpt options, const char* file, ULONG line);
  virtual unsigned char* Lock(int);
  virtual LONG ReAllocate(ULONG size, CSMemNewBlkOpt options);

  LONG Result() const { return result_; }

 private:
  LONG GetASharedBlock(const WCHAR* name, ULONG size, CSSharedMemBlockDesc** view, ULONG* created, ULONG* section);
  LONG ReleaseASharedBlock(CSSharedMemBlockDesc* view, const WCHAR* name, ULONG section);
  static LONG NameRegistry_Reset();
  static LONG NameRegistry_Lookup(MemBlockDescriptor* desc);
  static LONG NameRegistry_Update(MemBlockDescriptor* desc);
  static LONG NameRegistry_Delete(MemBlockDescriptor* desc);

  static bool fIsFirstSharedMemoryOperation;

  LONG result_;
  CSSharedMemBlockDesc* view_;
  WCHAR sectionName_[32];
  ULONG section_;
  CSMutex* mutex_;
  unsigned char* data_;
};
