/*
 * Keeps strings in a forward-linked list, added at the end and looked up by position from 1, with
 * 0 for the last. Find remembers the entry it returned, so stepping through the list in order is
 * cheap, but even this const method writes to the object. IsListInvariant ties marker, links,
 * count and remembered position together; Add, Find and Replace refuse to work when it fails.
 */
#include <cisstringlist.h>

#include <cstring>
#include <new>

#include "cis_text.h"

namespace {
constexpr uint32_t kMarker = 50;
}

// The record and its text in one allocation.
struct CISStringList::Entry {
  Entry* next;
  size_t length;
  WCHAR* Text() { return reinterpret_cast<WCHAR*>(this + 1); }
};

CISStringList::CISStringList()
    : marker_(kMarker), first_(nullptr), last_(nullptr), found_(nullptr), foundAt_(1), count_(0) {}

CISStringList::~CISStringList() {
  for (Entry* e = first_; e;) {
    // Read before the block is freed, since the link lies inside it.
    Entry* next = e->next;
    pool_.DeleteBlockPtr(reinterpret_cast<unsigned char*>(e));
    e = next;
  }
  *static_cast<volatile uint32_t*>(&marker_) = 0;  // kept by the optimiser
}

CISStrErr CISStringList::Add(const WCHAR* text) {
  if (!cis::Readable(text)) return CISStrBadText;
  if (count_ >= kMaxEntries) return CISStrFull;
  if (!IsListInvariant()) return CISStrInvalid;
  size_t n = std::char_traits<char16_t>::length(text);
  unsigned char* block = nullptr;
  if (pool_.NewBlockPtrA(ULONG(sizeof(Entry) + (n + 1) * sizeof(WCHAR)), CSMemNewBlkAlign8, &block, __FILE__,
                         __LINE__) != 0)
    return CISStrFull;
  Entry* e = new (block) Entry{nullptr, n};
  std::memcpy(e->Text(), text, (n + 1) * sizeof(WCHAR));
  if (last_)
    last_->next = e;
  else
    first_ = e;
  last_ = e;
  ++count_;
  return CISStrOK;
}

const WCHAR* CISStringList::Find(unsigned char n) const {
  if (!IsListInvariant() || n > count_) return nullptr;
  if (n == 0) return last_ ? last_->Text() : nullptr;
  // Step on from the remembered entry when it lies before the one asked for.
  Entry* e = first_;
  uint32_t at = 1;
  // After Find(3), Find(5) takes two steps, while Find(2) starts again from the first entry.
  if (found_ && foundAt_ <= n) {
    e = found_;
    at = foundAt_;
  }
  for (; e && at < n; ++at) e = e->next;
  if (!e) return nullptr;
  found_ = e;
  foundAt_ = at;
  return e->Text();
}

unsigned char CISStringList::Count() const { return IsListInvariant() ? count_ : 0; }

ULONG CISStringList::Length() const {
  ULONG total = 0;
  for (const Entry* e = first_; e; e = e->next) total += ULONG(e->length);
  return total;
}

void CISStringList::RemoveLast() {
  if (!last_) return;
  Entry* before = nullptr;
  for (Entry* e = first_; e != last_; e = e->next) before = e;
  // The remembered entry must go before its block is freed, or the next Find would start from
  // freed memory.
  if (found_ == last_) {
    found_ = nullptr;
    foundAt_ = 1;
  }
  pool_.DeleteBlockPtr(reinterpret_cast<unsigned char*>(last_));
  last_ = before;
  if (before)
    before->next = nullptr;
  else
    first_ = nullptr;
  --count_;
}

CISStrErr CISStringList::Replace(const WCHAR* text) {
  if (!IsListInvariant()) return CISStrInvalid;
  // The old entry is freed before text is read, so text must not point into it. If Add then fails,
  // the old entry is gone; a null text merely removes it.
  RemoveLast();
  return text ? Add(text) : CISStrOK;
}

BOOL CISStringList::IsListInvariant() const {
  if (marker_ != kMarker) return FALSE;
  if (count_ == 0) return !first_ && !last_ && !found_ && foundAt_ == 1;
  if (!first_ || !last_ || last_->next) return FALSE;
  if (count_ == 1) return first_ == last_ && foundAt_ == 1;
  return first_ != last_ && foundAt_ >= 1 && foundAt_ <= count_;
}
