/*
 * Keeps caller-supplied pointers in a doubly linked list that can be read by position or searched
 * by value. Additions go through Insert and removals through Remove, which together keep the head,
 * tail, count and cursor in step. The list owns its nodes but not the entries, so emptying or
 * destroying it never frees what they point to. Peek remembers the last node it reached, which
 * makes reading the indexes in order take one step per call.
 */
#include "vp_list.h"

#include <new>

List::List() : head_(nullptr), tail_(nullptr), count_(0), cursorIndex_(0), cursorNode_(nullptr) {}

List::~List() {
  while (head_) Remove(head_);
}

// A new node before `before`, or at the tail for null.
LONG List::Insert(Node* before, void* entry) {
  Node* n = new (std::nothrow) Node{before, before ? before->previous : tail_, entry};
  if (!n) return -3;
  if (n->previous)
    n->previous->next = n;
  else
    head_ = n;
  if (before)
    before->previous = n;
  else
    tail_ = n;
  ++count_;
  // An insertion can shift the index of the remembered node, so the cursor is dropped.
  cursorNode_ = nullptr;
  return 0;
}

// Every removal clears the cursor: the node it remembers may be the one
// freed, and any removal before it shifts its index.
void* List::Remove(Node* node) {
  if (node->previous)
    node->previous->next = node->next;
  else
    head_ = node->next;
  if (node->next)
    node->next->previous = node->previous;
  else
    tail_ = node->previous;
  void* entry = node->entry;
  delete node;
  --count_;
  cursorIndex_ = 0;
  cursorNode_ = nullptr;
  return entry;
}

// On an empty list `head_` is null and Insert appends at the tail, which is also the head.
LONG List::AddHead(void* entry) { return Insert(head_, entry); }

LONG List::AddTail(void* entry) { return Insert(nullptr, entry); }

LONG List::AddBefore(void* reference, void* entry) {
  if (!reference) return kListNullReference;
  Node* at = FindNode(reference);
  return at ? Insert(at, entry) : kListNotFound;
}

LONG List::AddAfter(void* reference, void* entry) {
  if (!reference) return kListNullReference;
  Node* at = FindNode(reference);
  // After the last node `next` is null, which Insert takes as the tail.
  return at ? Insert(at->next, entry) : kListNotFound;
}

USHORT List::Count() const { return count_; }

BOOL List::Empty() const { return count_ == 0; }

BOOL List::IsHead(void* entry) const { return head_ && head_->entry == entry; }

void* List::GetHead() { return head_ ? Remove(head_) : nullptr; }

void* List::GetTail() { return tail_ ? Remove(tail_) : nullptr; }

// Removes the entry as well as returning it, as do GetHead, GetTail and Get; the Peek methods
// leave the list as it is.
void* List::GetEntry(void* entry) {
  if (!entry) return nullptr;
  Node* n = FindNode(entry);
  return n ? Remove(n) : nullptr;
}

void* List::Get(USHORT index) {
  Node* n = NodeAt(index);
  void* entry = n ? Remove(n) : nullptr;
  cursorIndex_ = 0;
  cursorNode_ = nullptr;
  return entry;
}

void* List::PeekHead() const { return head_ ? head_->entry : nullptr; }

void* List::PeekTail() const { return tail_ ? tail_->entry : nullptr; }

void* List::PeekNext(void* entry) const {
  Node* n = FindNode(entry);
  return n && n->next ? n->next->entry : nullptr;
}

void* List::Peek(USHORT index) {
  Node* n = NodeAt(index);
  if (!n) return nullptr;
  cursorIndex_ = index;
  cursorNode_ = n;
  return n->entry;
}

// Finds the first match from the head, so an entry added twice is found at its earlier place.
List::Node* List::FindNode(void* entry) const {
  for (Node* n = head_; n; n = n->next)
    if (n->entry == entry) return n;
  return nullptr;
}

List::Node* List::NodeAt(USHORT index) {
  if (index >= count_) return nullptr;
  if (cursorNode_ && index == cursorIndex_) return cursorNode_;
  // Moves one step on from the last Peek: after Peek(4), Peek(5) does not walk from the head. The
  // bounds check above ensures that the next node exists.
  if (cursorNode_ && index == cursorIndex_ + 1) return cursorNode_->next;
  Node* n = head_;
  for (USHORT i = 0; i < index && n; ++i) n = n->next;
  return n;
}
