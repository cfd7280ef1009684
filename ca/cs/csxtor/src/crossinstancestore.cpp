// Construction, file set-up, key bookkeeping and the string entries of the
// settings store.
#include <crossinstancestore.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <cisreg.h>
#include <nt/file.h>
#include <nt/msgbox.h>
#include <nt/profile.h>

#include "cis_text.h"
#include "store_names.h"

namespace {

constexpr const WCHAR* kBookkeeping = u"STORECFG.INI";
constexpr const WCHAR* kShared = u"PRNSHARE.INI";
constexpr const WCHAR* kCommon = u"Common";
// DeleteSection in cis_sections.cpp relies on the same value to find the records made here, so the
// two constants must change together.
constexpr unsigned kMaxRecordedSection = 193;

// While the old copy of the shared file sits in the Windows directory, the
// user is told on every construction.
void WarnOfObsoleteFile() {
  if (GetFileAttributesW(u"C:\\WINNT\\PRNSHARE.INI") == INVALID_FILE_ATTRIBUTES) return;
  std::u16string text = u"Obsolete Brevant file C:\\WINNT\\";
  text += kShared;
  text += u" was detected.\nPlease remove or rename it.";
  MessageBoxW(nullptr, text.c_str(), u"CrossInstanceStore ERROR", MB_ICONERROR | MB_OK);
}

// Sends PRNSHARE.INI into the current user's registry through the INI-file
// mapping. Failures are ignored: the file then stays a file.
void RegisterSharedFileMapping() {
  CISStringList mapping;
  // Together with the next entry this names the mapping key for PRNSHARE.INI, whose default value
  // is written below. Its "USR:" start makes CISReg::Store refresh the mapping at once.
  mapping.Add(u"SOFTWARE\\Windows NT\\CurrentVersion\\IniFileMapping");
  mapping.Add(kShared);
  CISRegErr e;
  CISReg reg(&e, u"HKEY_LOCAL_MACHINE", &mapping);
  if (e == CISRegOK) {
    std::u16string value = u"USR:Printers\\";
    value += kShared;
    reg.Store(value.c_str(), CISsamPlain);
  }
  CISStringList printers;
  printers.Add(u"Printers");
  if (!CISReg::KeyExists(u"HKEY_CURRENT_USER", &printers)) {
    CISReg user(&e, u"HKEY_CURRENT_USER", &printers);
    // The null text creates the key without giving it a value.
    if (e == CISRegOK) user.Store(static_cast<const WCHAR*>(nullptr), CISsamPlain);
  }
}

}  // namespace

CrossInstanceStore::CrossInstanceStore(CISErr* error, const WCHAR* section, unsigned char objectId, CISType type,
                                       const WCHAR* file) {
  Construct(error, section, nullptr, false, true, objectId, type, file);
}

CrossInstanceStore::CrossInstanceStore(CISErr* error, const WCHAR* section, const WCHAR* subsection,
                                       unsigned char objectId, CISType type, const WCHAR* file) {
  Construct(error, section, subsection, true, true, objectId, type, file);
}

CrossInstanceStore::CrossInstanceStore(CISErr* error, const WCHAR* section, CISType type, const WCHAR* file) {
  Construct(error, section, nullptr, false, false, 0, type, file);
}

// Through a volatile store: an ordinary one to an object whose life ends
// here is dropped by the optimiser, and the mark would stay.
CrossInstanceStore::~CrossInstanceStore() { *static_cast<volatile uint32_t*>(&marker_) = 0; }

void CrossInstanceStore::Construct(CISErr* error, const WCHAR* section, const WCHAR* subsection, bool twoPart,
                                   bool prefixed, unsigned char objectId, CISType type, const WCHAR* file) {
  marker_ = kMarker;
  type_ = type;
  file_[0] = 0;
  prefix_[0] = 0;
  if (prefixed) cis::HexPrefix(objectId, prefix_);
  bool sectionGiven = cis::Readable(section) && section[0] != 0;
  // "Common" is the fallback: without a usable section the constructor reports CISErrBadArgument,
  // yet the object still has a section name and its file is prepared.
  cis::CopyCut(section_, kMaxSection + 1, kCommon);
  if (sectionGiven) {
    if (twoPart)
      SelectSection(section, subsection);
    else
      SelectSection(section);
  }
  bool prepared = PrepareFile(type, file);
  CISErr e = prepared && sectionGiven ? CISErrOK : CISErrBadArgument;
  if (cis::Readable(error)) *error = e;
}

