// Element trees and the visitors that walk them.
//
// Install objects and symbols live in trees; running, tracing, writing
// uninstall records, searching symbols and freeing are all visitors. Trees do
// not own their elements: a kind-2 CDeleteVisitor frees a tree, children
// before their parent.
#pragma once

#include <cstdint>
#include <vector>

#include "utility.h"

class CSVisitor;

// Visit kinds. An element without inner structure is visited once with
// kVisitAny, which a visitor treats as both enter and leave.
enum VisitKind : int32_t {
  kVisitAny = 0,
  kVisitEnter = 1,
  kVisitLeave = 2,
  kVisitBetween = 3,
};

// Directions a compare visitor answers for a search.
enum SearchDirection : int32_t {
  kSearchStop = 0,
  kSearchFirst = 1,   // the searched key sorts before the node's
  kSearchSecond = 2,  // after it
  kSearchMatch = 3,
};

class CSElement {
 public:
  virtual ~CSElement() = default;
  // One visit of kind kVisitAny.
  virtual int Accept(CSVisitor& visitor);
  // Writes the element to the install log.
  virtual int Trace() = 0;
};

class CSTree : public virtual CSElement {
 public:
  virtual int AddChild(CSElement* child);
  // A plain tree cannot search.
  virtual int FindOrInsert(CSVisitor& compare, CSVisitor* insert);
  // Enter, each child followed by a between visit, leave. The leave visit
  // comes even after a failed enter or child; its result is the walk's.
  int Accept(CSVisitor& visitor) override;

  const std::vector<CSElement*>& Children() const { return children_; }

 private:
  std::vector<CSElement*> children_;
};

class CSBinaryTree : public virtual CSTree, public virtual CSElement {
 public:
  // In order: enter, first subtree, between, second subtree, leave. The first
  // failure ends the walk with 0 and without a leave visit.
  int Accept(CSVisitor& visitor) override;
  int FindOrInsert(CSVisitor& compare, CSVisitor* insert) override;

  CSBinaryTree* First() const { return first_; }
  CSBinaryTree* Second() const { return second_; }

 private:
  int Descend(CSBinaryTree*& child, CSVisitor& compare, CSVisitor* insert, int r);

  CSBinaryTree* first_ = nullptr;
  CSBinaryTree* second_ = nullptr;
};

class CSVisitor {
 public:
  explicit CSVisitor(int32_t kind = kVisitAny) : kind_(kind) {}
  virtual ~CSVisitor() = default;

  virtual int Compare(CSElement* element, int32_t& direction);
  virtual int Visit(CSElement* element, int32_t kind);
  virtual int VisitString(WString& text, int32_t kind);
  virtual int CreateElement(CSElement*& created);
  virtual int FoundElement(CSElement* element);
  virtual CSElement* GetFound() { return found_; }

  int32_t status() const { return status_; }
  int32_t kind() const { return kind_; }

 protected:
  int32_t status_ = 1;
  CSElement* found_ = nullptr;
  int32_t kind_;
};

// Traces each element on its kind (or kind 0).
class CTraceVisitor : public CSVisitor {
 public:
  explicit CTraceVisitor(int32_t kind) : CSVisitor(kind) {}
  int Visit(CSElement* element, int32_t kind) override;
};

// Deletes each element on its kind (or kind 0); use kind 2 for a tree.
class CDeleteVisitor : public CSVisitor {
 public:
  explicit CDeleteVisitor(int32_t kind) : CSVisitor(kind) {}
  int Visit(CSElement* element, int32_t kind) override;
};
