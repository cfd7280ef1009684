// Whole sections of the settings store: listing, counting, deleting, moving.
#include <crossinstancestore.h>

#include <memory>
#include <new>
#include <string>

#include <csmemblk.h>
#include <nt/profile.h>

#include "cis_text.h"
#include "store_names.h"

namespace {

constexpr unsigned kListing = 4096;  // characters: an 8192-byte block
constexpr unsigned kMaxRecordedSection = 193;

// Names of a listing until the empty name or the end of the buffer.
unsigned short CountNames(const WCHAR* names, size_t size) {
  // "a\0bc\0\0" counts 2. A name that runs into the end of the buffer counts too; the size test
  // stands first so that nothing past the end is read.
  unsigned short count = 0;
  size_t at = 0;
  while (at < size && names[at]) {
    while (at < size && names[at]) ++at;
    ++count;
    ++at;
  }
  return count;
}

// A locked block of characters, freed on scope exit.
class CharBlock {
 public:
  bool Allocate(size_t chars) {
    // A block already held is given up first, so a larger one starts without the old text;
    // MoveSection reads its list again after growing.
    Release();
    if (block_.Allocate(ULONG(chars * sizeof(WCHAR)), CSMemNewBlkAlign2, __FILE__, __LINE__) != 0) return false;
    data_ = reinterpret_cast<WCHAR*>(block_.Lock());
    return data_ != nullptr;
  }
  ~CharBlock() { Release(); }
  WCHAR* get() const { return data_; }

 private:
  void Release() {
    // data_ tells whether the block is locked and GetSize whether there is one: a block whose Lock
    // failed still has to be freed.
    if (data_) block_.Unlock();
    data_ = nullptr;
    if (block_.GetSize()) block_.Free();
  }
  CSMemBlock block_;
  WCHAR* data_ = nullptr;
};

}  // namespace

CISErr CrossInstanceStore::RetrieveSection(WCHAR* buffer, unsigned short size) {
  if (!Valid() || size == 0 || !cis::Writable(buffer, size * sizeof(WCHAR))) return CISErrBadPointer;
  // A null key makes the profile call list the key names, each ended by a NUL and the list by an
  // empty name. The two NULs written below give an empty list the same form.
  if (Read(section_, nullptr, buffer, size) > 0) return CISErrOK;
  buffer[0] = 0;
  if (size > 1) buffer[1] = 0;
  return CISErrNotFound;
}

unsigned short CrossInstanceStore::QuerySection() {
  if (!Valid()) return 0;
  CharBlock names;
  if (!names.Allocate(kListing)) return 0;
  if (Read(section_, nullptr, names.get(), kListing) == 0) return 0;
  return CountNames(names.get(), kListing);
}

CISErr CrossInstanceStore::NumSectionEntries(const WCHAR* names, unsigned short size, unsigned short* count) {
  if (!Valid() || !cis::Readable(names, size * sizeof(WCHAR)) || !cis::Writable(count, sizeof *count)) return CISErrBadPointer;
  *count = 0;
  // "a\0b\0\0" with size 5 gives CISErrOK and 2. With size 4 the closing empty name is out of
  // reach, so the result is CISErrCut, with both names counted.
  size_t at = 0;
  for (;;) {
    if (at >= size) return CISErrCut;
    if (names[at] == 0) return CISErrOK;
    while (at < size && names[at]) ++at;
    if (at >= size) return CISErrCut;
    ++*count;
    ++at;
  }
}

CISErr CrossInstanceStore::DeleteSection(const WCHAR* section) {
  if (!Valid() || !cis::Readable(section)) return CISErrBadPointer;
  size_t n = cis::LengthUpTo(section, kMaxKey);
  // A null key removes the section with its entries.
  if (n > kMaxKey || !Write(section, nullptr, nullptr)) return CISErrDeleteSection;
  // Longer names have no "DefMap;" record to remove, because Track skips them by the same limit.
  if (n <= kMaxRecordedSection) {
    std::u16string map = u"DefMap;";
    map += section;
    WritePrivateProfileStringW(map.c_str(), nullptr, nullptr, u"STORECFG.INI");
  }
  return CISErrOK;
}

CISErr CrossInstanceStore::DeleteSection(const WCHAR* section, const WCHAR* subsection) {
  if (!Valid() || !cis::Readable(section)) return CISErrBadPointer;
  WCHAR name[kMaxSection + 1];
  cis::SectionName(section, subsection, name);
  return DeleteSection(name);
}

// The source is deleted only once every entry has been copied. Its key list
// is read whole, however long, so no entry is left behind.
CISErr CrossInstanceStore::MoveSection(const WCHAR* from, const WCHAR* to, const WCHAR* subsection) {
  if (!Valid() || !cis::Readable(from) || !cis::Readable(to) || !cis::Readable(subsection)) return CISErrBadPointer;
  WCHAR source[kMaxSection + 1], target[kMaxSection + 1];
  cis::SectionName(from, subsection, source);
  cis::SectionName(to, subsection, target);
  // Moving a section onto itself would end in deleting it. The comparison ignores case because
  // profile section names do.
  if (cis::EqualNoCase(source, target)) return CISErrOK;

  CISErr e;
  CrossInstanceStore src(&e, source, 0, type_, file_);
  CharBlock names;
  DWORD size = kListing, got = 0;
  for (;;) {
    if (!names.Allocate(size)) return CISErrNoMemory;
    got = src.Read(source, nullptr, names.get(), size);
    // A listing that does not fit returns size - 2, so 4094 out of 4096 means another try with
    // 8192.
    if (got + 2 < size || size >= (1u << 24)) break;
    size *= 2;
  }
  if (got == 0) return CISErrBadArgument;

  for (const WCHAR* name = names.get(); *name; name += std::char_traits<char16_t>::length(name) + 1) {
    // MeasureRaw and Read take the name as listed, so an entry keeps the prefix it has in the
    // source and src adds none of its own.
    unsigned short length = src.MeasureRaw(source, name);
    if (length == 0) continue;
    std::unique_ptr<WCHAR[]> value(new (std::nothrow) WCHAR[size_t(length) + 1]);
    if (!value) return CISErrNoMemory;
    src.Read(source, name, value.get(), DWORD(length) + 1);
    // A failure here leaves the source whole, while the target keeps the entries copied so far.
    if (!Write(target, name, value.get())) return CISErrBadArgument;
  }
  return DeleteSection(source);
}
