// Memory blocks and pools. Block and pool objects themselves live in locked
// memory objects behind a small header (the memory object's address and a
// live/deleted marker for memory dumps).
#include "csmemblk.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "locked_memory.h"

namespace {

constexpr uint16_t kLiveBlock = 0xABEE;
constexpr uint16_t kDeadBlock = 0xFBEE;
constexpr uint16_t kLivePool = 0xACEE;
constexpr uint16_t kDeadPool = 0xFCEE;

struct ObjectHeader {
  CSMemObject* mem;
  uint16_t marker;
  uint32_t size;  // of the memory object, for FreeLockedMemory
};
// The object follows at 16 bytes, 8-aligned like the data area.
constexpr size_t kHeader = 16;
// With 8-byte pointers the fields take 8 + 2 + 2 of padding + 4 = 16 bytes, so the header is full:
// one more field stops the build here.
static_assert(sizeof(ObjectHeader) <= kHeader);

void* NewObject(size_t size, uint16_t marker) {
  // The sum with the header must fit the 32-bit size that memory objects take.
  if (size > 0xFFFFFFFFu - kHeader) return nullptr;
  CSMemObject* mem = nullptr;
  unsigned char* data = NewLockedMemory(ULONG(size + kHeader), CSMemAlign8, &mem);
  if (!data) return nullptr;
  new (data) ObjectHeader{mem, marker, ULONG(size + kHeader)};
  return data + kHeader;
}

// Steps back over the header to find the memory object. The marker is written before the release,
// while the storage still belongs to this object.
void DeleteObject(void* p, uint16_t marker) {
  if (!p) return;
  auto* header = reinterpret_cast<ObjectHeader*>(static_cast<unsigned char*>(p) - kHeader);
  header->marker = marker;
  FreeLockedMemory(header->mem, reinterpret_cast<unsigned char*>(header), header->size, CSMemAlign8);
}

}  // namespace

// --- CSMemBlock -------------------------------------------------------------------

CSMemBlock::CSMemBlock() : mem_(CSMemObjectFactory(this)), pool_(nullptr), size_(0), options_(0) {}

// A constructor cannot return the result of Allocate; a size of 0 afterwards tells the caller that
// it failed.
CSMemBlock::CSMemBlock(ULONG size, ULONG options) : CSMemBlock() { Allocate(size, options, nullptr, 0); }

CSMemBlock::CSMemBlock(ULONG size, CSMemCollection* pool, ULONG options, const char* file, ULONG line)
    : CSMemBlock() {
  // A block the pool's list cannot take stays empty and outside the pool.
  if (pool->AddBlockToList(this) != 0) return;
  // Set before Allocate, so that the bytes are counted against the pool's limit.
  pool_ = pool;
  Allocate(size, options, file, line);
}

CSMemBlock::~CSMemBlock() {
  if (size_) CSMemBlock::Free();
  if (pool_) pool_->RemoveBlockFromList(this);
  // Storage still held (a block destroyed while locked) goes with the object.
  delete mem_;
  mem_ = nullptr;
}

void CSMemBlock::DropMemObject() {
  delete mem_;
  mem_ = nullptr;
}

// The mask 0x4E keeps the bits 64, 8, 4 and 2 and drops other options. Two alignment bits together
// match no case: 2 | 4 gives 6 and so CSMemAlign1.
CSMemOSAlign CSMemBlock::GetOSAlignOpt(ULONG options) {
  switch (options & 0x4E) {
    case 2:
      return CSMemAlign2;
    case 4:
      return CSMemAlign4;
    case 8:
      return CSMemAlign8;
    case 64:
      return CSMemAlign64;
    default:
      return CSMemAlign1;
  }
}

