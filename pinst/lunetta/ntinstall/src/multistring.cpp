/*
 * Keeps a string list as one contiguous block and converts between that form and separate strings.
 * Growth goes through Add, which SetFromList calls for each string it reads; Strings cuts the
 * block up again, and Accept walks that copy, so a visitor's changes to a string don't reach the
 * block.
 */
#include "multistring.h"

#include <new>

#include "errors.h"

namespace {
constexpr char16_t kSource[] = u"multistring";
const WString kEmpty(2, u'\0');
}  // namespace

CMultiString::CMultiString() : block_(kEmpty) {}

int CMultiString::Add(WView text) {
  if (text.empty()) return ReportError(0, __LINE__, kSource, kMsgEmptyListString);
  try {
    WString grown;
    // With "a" stored, the block is a,0,0; dropping one zero and adding "b" gives a,0,b,0,0.
    grown.reserve(block_.size() + text.size() + 1);
    // The old strings without the closing zero (an empty list has none).
    if (block_ != kEmpty) grown.assign(block_, 0, block_.size() - 1);
    grown += text;
    grown += u'\0';
    grown += u'\0';
    // Swapped in last, so running out of memory leaves the old list whole.
    block_.swap(grown);
  } catch (const std::bad_alloc&) {
    return ReportError(0, __LINE__, kSource, kMsgListNoMemory);
  }
  return 1;
}

void CMultiString::SetFromList(const char16_t* block) {
  Clear();
  if (!block) return;
  for (const char16_t* p = block; *p;) {
    WView s(p);
    Add(s);
    p += s.size() + 1;
  }
}

void CMultiString::Clear() { block_ = kEmpty; }

std::vector<WString> CMultiString::Strings() const {
  std::vector<WString> out;
  for (size_t i = 0; i < block_.size() && block_[i];) {
    size_t end = block_.find(u'\0', i);
    out.emplace_back(block_, i, end - i);
    i = end + 1;
  }
  return out;
}

int CMultiString::Accept(CSVisitor& visitor) {
  for (WString& s : Strings())
    if (!visitor.VisitString(s, kVisitAny)) return 0;
  return 1;
}
