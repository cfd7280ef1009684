// Shared memory blocks. The opener takes the block's mutex before it creates
// or opens the section and keeps it while the creator initialises the data,
// so no process ever sees a block before its initialisation.
#include "csshmem.h"

#include <new>

#include <nt/kernel.h>

#include "csbytes.h"
#include "csstring.h"

// The section: one unused byte, then the data.
struct CSSharedMemBlockDesc {
  unsigned char unused;
};

namespace {

// "SHRMEM_" + name fits 32 characters with its terminator.
constexpr int kMaxName = 24;

}  // namespace

bool CSSharedMemBlock::fIsFirstSharedMemoryOperation = true;

CSSharedMemBlock::CSSharedMemBlock()
    : result_(0), view_(nullptr), sectionName_{}, section_(0), mutex_(nullptr), data_(nullptr) {
  DropMemObject();
}

CSSharedMemBlock::CSSharedMemBlock(const WCHAR* name, ULONG size, CSSharedMemInit init, ULONG unused,
                                   ULONG* created)
    : CSSharedMemBlock() {
  if (fIsFirstSharedMemoryOperation) {
    LONG r = NameRegistry_Reset();
    if (r != 0) {
      result_ = r;
      if (created) *created = 0;
      return;
    }
    fIsFirstSharedMemoryOperation = false;
  }
  result_ = Allocate(name, size, init, unused, created);
}

CSSharedMemBlock::~CSSharedMemBlock() {
  if (size_ || view_ || mutex_) Free();
}

LONG CSSharedMemBlock::Allocate(const WCHAR* name, ULONG size, CSSharedMemInit init, ULONG, ULONG* created) {
  if (created) *created = 0;
  // A longer name would be cut and could alias another block.
  if (view_ || !name || CSiStrlen(name) > kMaxName) return CSBLK_ALLOC_FAILED;
  auto* mutex = new (std::nothrow) CSMutex(name);
  if (!mutex) return CSBLK_ALLOC_FAILED;
  if (mutex->Aquire() != 0) {
    delete mutex;
    return CSBLK_ALLOC_FAILED;
  }
  CSSharedMemBlockDesc* view = nullptr;
  ULONG isCreator = 0;
  ULONG section = 0;
  if (GetASharedBlock(name, size, &view, &isCreator, &section) != 0) {
    mutex->Release();
    delete mutex;
    return CSBLK_ALLOC_FAILED;
  }
  CSiSprintf(sectionName_, u"SHRMEM_%s", name);
  view_ = view;
  section_ = section;
  mutex_ = mutex;
  size_ = size;
  data_ = reinterpret_cast<unsigned char*>(view) + 1;
  pool_ = nullptr;
  LONG r = 0;
  if (isCreator) r = init ? init(this, data_) : CSSHM_NO_INIT;
  mutex_->Release();
  if (created) *created = isCreator;
  return r;
}

LONG CSSharedMemBlock::GetASharedBlock(const WCHAR* name, ULONG size, CSSharedMemBlockDesc** view, ULONG* created,
                                       ULONG* section) {
  WCHAR sectionName[32];
  CSiSprintf(sectionName, u"SHRMEM_%s", name);
  const uint64_t bytes = uint64_t(size) + 1;
  HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, DWORD(bytes >> 32), DWORD(bytes),
                                sectionName);
  if (!h) return CSBLK_SECTION_FAILED;
  bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  // The view covers what this opener asks for: an existing section that is
  // smaller cannot be mapped so, and the opening fails.
  void* p = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, SIZE_T(bytes));
  if (!p) {
    CloseHandle(h);
    return CSBLK_SECTION_FAILED;
  }
  *view = static_cast<CSSharedMemBlockDesc*>(p);
  *created = existed ? 0 : 1;
  *section = HandleToUlong(h);
  return 0;
}

LONG CSSharedMemBlock::ReleaseASharedBlock(CSSharedMemBlockDesc* view, const WCHAR*, ULONG section) {
  bool ok = UnmapViewOfFile(view);
  ok = CloseHandle(UlongToHandle(section)) && ok;
  return ok ? 0 : CSBLK_SECTION_FAILED;
}

LONG CSSharedMemBlock::Free() {
  delete mutex_;
  mutex_ = nullptr;
  LONG r = view_ ? ReleaseASharedBlock(view_, sectionName_, section_) : 0;
  view_ = nullptr;
  sectionName_[0] = 0;
  section_ = 0;
  data_ = nullptr;
  size_ = 0;
  return r;
}

CSMemCollection* CSSharedMemBlock::GetCollectionPtr() { return nullptr; }

ULONG CSSharedMemBlock::GetSize() const { return size_; }

unsigned char* CSSharedMemBlock::Lock() {
  if (!mutex_ || !data_ || mutex_->Aquire() != 0) return nullptr;
  return data_;
}

void CSSharedMemBlock::LockInChunks(unsigned char**, USHORT, unsigned char**, ...) {}

// Fills the data, as the heap block's Set does, so code holding a CSMemBlock*
// gets the same effect from either.
void CSSharedMemBlock::Set(unsigned char value) {
  if (size_ == 0) return;
  unsigned char* data = Lock();
  if (!data) return;
  CSSetMemory(data, size_, value);
  Unlock();
}

BOOL CSSharedMemBlock::Unlock() { return mutex_ && mutex_->Release() == 0; }

BOOL CSSharedMemBlock::Valid() {
  return result_ == 0 && (view_ || mutex_) && data_ && CSIsValidWritePtr(data_, size_);
}

LONG CSSharedMemBlock::Allocate(ULONG, CSMemNewBlkOpt, const char*, ULONG) { return 0; }

unsigned char* CSSharedMemBlock::Lock(int) { return nullptr; }

LONG CSSharedMemBlock::ReAllocate(ULONG, CSMemNewBlkOpt) { return 0; }

LONG CSSharedMemBlock::NameRegistry_Reset() { return 0; }
LONG CSSharedMemBlock::NameRegistry_Lookup(MemBlockDescriptor*) { return 0; }
LONG CSSharedMemBlock::NameRegistry_Update(MemBlockDescriptor*) { return 0; }
LONG CSSharedMemBlock::NameRegistry_Delete(MemBlockDescriptor*) { return 0; }
