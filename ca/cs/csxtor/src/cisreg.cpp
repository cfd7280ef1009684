/*
 * Stores, reads, lists and deletes registry values and keys named by a root and a list of path
 * parts. SelectSection resolves the root and keeps a pointer to the caller's list, which must
 * therefore outlive the object. Value operations go through Open, which has Check parse the list
 * again, BuildPath join the parts before the last, and a RegKey open the last part below them. The
 * opened key is held for that one call.
 */
#include <cisreg.h>

#include <cstring>
#include <memory>
#include <new>

#include <nt/profile.h>
#include <nt/registry.h>

#include "cis_text.h"

namespace {

struct RootName {
  const char16_t* name;
  HKEY key;
};

bool RootByName(const WCHAR* name, HKEY* out) {
  const RootName roots[] = {{u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                            {u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                            {u"HKEY_USERS", HKEY_USERS},
                            {u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT}};
  // The count takes in the NUL, so "HKEY_USERS" matches but "HKEY_USERS2" does not. The comparison
  // is case-sensitive.
  for (const auto& r : roots)
    if (std::char_traits<char16_t>::compare(name, r.name, std::char_traits<char16_t>::length(r.name) + 1) == 0) {
      *out = r.key;
      return true;
    }
  return false;
}

bool IsPredefined(HKEY k) {
  return k == HKEY_LOCAL_MACHINE || k == HKEY_CURRENT_USER || k == HKEY_USERS || k == HKEY_CLASSES_ROOT;
}

// Types by name; unknown names (and null) stand for REG_BINARY.
bool TypeByName(const WCHAR* name, DWORD* type) {
  *type = REG_BINARY;
  if (!name) return false;
  const std::u16string_view n(name);
  if (n == u"REG_BINARY") return true;
  if (n == u"REG_DWORD") {
    *type = REG_DWORD;
    return true;
  }
  if (n == u"REG_MULTI_SZ") {
    *type = REG_MULTI_SZ;
    return true;
  }
  return false;
}

const WCHAR* SkipBackslash(const WCHAR* s) { return *s == u'\\' ? s + 1 : s; }

// A key of the store for one call, closed (and its path's access list put
// back) when the call ends.
using KeyPtr = std::unique_ptr<RegKey>;

}  // namespace

CISReg::CISReg(CISRegErr* error, const WCHAR* root, const CISStringList* keyPath)
    : marker_(kMarker),
      root_(nullptr),
      rootFound_(0),
      list_(nullptr),
      keyName_(nullptr),
      totalLength_(0),
      entryCount_(0) {
  // The object exists even when the selection fails; Check then turns later calls away until
  // SelectSection succeeds.
  CISRegErr e = SelectSection(root, keyPath);
  if (error) *error = e;
}

// Volatile, so that the optimiser keeps a store to an ending object.
CISReg::~CISReg() { *static_cast<volatile uint32_t*>(&marker_) = 0; }

CISRegErr CISReg::SelectSection(const WCHAR* root, const CISStringList* keyPath) {
  if (marker_ != kMarker) return CISRegFailed;
  // A bad pointer returns before anything changes, so an earlier selection stays in force. An
  // unknown root, by contrast, replaces it and blocks further calls.
  if (!cis::Readable(root) || !cis::Readable(keyPath, sizeof *keyPath)) return CISRegBadPointer;
  rootFound_ = RootByName(root, &root_) ? 1 : 0;
  list_ = keyPath;
  CISRegErr e = Parse();
  if (!rootFound_) return CISRegBadRoot;
  return e;
}

// The list is parsed again at every call, so a caller's change of it always
// takes effect.
CISRegErr CISReg::Parse() {
  // Cleared first, so that a failed parse leaves no pointer into a list that may have changed.
  keyName_ = nullptr;
  totalLength_ = 0;
  entryCount_ = 0;
  if (!list_->IsListInvariant()) return CISRegBadKeyList;
  entryCount_ = list_->Count();
  // Characters plus one per entry for a separator: "SOFTWARE\A" and "B" give 11 + 2 = 13.
  totalLength_ = list_->Length() + entryCount_;
  // Find(0) returns the last entry, the key itself. keyName_ points into the list's own text, so
  // it is valid until that entry is removed.
  const WCHAR* last = list_->Find(0);
  if (!last || list_->Length() == 0) return CISRegBadKeyList;
  keyName_ = SkipBackslash(last);
  size_t n = std::char_traits<char16_t>::length(keyName_);
  if (n == 0 || keyName_[n - 1] == u'\\') return CISRegBadKeyList;
  return CISRegOK;
}

CISRegErr CISReg::Check() {
  if (marker_ != kMarker) return CISRegFailed;
  if (!rootFound_) return CISRegBadRoot;
  if (!list_ || !IsPredefined(root_)) return CISRegBadKeyList;
  if (Parse() != CISRegOK || entryCount_ == 0 || totalLength_ == 0) return CISRegBadKeyList;
  return CISRegOK;
}

// Entries 1 to count-1, one '\' between them.
CISRegErr CISReg::BuildPath(std::unique_ptr<WCHAR[]>* out) {
  out->reset(new (std::nothrow) WCHAR[entryCount_ + totalLength_ + 1]);
  if (!*out) return CISRegNoMemory;
  WCHAR* path = out->get();
  size_t at = 0;
  // The last entry is left out, as RegKey gets it separately. "Software\", "\Fonts", "App" give
  // "Software\Fonts": one leading backslash is skipped, and no separator is added after a part
  // that already ends in one.
  for (unsigned i = 1; i < entryCount_; ++i) {
    const WCHAR* part = SkipBackslash(list_->Find(static_cast<unsigned char>(i)));
    if (at > 0 && path[at - 1] != u'\\') path[at++] = u'\\';
    for (; *part; ++part) path[at++] = *part;
  }
  while (at > 0 && path[at - 1] == u'\\') --at;
  path[at] = 0;
  return CISRegOK;
}

// On success the caller owns *out; on failure it is null.
CISRegErr CISReg::Open(CISsam sam, REGattrib attrib, RegKey** out) {
  *out = nullptr;
  CISRegErr e = Check();
  if (e != CISRegOK) return e;
  std::unique_ptr<WCHAR[]> path;
  if (entryCount_ > 1 && (e = BuildPath(&path)) != CISRegOK) return e;
  // A key right below the root ignores sam.
  RegKey* key = entryCount_ == 1 ? new (std::nothrow) RegKey(&e, root_, nullptr, CISsamPlain, attrib, keyName_)
                                 : new (std::nothrow) RegKey(&e, root_, path.get(), sam, attrib, keyName_);
  // This test comes first: when the allocation fails, the constructor has not run and e still says
  // CISRegOK.
  if (!key) return CISRegNoMemory;
  if (e != CISRegOK) {
    delete key;
    return e;
  }
  *out = key;
  return CISRegOK;
}

BOOL CISReg::KeyExists(const WCHAR* root, const CISStringList* keyPath) {
  CISRegErr e;
  CISReg reg(&e, root, keyPath);
  if (e != CISRegOK) return FALSE;
  // Existence is decided by opening the key and listing its subkeys, so a failed listing also
  // answers FALSE.
  CISStringList scratch;
  return reg.Retrieve(&scratch) == CISRegOK;
}

CISRegErr CISReg::Store(const WCHAR* value, CISsam sam) { return Store(nullptr, value, sam); }

CISRegErr CISReg::Store(const WCHAR* valueName, const WCHAR* text, CISsam sam) {
  if ((valueName && !cis::Readable(valueName)) || (text && !cis::Readable(text))) return CISRegBadPointer;
  RegKey* raw;
  CISRegErr e = Open(sam, REGattribCreate, &raw);
  if (e != CISRegOK) return e;
  KeyPtr key(raw);
  // A null text stops after the key is opened with REGattribCreate; RegisterSharedFileMapping uses
  // this to make a key without a value.
  if (!text) return CISRegOK;
  // The size is in bytes and includes the terminator: "abc" gives 8.
  DWORD bytes = DWORD((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
  if (RegSetValueExW(key->Key(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) != ERROR_SUCCESS)
    return CISRegFailed;
  // The key is closed before the profile functions are told to look at the mapping again.
  key.reset();
  // A key named after an INI file whose default value maps it takes effect at once.
  if (cis::StartsWith(text, u"USR:") || cis::StartsWith(text, u"SYS:")) Sync(keyName_);
  return CISRegOK;
}

CISRegErr CISReg::Store(const WCHAR* valueName, const void* data, unsigned short length, const WCHAR* typeName,
                        CISsam sam) {
  if (!cis::Readable(valueName) || !cis::Readable(data, length)) return CISRegBadPointer;
  DWORD type;
  bool known = TypeByName(typeName, &type);
  RegKey* raw;
  CISRegErr e = Open(sam, REGattribCreate, &raw);
  if (e != CISRegOK) return e;
  KeyPtr key(raw);
  if (RegSetValueExW(key->Key(), valueName, 0, type, static_cast<const BYTE*>(data), length) != ERROR_SUCCESS)
    return CISRegFailed;
  // With an unknown type name the data has been written all the same, as REG_BINARY;
  // CISRegWrongType reports that.
  return known ? CISRegOK : CISRegWrongType;
}

CISRegErr CISReg::Sync(const WCHAR* fileName) {
  if (marker_ != kMarker || !cis::Readable(fileName)) return CISRegBadPointer;
  // Three null arguments write no entry; they make Windows refresh its cached mapping for this
  // file.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, fileName);
  return CISRegOK;
}

CISRegErr CISReg::Retrieve(CISStringList* names) {
  if (marker_ != kMarker) return CISRegFailed;
  if (!cis::Readable(names, sizeof *names)) return CISRegBadPointer;
  if (!names->IsListInvariant()) return CISRegBadKeyList;
  RegKey* raw;
  CISRegErr e = Open(CISsamPlain, REGattribOpen, &raw);
  if (e != CISRegOK) return e;
  KeyPtr key(raw);
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // Reset in each round, because the call replaces it with the length of the name it returned.
    // 256 holds the longest key name, 255 characters, and its NUL.
    DWORD n = 256;
    if (RegEnumKeyExW(key->Key(), i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    CISStrErr a = names->Add(name);
    // A full list is reported as CISRegNotFound, with the names added so far left in it.
    if (a != CISStrOK) return a == CISStrInvalid ? CISRegFailed : CISRegNotFound;
  }
  return CISRegOK;
}

CISRegErr CISReg::Retrieve(const WCHAR* valueName, WCHAR* buffer, unsigned short size, const WCHAR*) {
  if (marker_ != kMarker) return CISRegFailed;
  // size does not count the terminator, so the caller's buffer must hold size + 1 characters.
  if (!cis::Readable(valueName) || !cis::Writable(buffer, (size + 1) * sizeof(WCHAR))) return CISRegBadPointer;
  RegKey* raw;
  CISRegErr e = Open(CISsamPlain, REGattribOpen, &raw);
  if (e != CISRegOK) return e;
  KeyPtr key(raw);
  DWORD type = REG_NONE;
  DWORD bytes = DWORD(size + 1) * sizeof(WCHAR);
  LONG r = RegQueryValueExW(key->Key(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
  if (r != ERROR_SUCCESS) {
    buffer[0] = 0;
    return CISRegNotFound;
  }
  // A value stored without its terminator is still read as a string.
  size_t chars = bytes / sizeof(WCHAR);
  // With size 4, "abcd" and its NUL fill five characters and pass. Five characters without a NUL
  // are cut to four and reported as CISRegNotFound. An unterminated "abc" gets its NUL below.
  if (chars > size) {
    if (buffer[size] != 0) {
      buffer[size] = 0;
      return CISRegNotFound;
    }
  } else {
    buffer[chars] = 0;
  }
  // A value of another type stays in the buffer, but the result says so.
  return type == REG_SZ ? CISRegOK : CISRegWrongType;
}

CISRegErr CISReg::Retrieve(const WCHAR* valueName, void* buffer, unsigned short size, unsigned short* length,
                           const WCHAR* typeName, const void*, unsigned short) {
  if (marker_ != kMarker) return CISRegFailed;
  if (!cis::Readable(valueName) || !cis::Writable(buffer, size) || (length && !cis::Writable(length, sizeof *length)))
    return CISRegBadPointer;
  DWORD want;
  bool known = TypeByName(typeName, &want);
  RegKey* raw;
  CISRegErr e = Open(CISsamPlain, REGattribOpen, &raw);
  if (e != CISRegOK) return e;
  KeyPtr key(raw);
  DWORD type = REG_NONE, bytes = size;
  LONG r = RegQueryValueExW(key->Key(), valueName, nullptr, &type, static_cast<BYTE*>(buffer), &bytes);
  // For a value that does not fit, *length receives the size needed, capped at 65535, although the
  // result is CISRegNotFound.
  if (length && (r == ERROR_SUCCESS || r == ERROR_MORE_DATA))
    *length = bytes > 0xFFFF ? 0xFFFF : static_cast<unsigned short>(bytes);
  if (r != ERROR_SUCCESS) return CISRegNotFound;
  return known && type == want ? CISRegOK : CISRegWrongType;
}

CISRegErr CISReg::Delete(const WCHAR* valueName, const char*) {
  RegKey* raw;
  CISRegErr e = Open(CISsamPlain, REGattribCreate, &raw);
  if (e != CISRegOK) return e;
  KeyPtr key(raw);
  return RegDeleteValueW(key->Key(), valueName) == ERROR_SUCCESS ? CISRegOK : CISRegFailed;
}

CISRegErr CISReg::Delete(const WCHAR* root, const CISStringList* keyPath) {
  if (marker_ != kMarker || !cis::Readable(keyPath) || !cis::Readable(root)) return CISRegFailed;
  CISRegErr e;
  // A separate object does the work, so the selection of this one is not disturbed.
  CISReg target(&e, root, keyPath);
  if (e != CISRegOK) return CISRegFailed;
  CISStringList subkeys;
  e = target.Retrieve(&subkeys);
  // Tested before e, so that a listing broken off after some names still counts as having subkeys.
  if (subkeys.Count() > 0) return CISRegFailed;
  // Not found, with no subkey listed, is taken as already deleted and counts as success.
  if (e == CISRegNotFound) return CISRegOK;
  if (e != CISRegOK) return CISRegFailed;
  if (target.entryCount_ == 1)
    return RegDeleteKeyW(target.root_, target.keyName_) == ERROR_SUCCESS ? CISRegOK : CISRegFailed;
  // The path is opened as for a write, so a missing path fails.
  std::unique_ptr<WCHAR[]> path;
  if (target.BuildPath(&path) != CISRegOK) return CISRegFailed;
  // The null key name opens the parent path itself; the last part is then deleted relative to it.
  RegKey key(&e, target.root_, path.get(), CISsamPlain, REGattribCreate, nullptr);
  if (e != CISRegOK) return CISRegFailed;
  return RegDeleteKeyW(key.Key(), target.keyName_) == ERROR_SUCCESS ? CISRegOK : CISRegFailed;
}
