/*
 * Walks element trees on behalf of visitors and searches or extends binary ones. Accept decides
 * the order of visits, while the visitor decides what each visit does and stops a walk by
 * returning 0. Search works the same way: Compare picks a branch at each node, and an optional
 * second visitor creates the missing node or handles the match.
 */
#include "element.h"

int CSElement::Accept(CSVisitor& visitor) { return visitor.Visit(this, kVisitAny); }

int CSTree::AddChild(CSElement* child) {
  children_.push_back(child);
  return 1;
}

int CSTree::FindOrInsert(CSVisitor&, CSVisitor*) { return 0; }

int CSTree::Accept(CSVisitor& visitor) {
  int r = visitor.Visit(this, kVisitEnter);
  if (r) {
    // A child may free itself during its walk; the list is read by index so
    // nothing of a freed child is touched.
    for (size_t i = 0; i < children_.size(); ++i) {
      if (!children_[i]->Accept(visitor)) break;
      if (!visitor.Visit(this, kVisitBetween)) break;
    }
  }
  // A delete visitor of kind 2 frees this tree in the leave visit, so no member may be read after
  // it.
  return visitor.Visit(this, kVisitLeave);
}

int CSBinaryTree::Accept(CSVisitor& visitor) {
  if (!visitor.Visit(this, kVisitEnter)) return 0;
  // Read both links first: a delete visitor frees the subtrees.
  CSBinaryTree* first = first_;
  CSBinaryTree* second = second_;
  if (first && !first->Accept(visitor)) return 0;
  if (!visitor.Visit(this, kVisitBetween)) return 0;
  if (second && !second->Accept(visitor)) return 0;
  return visitor.Visit(this, kVisitLeave);
}

// The link is passed by reference, so a created node is hooked in directly. Without an insert
// visitor an empty link returns Compare's non-zero r; that result alone does not mean the key was
// found.
int CSBinaryTree::Descend(CSBinaryTree*& child, CSVisitor& compare, CSVisitor* insert, int r) {
  if (child) return child->FindOrInsert(compare, insert);
  if (!insert) return r;
  CSElement* created = nullptr;
  r = insert->CreateElement(created);
  if (r && created) child = dynamic_cast<CSBinaryTree*>(created);
  return r;
}

int CSBinaryTree::FindOrInsert(CSVisitor& compare, CSVisitor* insert) {
  int32_t direction = kSearchStop;
  int r = compare.Compare(this, direction);
  // A 0 from Compare abandons the search, whereas kSearchStop ends it here with Compare's own
  // non-zero result.
  if (!r) return 0;
  switch (direction) {
    case kSearchFirst:
      return Descend(first_, compare, insert, r);
    case kSearchSecond:
      return Descend(second_, compare, insert, r);
    case kSearchMatch:
      return insert ? insert->FoundElement(this) : r;
    default:
      return r;
  }
}

int CSVisitor::Compare(CSElement*, int32_t&) { return 1; }
int CSVisitor::Visit(CSElement*, int32_t) { return 1; }
int CSVisitor::VisitString(WString&, int32_t) { return 1; }
int CSVisitor::CreateElement(CSElement*&) { return 1; }
int CSVisitor::FoundElement(CSElement*) { return 1; }

int CTraceVisitor::Visit(CSElement* element, int32_t kind) {
  // With kind_ 1 a tree is traced once, on entering, and a plain element on its single visit of
  // kind 0.
  if (kind == kind_ || kind == kVisitAny) return element->Trace();
  return 1;
}

int CDeleteVisitor::Visit(CSElement* element, int32_t kind) {
  if ((kind == kind_ || kind == kVisitAny) && element) delete element;
  return 1;
}
