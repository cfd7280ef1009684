// A doubly linked list of untyped pointers and its iterator. The list owns
// its nodes, never the items.
#pragma once

#include <nt/base.h>

#include "comsvc_api.h"

class CSListIterator;
struct CSListNode;

class COMSVC_API CSList {
 public:
  CSList();
  ~CSList();
  CSList(const CSList&) = delete;
  CSList& operator=(const CSList&) = delete;

  // 0, or -3 when no node could be made (nothing changed).
  LONG Insert(CSListIterator& at, void* item);
  LONG Append(CSListIterator& at, void* item);
  void Delete(CSListIterator& at);
  void* Get(CSListIterator& at);
  void* Peek(CSListIterator& at);
  LONG Count();
  BOOL IsEmpty();

 private:
  friend class CSListIterator;
  CSListNode* NewNode(void* item);
  // A new node before (or after) the iterator's node.
  LONG Link(CSListIterator& at, void* item, bool before);

  CSListNode* first_;
  CSListNode* last_;
  LONG count_;
};

class COMSVC_API CSListIterator {
 public:
  CSListIterator();
  explicit CSListIterator(CSList& list);
  CSListIterator(const CSListIterator&) = default;
  CSListIterator& operator=(const CSListIterator&) = default;
  ~CSListIterator() = default;

  void Initialize(CSList& list);
  CSListIterator& Head();
  CSListIterator& Tail();
  CSListIterator& GetNext();
  CSListIterator& GetPrev();
  CSListIterator& operator[](LONG n);
  BOOL IsValid();
  BOOL IsHead();
  BOOL IsTail();
  LONG Ord();

 private:
  friend class CSList;
  void OffList();

  CSList* list_;
  CSListNode* node_;
  LONG ord_;
};
