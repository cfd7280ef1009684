// An ordered list of up to 255 wide strings that owns copies of them: the key
// paths of the registry store and the subkey names it lists.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include <comsvc_api.h>
#include <csmemblk.h>

enum CISStrErr : int32_t {
  CISStrOK = 0,
  CISStrInvalid = -730,   // the list is not sound (also an unreadable text for Replace)
  CISStrBadText = -731,   // Add got an unreadable text
  CISStrFull = -732,      // 255 entries, or out of memory
};

class COMSVC_API CISStringList {
 public:
  CISStringList();
  ~CISStringList();
  CISStringList(const CISStringList&) = delete;
  CISStringList& operator=(const CISStringList&) = delete;

  // Appends a copy of text.
  CISStrErr Add(const WCHAR* text);
  // n = 0: the last entry; n >= 1: the n-th from the start; null when absent.
  const WCHAR* Find(unsigned char n) const;
  unsigned char Count() const;
  // Characters of all entries together.
  ULONG Length() const;
  // Removes the last entry and appends text unless it is null.
  CISStrErr Replace(const WCHAR* text);
  BOOL IsListInvariant() const;

  static constexpr unsigned kMaxEntries = 255;

 private:
  struct Entry;
  void RemoveLast();

  uint32_t marker_;
  Entry* first_;
  Entry* last_;
  mutable Entry* found_;      // remembered by Find
  mutable uint32_t foundAt_;  // its 1-based position
  unsigned char count_;
  CSMemCollection pool_;  // every entry and its text
};
