// Texts that may hold $(NAME) references to symbols.
#pragma once

#include "utility.h"

// Nesting bound of expansion: a symbol that refers to itself, directly or
// through others, stops here, its reference left as written.
inline constexpr int kExpansionDepthLimit = 32;

// Replaces every $(NAME) whose symbol resolves by its (expanded) value, and
// again until nothing changes. Unknown names stay as written; names are not
// trimmed. At the depth limit the reference stays and the log gets one line.
bool ExpandText(WString& text);

class CExpandableString {
 public:
  CExpandableString() = default;
  explicit CExpandableString(WView raw) : raw_(raw) {}

  // The raw text, or its expansion. A cached expansion that still holds
  // "$(" is expanded again; without a symbol table the expansion is empty.
  WString Get(bool expand);
  const WString& Raw() const { return raw_; }
  bool Empty() const { return raw_.empty(); }
  // The cache is the text itself when it is known to be expanded.
  void Set(WView text, bool expanded = false);
  // Logs the expansion when it is complete, else the raw text; never expands.
  int Trace() const;

 private:
  WString raw_;
  WString cache_;
};
