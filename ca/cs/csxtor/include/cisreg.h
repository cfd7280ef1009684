// The registry store: typed values of one key, addressed by a root name and a
// list of key names from the root down. Keys are opened and closed within
// each call; the store keeps only the address.
#pragma once

#include <cstdint>
#include <memory>

#include <nt/base.h>

#include <cisstringlist.h>
#include <comsvc_api.h>

enum CISRegErr : int32_t {
  CISRegOK = 0,
  CISRegFailed = -720,       // invalid object, a failed registry call, a key with subkeys to delete
  CISRegBadPointer = -721,
  CISRegNotFound = -722,     // key or value missing, value too large, receiving list full
  CISRegBadKeyList = -723,
  CISRegBadRoot = -724,
  CISRegNoMemory = -725,
  CISRegWrongType = -726,    // stored type differs from the named one, or the name is unknown
  CISRegNoOwnership = -727,  // CISsamTakeAccess without the right to take ownership
};

// How the path of a key is opened for a write.
enum CISsam : uint32_t {
  CISsamPlain = 0,
  // The write is made even where the path key's access list refuses it: an
  // administrator takes the rights the write needs, and the key's owner and
  // access list are put back once the key below has been opened.
  CISsamTakeAccess = 1,
};

// What happens to a missing key.
enum REGattrib : uint32_t {
  REGattribOpen = 0,    // missing: -722
  REGattribCreate = 1,  // the key itself is created; its path must exist
};

// One open key for one operation.
class COMSVC_API RegKey {
 public:
  // At least one of path and name must be given. With both, the path is
  // opened (with sam and attrib) and closed again once name is open below it.
  RegKey(CISRegErr* error, HKEY parent, const WCHAR* path, CISsam sam, REGattrib attrib, const WCHAR* name);
  ~RegKey();
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  HKEY Key() const { return key_; }

 private:
  CISRegErr OpenPath(HKEY parent, const WCHAR* path, CISsam sam, REGattrib attrib);
  CISRegErr TakeAccess(HKEY parent, const WCHAR* path, uint32_t rights);
  CISRegErr OpenName(HKEY parent, const WCHAR* name, REGattrib attrib);

  HKEY key_;
  HKEY parent_;
  WCHAR* path_;       // set while an owner and access list are to be put back
  uint8_t* saved_;    // the path key's descriptor before it was replaced
  bool ownerSaved_;   // saved_ holds the original owner too
};

class COMSVC_API CISReg {
 public:
  // root: "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_USERS" or
  // "HKEY_CLASSES_ROOT". The list is kept, not copied, and read at each call.
  CISReg(CISRegErr* error, const WCHAR* root, const CISStringList* keyPath);
  ~CISReg();

  CISRegErr SelectSection(const WCHAR* root, const CISStringList* keyPath);
  // TRUE when a store on that address is usable and the key's subkeys list.
  static BOOL KeyExists(const WCHAR* root, const CISStringList* keyPath);

  // The key's default value.
  CISRegErr Store(const WCHAR* value, CISsam sam);
  // A REG_SZ value (terminator included); a null text only creates the key.
  // A text beginning "USR:" or "SYS:" flushes the INI file named by the key.
  CISRegErr Store(const WCHAR* valueName, const WCHAR* text, CISsam sam);
  // typeName "REG_DWORD", "REG_BINARY" or "REG_MULTI_SZ"; any other name
  // writes REG_BINARY and returns -726.
  CISRegErr Store(const WCHAR* valueName, const void* data, unsigned short length, const WCHAR* typeName, CISsam sam);
  CISRegErr Sync(const WCHAR* fileName);

  // Appends the names of the key's subkeys to names.
  CISRegErr Retrieve(CISStringList* names);
  // A string value of at most size characters; the buffer holds size + 1.
  CISRegErr Retrieve(const WCHAR* valueName, WCHAR* buffer, unsigned short size, const WCHAR* typeName);
  // A value of the named type; *length receives the stored size even when
  // the buffer is too small. The default arguments are not used.
  CISRegErr Retrieve(const WCHAR* valueName, void* buffer, unsigned short size, unsigned short* length,
                     const WCHAR* typeName, const void* defaultData, unsigned short defaultLength);

  // Deletes one value (the key is created when missing).
  CISRegErr Delete(const WCHAR* valueName, const char* unused);
  // Deletes the key at that address when it has no subkeys; 0 when missing.
  CISRegErr Delete(const WCHAR* root, const CISStringList* keyPath);

  static constexpr uint32_t kMarker = 32;

 private:
  CISRegErr Parse();
  CISRegErr Check();
  CISRegErr BuildPath(std::unique_ptr<WCHAR[]>* out);
  CISRegErr Open(CISsam sam, REGattrib attrib, RegKey** key);

  uint32_t marker_;
  HKEY root_;
  uint32_t rootFound_;
  const CISStringList* list_;
  const WCHAR* keyName_;
  uint32_t totalLength_;
  uint32_t entryCount_;
};
