// The core's doubly linked list of untyped pointers. The list owns its
// nodes, never the entries. A cursor (index, node) makes consecutive
// positional lookups take one step.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "vp_results.h"
#include "vpcore_api.h"

class VPCORE_API List {
 public:
  List();
  ~List();
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  // 0, or -3 without memory (nothing changes).
  LONG AddHead(void* entry);
  LONG AddTail(void* entry);
  // Before or after the first node holding reference: -2000 for a null
  // reference, -2001 when none holds it, -3 without memory.
  LONG AddBefore(void* reference, void* entry);
  LONG AddAfter(void* reference, void* entry);

  USHORT Count() const;
  BOOL Empty() const;
  BOOL IsHead(void* entry) const;

  // Remove a node and return its entry; null when there is none.
  void* GetHead();
  void* GetTail();
  void* GetEntry(void* entry);
  void* Get(USHORT index);

  void* PeekHead() const;
  void* PeekTail() const;
  // The entry after the first node holding entry; null at the tail.
  void* PeekNext(void* entry) const;
  // Remembers (index, node) for the next lookup.
  void* Peek(USHORT index);

 private:
  struct Node {
    Node* next;
    Node* previous;
    void* entry;
  };

  Node* FindNode(void* entry) const;
  Node* NodeAt(USHORT index);
  LONG Insert(Node* before, void* entry);
  void* Remove(Node* node);

  Node* head_;
  Node* tail_;
  USHORT count_;
  USHORT cursorIndex_;
  Node* cursorNode_;
};