LONG CSMemBlock::Allocate(ULONG size, ULONG options, const char*, ULONG) {
  // ReAllocate reads the zero flag from here when a filled block grows, not from its own argument.
  options_ = options;
  if (size == 0 || size_ != 0 || !mem_) return CSBLK_ALLOC_FAILED;
  // The pool is charged first, so a request over the limit never reaches the heap; if the storage
  // then fails, the charge is taken back.
  if (pool_) {
    LONG r = pool_->IncAllocation(size);
    if (r != 0) return r;
  }
  if (mem_->Allocate(size, GetOSAlignOpt(options)) != 0) {
    if (pool_) pool_->DecAllocation(size);
    return CSBLK_ALLOC_FAILED;
  }
  size_ = size;
  if (options & CSMemNewBlkZero) {
    unsigned char* data = nullptr;
    if (mem_->Lock(&data) == 0) {
      std::memset(data, 0, size);
      mem_->Unlock();
    }
  }
  return 0;
}

// A locked block is refused, since its data address is still in use. size_ is cleared last because
// the pool must get back exactly that amount.
LONG CSMemBlock::Free() {
  if (size_ == 0) return CSBLK_EMPTY;
  if (mem_->IsLocked() != 0) return CSBLK_LOCKED;
  mem_->Dispose();
  if (pool_) pool_->DecAllocation(size_);
  size_ = 0;
  return 0;
}

CSMemCollection* CSMemBlock::GetCollectionPtr() { return pool_; }

ULONG CSMemBlock::GetSize() const { return size_; }

unsigned char* CSMemBlock::Lock() {
  if (size_ == 0) return nullptr;
  unsigned char* data = nullptr;
  return mem_->Lock(&data) == 0 ? data : nullptr;
}

// Takes one lock for all chunks, so one Unlock releases them. The arguments after chunk0 are pairs
// of length and pointer, ended by a length of 0. With length0 10, then 20 and 30, the chunks start
// at 0, 10 and 30. The lengths must fit the block. On failure only whole and chunk0 are set to
// null.
void CSMemBlock::LockInChunks(unsigned char** whole, USHORT length0, unsigned char** chunk0, ...) {
  *whole = nullptr;
  *chunk0 = nullptr;
  if (size_ == 0) return;
  unsigned char* data = Lock();
  if (!data) return;
  *whole = data;
  *chunk0 = data;
  size_t offset = length0;
  va_list args;
  va_start(args, chunk0);
  for (;;) {
    // A USHORT passed through the ellipsis arrives promoted to int, so it must be read as one.
    auto length = static_cast<USHORT>(va_arg(args, int));
    if (length == 0) break;
    unsigned char** chunk = va_arg(args, unsigned char**);
    *chunk = data + offset;
    offset += length;
  }
  va_end(args);
}

LONG CSMemBlock::ReAllocate(ULONG size, ULONG options) {
  if (size == 0 || !mem_) return CSBLK_ALLOC_FAILED;
  if (size_ == 0) return Allocate(size, options, nullptr, 0);
  if (mem_->IsLocked() != 0) return CSBLK_LOCKED;
  ULONG old = size_;
  // A shrink gives its bytes back at once; only growth is held to the limit.
  if (pool_ && size > old) {
    LONG r = pool_->IncAllocation(size - old);
    if (r != 0) return r;
  } else if (pool_) {
    pool_->DecAllocation(old - size);
  }
  // CSMemAlignNone keeps the alignment the block was allocated with. On failure the pool's count
  // is put back: growing from 100 to 150 added 50, and those 50 are taken off again.
  if (mem_->ReAllocate(size, CSMemAlignNone) != 0) {
    if (pool_ && size > old)
      pool_->DecAllocation(size - old);
    else if (pool_)
      pool_->IncAllocation(old - size);
    return CSBLK_ALLOC_FAILED;
  }
  // Only the added tail is cleared; the first old bytes keep their contents.
  if (size > old && (options_ & CSMemNewBlkZero)) {
    unsigned char* data = nullptr;
    if (mem_->Lock(&data) == 0) {
      std::memset(data + old, 0, size - old);
      mem_->Unlock();
    }
  }
  size_ = size;
  return 0;
}

void CSMemBlock::Set(unsigned char value) {
  if (size_ == 0) return;
  unsigned char* data = Lock();
  if (!data) return;
  std::memset(data, value, size_);
  Unlock();
}