bool CrossInstanceStore::PrepareFile(CISType type, const WCHAR* file) {
  if (!cis::Readable(file)) return false;
  type_ = type;
  WritePrivateProfileStringW(u"CISConfig", u"", nullptr, kBookkeeping);
  if (type == CISTypeWinIni) {
    // GetProfileStringW and WriteProfileStringW need no file name. This one keeps the checks for
    // an empty file_ satisfied and is what Track records.
    cis::CopyCut(file_, kMaxFile + 1, u"WIN.INI");
    return true;
  }
  if (type == CISTypeNamed) {
    // A longer name would name another file once cut.
    if (cis::LengthUpTo(file, kMaxFile) > kMaxFile) return false;
    cis::CopyCut(file_, kMaxFile + 1, file);
  } else {
    // CISTypeStatmon passes through here too and gets its own name below, before the test for the
    // shared file.
    cis::CopyCut(file_, kMaxFile + 1, kShared);
  }
  WarnOfObsoleteFile();
  if (type == CISTypeStatmon) cis::CopyCut(file_, kMaxFile + 1, u"statmon.INI");
  if (std::u16string_view(file_) == kShared) {
    WCHAR keys[31];
    // A null key lists the section's keys. Whether there is one is all that matters, so a small
    // buffer will do; an empty "Common" triggers the registration.
    if (GetPrivateProfileStringW(kCommon, nullptr, u"", keys, 31, file_) == 0) RegisterSharedFileMapping();
  }
  // The result of this write decides the result of the preparation. If it fails, the constructor
  // reports an error, but file_ stays set.
  return WritePrivateProfileStringW(kCommon, u"", nullptr, file_) != FALSE;
}

int CrossInstanceStore::SelectSection(const WCHAR* section) {
  if (!Valid() || !cis::Readable(section)) return FALSE;
  // An empty name counts as success and keeps the current section.
  if (section[0] == 0) return TRUE;
  cis::CopyCut(section_, kMaxSection + 1, section);
  return TRUE;
}

int CrossInstanceStore::SelectSection(const WCHAR* section, const WCHAR* subsection) {
  if (!Valid()) return FALSE;
  WCHAR name[kMaxSection + 1];
  cis::SectionName(section, subsection, name);
  return SelectSection(name);
}

// ---------------------------------------------------------------------------
// The file behind the store.

bool CrossInstanceStore::PrefixKey(const WCHAR* key, WCHAR* out) const {
  size_t n = cis::LengthUpTo(key, kMaxKey);
  if (n > kMaxKey) return false;
  size_t p = std::char_traits<char16_t>::length(prefix_);
  std::memcpy(out, prefix_, p * sizeof(WCHAR));
  // n + 1 copies the NUL as well. The callers' buffers of kMaxKey + 3 hold the longest key, its
  // NUL and two characters of prefix.
  std::memcpy(out + p, key, (n + 1) * sizeof(WCHAR));
  return true;
}

DWORD CrossInstanceStore::Read(const WCHAR* section, const WCHAR* key, WCHAR* buffer, DWORD size) const {
  if (size == 0) return 0;
  if (file_[0] == 0) {
    buffer[0] = 0;
    return 0;
  }
  if (type_ == CISTypeWinIni) return GetProfileStringW(section, key, u"", buffer, size);
  // With the empty default, a missing entry and an empty one both return 0, and the callers treat
  // them alike.
  return GetPrivateProfileStringW(section, key, u"", buffer, size, file_);
}

bool CrossInstanceStore::Write(const WCHAR* section, const WCHAR* key, const WCHAR* value) const {
  if (file_[0] == 0) return false;
  if (type_ == CISTypeWinIni) return WriteProfileStringW(section, key, value) != FALSE;
  // A null value deletes the key and a null key the whole section; Delete and DeleteSection depend
  // on this.
  return WritePrivateProfileStringW(section, key, value, file_) != FALSE;
}

// Reads into growing buffers until the text fits; the last length read.
unsigned short CrossInstanceStore::MeasureRaw(const WCHAR* section, const WCHAR* fullKey) const {
  DWORD length = 0;
  for (DWORD size = 128; size <= 0xFFFF; size += 128) {
    std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[size]);
    if (!buffer) break;
    length = Read(section, fullKey, buffer.get(), size);
    // A cut value returns size - 1. One of 127 characters fills the first buffer of 128 and might
    // be longer, so 256 is tried and settles it. The last size is 65408, which limits the result
    // to 65407.
    if (length < size - 1) break;
  }
  return static_cast<unsigned short>(length);
}

