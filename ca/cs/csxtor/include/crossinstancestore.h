// The settings store shared by the components across processes: typed
// entries in one section of an INI file chosen by the store type. A store
// holds no open file and caches nothing; every call goes to the profile
// functions, so what one process writes the next read anywhere sees.
//
// Keys carry the object id as a prefix of lowercase hexadecimal digits
// ("0Bidi"); numbers and byte strings are stored as two lowercase hexadecimal
// digits per byte in memory order (the word 0x1234 as "3412"). An empty stored
// string reads as a missing entry.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include <comsvc_api.h>

enum CISErr : int32_t {
  CISErrOK = 0,
  CISErrBadArgument = -700,  // also a failed write or an empty section move
  CISErrBadPointer = -701,   // also an object that is not a constructed store
  CISErrNotFound = -702,
  CISErrCut = -703,
  CISErrDeleteSection = -704,
  CISErrNoMemory = -705,
};

// Which file a store uses.
enum CISType : uint32_t {
  CISTypeStatmon = 0,   // "statmon.INI"
  CISTypeShared = 1,    // "PRNSHARE.INI", mapped into the current user's registry; also every other value
  CISTypeWinIni = 2,    // WIN.INI through the system profile functions
  CISTypeNamed = 3,     // the file the caller names
};

class COMSVC_API CrossInstanceStore {
 public:
  CrossInstanceStore(CISErr* error, const WCHAR* section, unsigned char objectId, CISType type, const WCHAR* file);
  // Section "name,subsection" (one trailing ':' of name dropped, no comma part
  // for an empty or " " subsection, every '\' turned into ',').
  CrossInstanceStore(CISErr* error, const WCHAR* section, const WCHAR* subsection, unsigned char objectId,
                     CISType type, const WCHAR* file);
  // Keys without prefix; an empty section selects "Common" with -700.
  CrossInstanceStore(CISErr* error, const WCHAR* section, CISType type, const WCHAR* file);
  ~CrossInstanceStore();

  // An empty name keeps the section and succeeds.
  int SelectSection(const WCHAR* section);

  CISErr StoreStr(const WCHAR* key, const WCHAR* value);
  CISErr RetrieveStr(const WCHAR* key, WCHAR* buffer, unsigned short size);
  // Stores and returns the default when the key is missing (cut to size-1).
  CISErr RetrieveOrStoreStr(const WCHAR* key, WCHAR* buffer, unsigned short size, const WCHAR* defaultValue);
  unsigned short RetrieveSizeStr(const WCHAR* key);
  CISErr Delete(const WCHAR* key);
  // RetrieveStr of key + decimal n ("Port" and 3: "Port3").
  CISErr FindStringEnum(const WCHAR* baseKey, unsigned short n, WCHAR* buffer, unsigned short size);

  CISErr StoreOneByte(const WCHAR* key, unsigned char& value);
  CISErr StoreWord(const WCHAR* key, unsigned short& value);
  CISErr StoreDWord(const WCHAR* key, ULONG& value);
  CISErr StoreGenericBytes(const WCHAR* key, const void* data, unsigned short length);
  // 0 when missing.
  unsigned char RetrieveOneByte(const WCHAR* key);
  unsigned short RetrieveWord(const WCHAR* key);
  ULONG RetrieveDWord(const WCHAR* key);
  unsigned char RetrieveOrStoreOneByte(const WCHAR* key, unsigned char& defaultValue);
  unsigned short RetrieveOrStoreWord(const WCHAR* key, unsigned short& defaultValue);
  ULONG RetrieveOrStoreDWord(const WCHAR* key, ULONG& defaultValue);
  // Decodes the stored digit pairs into buffer; a missing key with a default
  // stores and returns the default's first size bytes.
  CISErr RetrieveGenericBytes(const WCHAR* key, void* buffer, unsigned short size, unsigned short* length,
                              const void* defaultData);
  CISErr RetrieveOrStoreBytesObsolete(const WCHAR* key, void* buffer, unsigned short size, unsigned short* length,
                                      const void* defaultData, unsigned short defaultLength);
  unsigned short RetrieveSizeBytes(const WCHAR* key);

  // The key names of the section, each NUL-terminated, ended by an empty name.
  CISErr RetrieveSection(WCHAR* buffer, unsigned short size);
  unsigned short QuerySection();
  CISErr NumSectionEntries(const WCHAR* names, unsigned short size, unsigned short* count);
  CISErr DeleteSection(const WCHAR* section);
  CISErr DeleteSection(const WCHAR* section, const WCHAR* subsection);
  // Moves every entry of (from, subsection) into (to, subsection).
  CISErr MoveSection(const WCHAR* from, const WCHAR* to, const WCHAR* subsection);

  static constexpr uint32_t kMarker = 918;
  static constexpr unsigned kMaxKey = 256;
  static constexpr unsigned kMaxSection = 192;
  static constexpr unsigned kMaxFile = 256;

 private:
  void Construct(CISErr* error, const WCHAR* section, const WCHAR* subsection, bool twoPart, bool prefixed,
                 unsigned char objectId, CISType type, const WCHAR* file);
  bool PrepareFile(CISType type, const WCHAR* file);
  int SelectSection(const WCHAR* section, const WCHAR* subsection);
  bool Valid() const { return marker_ == kMarker; }
  bool PrefixKey(const WCHAR* key, WCHAR* out) const;
  DWORD Read(const WCHAR* section, const WCHAR* key, WCHAR* buffer, DWORD size) const;
  bool Write(const WCHAR* section, const WCHAR* key, const WCHAR* value) const;
  unsigned short MeasureRaw(const WCHAR* section, const WCHAR* fullKey) const;
  void Track(const WCHAR* fullKey) const;
  void Untrack(const WCHAR* fullKey) const;

  uint32_t marker_;
  CISType type_;
  WCHAR file_[kMaxFile + 1];
  WCHAR section_[kMaxSection + 1];
  WCHAR prefix_[3];
};