// TRUE means that no lock remains, also when there was none to release. After two locks the first
// call returns FALSE and the second TRUE.
BOOL CSMemBlock::Unlock() {
  if (size_ == 0) return TRUE;
  if (mem_->Unlock() != 0) return TRUE;
  return mem_->IsLocked() == 0;
}

BOOL CSMemBlock::Valid() { return size_ != 0 && mem_ && mem_->Valid() == 0; }

// Works because the constructor hands the block to its memory object as user pointer, and the heap
// keeps a pointer to that object just before the data. So data must be the very address Lock
// returned, not one further in.
CSMemBlock* CSMemBlock::GetMemBlockObjPtr(unsigned char* data) {
  void* user = nullptr;
  if (CSGetUserPointer(data, &user) != 0) return nullptr;
  return static_cast<CSMemBlock*>(user);
}

void* CSMemBlock::operator new(size_t size) noexcept { return NewObject(size, kLiveBlock); }

void CSMemBlock::operator delete(void* p) noexcept { DeleteObject(p, kDeadBlock); }

// --- CSMemCollection --------------------------------------------------------------

CSMemCollection::CSMemCollection() : unlimited_(1), limit_(0), amount_(0) {}

CSMemCollection::CSMemCollection(ULONG limit) : unlimited_(0), limit_(limit), amount_(0) {}

CSMemCollection::~CSMemCollection() {
  DeleteAllBlocks();
  // Blocks still locked stay alive; they forget the pool, so that deleting
  // one later cannot reach into the destroyed pool.
  CSListIterator it(blocks_);
  while (it.IsValid()) {
    static_cast<CSMemBlock*>(blocks_.Get(it))->pool_ = nullptr;
  }
}

// The iterator starts at the head, so the newest block comes first and is the quickest for
// RemoveBlockFromList to find.
LONG CSMemCollection::AddBlockToList(CSMemBlock* block) {
  CSListIterator it(blocks_);
  return blocks_.Insert(it, block);
}

void CSMemCollection::RemoveBlockFromList(CSMemBlock* block) {
  for (CSListIterator it(blocks_); it.IsValid(); it.GetNext()) {
    if (blocks_.Peek(it) == block) {
      blocks_.Delete(it);
      return;
    }
  }
}

LONG CSMemCollection::IncAllocation(ULONG n) {
  // Summed in 64 bits: a request cannot wrap round below the limit.
  if (!unlimited_ && uint64_t(amount_) + n > limit_) return CSBLK_OVER_LIMIT;
  amount_ += n;
  return 0;
}

// Callers give back only what IncAllocation granted them; more would wrap the unsigned count.
void CSMemCollection::DecAllocation(ULONG n) { amount_ -= n; }

// The search compares addresses only, so a pointer that is not in the list is not followed. Free
// comes before Discard: a locked block stays whole and in the pool.
LONG CSMemCollection::DeleteBlock(CSMemBlock* block) {
  CSListIterator it(blocks_);
  while (it.IsValid() && blocks_.Peek(it) != block) it.GetNext();
  if (!it.IsValid()) return CSBLK_NOT_IN_POOL;
  if (block->GetSize() != 0) {
    LONG r = block->Free();
    if (r != 0) return r;
  }
  Discard(it);
  return 0;
}

void CSMemCollection::Discard(CSListIterator& at) {
  // The node found goes here, so the block's destructor need not search
  // the list for it again.
  auto* block = static_cast<CSMemBlock*>(blocks_.Get(at));
  // From here the destructor can no longer return bytes to the pool, so the block must already be
  // freed, as both callers see to.
  block->pool_ = nullptr;
  delete block;
}

// Goes on past blocks that cannot be freed and returns the last such error; those blocks stay in
// the list.
LONG CSMemCollection::DeleteAllBlocks() {
  LONG result = 0;
  CSListIterator it(blocks_);
  while (it.IsValid()) {
    auto* block = static_cast<CSMemBlock*>(blocks_.Peek(it));
    if (block->GetSize() != 0) {
      LONG r = block->Free();
      if (r != 0) {
        result = r;
        it.GetNext();
        continue;
      }
    }
    // Taking out the last node steps back onto the one before it, which
    // was handled already.
    const bool last = it.IsTail();
    Discard(it);
    if (last) break;
  }
  return result;
}

