// The search (and insertion) of the symbol table.
#pragma once

#include "element.h"

class CSymbol;

class CSymbolCompareVisitor : public virtual CSVisitor {
 public:
  CSymbolCompareVisitor(WView name, WView value, WView type, bool overwrite)
      : name_(name), value_(value), type_(type), overwrite_(overwrite) {}

  // Names without regard to case: the searched name before the node's is
  // direction 1. A match of another type (unless "any" or the current value)
  // reports message 175 and stops the search.
  int Compare(CSElement* element, int32_t& direction) override;
  // A new symbol, found at once.
  int CreateElement(CSElement*& created) override;
  // With overwrite, the found symbol takes the value.
  int FoundElement(CSElement* element) override;

  CSymbol* Found() const;

 private:
  WString name_;
  WString value_;
  WString type_;
  bool overwrite_;
};
