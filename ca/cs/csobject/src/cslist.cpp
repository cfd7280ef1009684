// The list keeps each node in a memory object locked for the node's life,
// as every allocation of the library goes through memory objects.
#include "cslist.h"

#include <new>

#include "csmemobj.h"
#include "locked_memory.h"

// Fields in order: its own memory object, the item, previous and next node.
struct CSListNode {
  CSMemObject* mem;
  void* item;
  CSListNode* prev;
  CSListNode* next;
};

namespace {

constexpr LONG kNoNode = -3;

// The node lies inside the memory object it names, so nothing may read it after this call. The
// item is left alone.
void FreeNode(CSListNode* node) {
  FreeLockedMemory(node->mem, reinterpret_cast<unsigned char*>(node), sizeof(CSListNode), CSMemAlignNone);
}

}  // namespace

CSList::CSList() : first_(nullptr), last_(nullptr), count_(0) {}

// Only the nodes go; the items stay with whoever put them in. The next pointer is read before
// FreeNode takes the node's storage away.
CSList::~CSList() {
  CSListNode* node = first_;
  while (node) {
    CSListNode* next = node->next;
    FreeNode(node);
    node = next;
  }
}

CSListNode* CSList::NewNode(void* item) {
  CSMemObject* mem = nullptr;
  unsigned char* data = NewLockedMemory(sizeof(CSListNode), CSMemAlignNone, &mem);
  return data ? new (data) CSListNode{mem, item, nullptr, nullptr} : nullptr;
}

LONG CSList::Link(CSListIterator& at, void* item, bool before) {
  // An empty list takes an iterator in any state, even one of another list, and sets it on the new
  // node. Otherwise it must stand on a node of this list.
  if (count_ != 0 && (at.list_ != this || !at.node_)) return kNoNode;
  CSListNode* node = NewNode(item);
  if (!node) return kNoNode;
  if (count_ == 0) {
    first_ = last_ = node;
    at.list_ = this;
    at.node_ = node;
    at.ord_ = 0;
  } else if (before) {
    CSListNode* next = at.node_;
    node->prev = next->prev;
    node->next = next;
    if (next->prev)
      next->prev->next = node;
    else
      first_ = node;
    next->prev = node;
    // The iterator stays on its node, now one place later: inserting at ordinal 2 makes the new
    // node 2 and this one 3.
    ++at.ord_;
  } else {
    CSListNode* prev = at.node_;
    node->prev = prev;
    node->next = prev->next;
    if (prev->next)
      prev->next->prev = node;
    else
      last_ = node;
    prev->next = node;
  }
  ++count_;
  return 0;
}

LONG CSList::Insert(CSListIterator& at, void* item) { return Link(at, item, true); }

LONG CSList::Append(CSListIterator& at, void* item) { return Link(at, item, false); }

void CSList::Delete(CSListIterator& at) {
  if (at.list_ != this || !at.node_) return;
  CSListNode* node = at.node_;
  if (node->prev)
    node->prev->next = node->next;
  else
    first_ = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    last_ = node->prev;
  --count_;
  // The successor inherits the ordinal; only deleting the tail steps back: with three nodes,
  // deleting ordinal 2 leaves the iterator at 1. Other iterators on this node are not moved and
  // must be set anew.
  if (node->next) {
    at.node_ = node->next;
  } else if (node->prev) {
    at.node_ = node->prev;
    --at.ord_;
  } else {
    at.OffList();
  }
  FreeNode(node);
}

void* CSList::Get(CSListIterator& at) {
  if (at.list_ != this || !at.node_) return nullptr;
  void* item = at.node_->item;
  Delete(at);
  return item;
}

void* CSList::Peek(CSListIterator& at) {
  if (at.list_ != this || !at.node_) return nullptr;
  return at.node_->item;
}

LONG CSList::Count() { return count_; }

BOOL CSList::IsEmpty() { return count_ == 0; }

CSListIterator::CSListIterator() : list_(nullptr), node_(nullptr), ord_(-1) {}

CSListIterator::CSListIterator(CSList& list) : CSListIterator() { Initialize(list); }

void CSListIterator::OffList() {
  node_ = nullptr;
  ord_ = -1;
}

void CSListIterator::Initialize(CSList& list) {
  list_ = &list;
  Head();
}

CSListIterator& CSListIterator::Head() {
  node_ = list_ ? list_->first_ : nullptr;
  ord_ = node_ ? 0 : -1;
  return *this;
}

CSListIterator& CSListIterator::Tail() {
  node_ = list_ ? list_->last_ : nullptr;
  ord_ = node_ ? list_->count_ - 1 : -1;
  return *this;
}

// Stepping past the last node leaves the iterator off the list, where further steps do nothing. It
// keeps list_, so Head, Tail or an index can set it again.
CSListIterator& CSListIterator::GetNext() {
  if (!node_) return *this;
  node_ = node_->next;
  if (node_)
    ++ord_;
  else
    ord_ = -1;
  return *this;
}

CSListIterator& CSListIterator::GetPrev() {
  if (!node_) return *this;
  node_ = node_->prev;
  if (node_)
    --ord_;
  else
    ord_ = -1;
  return *this;
}

CSListIterator& CSListIterator::operator[](LONG n) {
  if (!list_ || n < 0 || n >= list_->count_) {
    OffList();
    return *this;
  }
  // The node_ test matters: off the list ord_ is -1, so index 0 would pass for a neighbour and
  // GetNext would not move. From ordinal 4, indexes 5 and 3 take one step, while index 2 walks two
  // from the head.
  if (node_ && n == ord_ + 1) return GetNext();
  if (node_ && n == ord_ - 1) return GetPrev();
  Head();
  while (ord_ != n) GetNext();
  return *this;
}

BOOL CSListIterator::IsValid() { return node_ != nullptr; }

// On an empty list both sides are null, so this is true although IsValid is false.
BOOL CSListIterator::IsHead() { return list_ ? node_ == list_->first_ : node_ == nullptr; }

BOOL CSListIterator::IsTail() { return list_ ? node_ == list_->last_ : node_ == nullptr; }

LONG CSListIterator::Ord() { return ord_; }