// Drops the one lock that NewBlockPtrA left. If others remain, or the block is not in the list,
// the lock is taken again, so that a refused call leaves the count as it was.
LONG CSMemCollection::DeleteBlockPtr(unsigned char* data) {
  CSMemBlock* block = CSMemBlock::GetMemBlockObjPtr(data);
  if (!block || block->pool_ != this) return CSBLK_NOT_IN_POOL;
  if (!block->Unlock()) {
    block->Lock();
    return CSBLK_LOCKED;
  }
  LONG r = DeleteBlock(block);
  if (r == CSBLK_NOT_IN_POOL) block->Lock();
  return r;
}

ULONG CSMemCollection::GetAmountAllocated() const { return amount_; }

ULONG CSMemCollection::GetAmountFree() const { return unlimited_ ? CSGetFreeMemory() : limit_ - amount_; }

ULONG CSMemCollection::GetTotalAmount() const { return unlimited_ ? CSGetFreeMemory() + amount_ : limit_; }

LONG CSMemCollection::NewBlockA(ULONG size, ULONG options, CSMemBlock** out, const char* file, ULONG line) {
  *out = nullptr;
  if (size == 0) return CSBLK_ALLOC_FAILED;
  // Checked here as well as in IncAllocation, because the constructor cannot pass the over-limit
  // code back.
  if (!unlimited_ && uint64_t(amount_) + size > limit_) return CSBLK_OVER_LIMIT;
  auto* block = new CSMemBlock(size, this, options, file, line);
  if (!block) return CSBLK_ALLOC_FAILED;
  // Catches both a block the list refused and one without storage; deleting it also takes it out
  // of the list.
  if (block->GetSize() != size) {
    delete block;
    return CSBLK_ALLOC_FAILED;
  }
  *out = block;
  return 0;
}

// The block is returned locked once, and the caller holds only the data address; DeleteBlockPtr
// finds the block again from it.
LONG CSMemCollection::NewBlockPtrA(ULONG size, ULONG options, unsigned char** out, const char* file, ULONG line) {
  *out = nullptr;
  if (size == 0) return CSBLK_ALLOC_FAILED;
  CSMemBlock* block = nullptr;
  LONG r = NewBlockA(size, options, &block, file, line);
  if (r != 0) return r;
  unsigned char* data = block->Lock();
  if (!data) {
    delete block;
    return CSBLK_ALLOC_FAILED;
  }
  *out = data;
  return 0;
}

void* CSMemCollection::operator new(size_t size) noexcept { return NewObject(size, kLivePool); }

void CSMemCollection::operator delete(void* p) noexcept { DeleteObject(p, kDeadPool); }

// --- CSObject -------------------------------------------------------------------------

void* CSObject::operator new(size_t size) noexcept {
  if (size > 0xFFFFFFFFu) return nullptr;
  auto* block = new CSMemBlock(ULONG(size), CSMemNewBlkAlign4);
  if (!block) return nullptr;
  unsigned char* data = block->GetSize() ? block->Lock() : nullptr;
  if (!data) delete block;
  return data;
}

void* CSObject::operator new(size_t size, CSMemCollection* pool) noexcept {
  if (size > 0xFFFFFFFFu) return nullptr;
  unsigned char* data = nullptr;
  return pool->NewBlockPtrA(ULONG(size), CSMemNewBlkAlign4, &data, nullptr, 0) == 0 ? data : nullptr;
}

void CSObject::operator delete(void* p) noexcept {
  if (!p) return;
  CSMemBlock* block = CSMemBlock::GetMemBlockObjPtr(static_cast<unsigned char*>(p));
  if (!block) return;
  // The lock from operator new must go first, since Free refuses a locked block. The block's
  // destructor then leaves its pool, if it has one, so this serves both forms of new.
  block->Unlock();
  delete block;
}

void CSObject::operator delete(void* p, CSMemCollection*) noexcept { operator delete(p); }
