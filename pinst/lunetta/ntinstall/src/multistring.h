// A list of strings in one block: each ended by a zero character, one more
// zero after the last (the form of the platform's key lists).
#pragma once

#include <vector>

#include "element.h"

class CMultiString : public virtual CSElement {
 public:
  CMultiString();

  // An empty text is refused (message 167).
  int Add(WView text);
  // Replaces the content by a copy of a block in the same form.
  void SetFromList(const char16_t* block);
  void Clear();
  // VisitString for each string in order, stopping at the first 0.
  int Accept(CSVisitor& visitor) override;
  int Trace() override { return 1; }

  // In characters, both closing zeros included (2 when empty).
  size_t Length() const { return block_.size(); }
  const char16_t* Data() const { return block_.data(); }
  std::vector<WString> Strings() const;
  size_t Count() const { return Strings().size(); }

 private:
  // The strings, each with its zero, then the closing zero (two when empty).
  WString block_;
};