// STORECFG.INI records, per section, the file that holds each key used.
void CrossInstanceStore::Track(const WCHAR* fullKey) const {
  WCHAR probe[2];
  // Two characters suffice to see whether an entry exists. A key listed under the section's own
  // name gets no "DefMap;" record.
  if (GetPrivateProfileStringW(section_, fullKey, u"", probe, 2, kBookkeeping) > 0) return;
  if (std::char_traits<char16_t>::length(section_) > kMaxRecordedSection) return;
  std::u16string map = u"DefMap;";
  map += section_;
  // The first record stays: a key used later with another file does not replace it.
  if (GetPrivateProfileStringW(map.c_str(), fullKey, u"", probe, 2, kBookkeeping) > 0) return;
  WritePrivateProfileStringW(map.c_str(), fullKey, file_, kBookkeeping);
}

void CrossInstanceStore::Untrack(const WCHAR* fullKey) const {
  if (std::char_traits<char16_t>::length(section_) > kMaxRecordedSection) return;
  std::u16string map = u"DefMap;";
  map += section_;
  WritePrivateProfileStringW(map.c_str(), fullKey, nullptr, kBookkeeping);
}

// ---------------------------------------------------------------------------
// Strings.

CISErr CrossInstanceStore::StoreStr(const WCHAR* key, const WCHAR* value) {
  if (!Valid() || !cis::Readable(key) || !cis::Readable(value)) return CISErrBadPointer;
  WCHAR full[kMaxKey + 3];
  if (key[0] == 0 || !PrefixKey(key, full)) return CISErrBadArgument;
  // The key is recorded before the write, so the record stays even if the write fails. Reading
  // records keys too, including missing ones.
  Track(full);
  return Write(section_, full, value) ? CISErrOK : CISErrBadArgument;
}

CISErr CrossInstanceStore::RetrieveStr(const WCHAR* key, WCHAR* buffer, unsigned short size) {
  return RetrieveOrStoreStr(key, buffer, size, nullptr);
}

CISErr CrossInstanceStore::RetrieveOrStoreStr(const WCHAR* key, WCHAR* buffer, unsigned short size,
                                              const WCHAR* defaultValue) {
  if (!Valid() || !cis::Readable(key) || !cis::Writable(buffer, size * sizeof(WCHAR))) return CISErrBadPointer;
  WCHAR full[kMaxKey + 3];
  // Must precede the lines that put a NUL into buffer[0].
  if (size == 0) return CISErrNotFound;
  if (!PrefixKey(key, full)) {
    buffer[0] = 0;
    return CISErrNotFound;
  }
  Track(full);
  // A value longer than the buffer is cut and still gives CISErrOK; RetrieveSizeStr tells the full
  // length. An empty value counts as missing and is replaced by the default.
  if (Read(section_, full, buffer, size) > 0) return CISErrOK;
  buffer[0] = 0;
  if (!defaultValue) return CISErrNotFound;
  CISErr stored = StoreStr(key, defaultValue);
  // The default is handed out even when storing it failed, and that error takes precedence over
  // CISErrCut.
  bool whole = cis::CopyCut(buffer, size, defaultValue);
  if (stored != CISErrOK) return stored;
  return whole ? CISErrOK : CISErrCut;
}

unsigned short CrossInstanceStore::RetrieveSizeStr(const WCHAR* key) {
  if (!Valid() || !cis::Readable(key)) return 0;
  WCHAR full[kMaxKey + 3];
  if (!PrefixKey(key, full)) return 0;
  Track(full);
  return MeasureRaw(section_, full);
}

CISErr CrossInstanceStore::Delete(const WCHAR* key) {
  if (!Valid() || !cis::Readable(key)) return CISErrBadPointer;
  WCHAR full[kMaxKey + 3];
  if (!PrefixKey(key, full)) return CISErrBadArgument;
  if (!Write(section_, full, nullptr)) return CISErrBadArgument;
  // The record goes after the entry itself, so a failed delete keeps both.
  Untrack(full);
  return CISErrOK;
}

CISErr CrossInstanceStore::FindStringEnum(const WCHAR* baseKey, unsigned short n, WCHAR* buffer,
                                          unsigned short size) {
  if (!Valid() || !cis::Readable(baseKey) || !cis::Writable(buffer, size * sizeof(WCHAR))) return CISErrBadPointer;
  std::u16string key;
  try {
    key = baseKey;
    // "Port" and 12 give "Port12"; RetrieveStr then adds the object's prefix and checks the
    // length.
    for (char c : std::to_string(n)) key += char16_t(c);
  } catch (const std::bad_alloc&) {
    return CISErrNoMemory;
  }
  return RetrieveStr(key.c_str(), buffer, size);
}
