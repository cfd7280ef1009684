/*
 * Offers calls shaped like the Windows profile functions on top of CrossInstanceStore. The public
 * functions choose between WIN.INI and a named file and pass on to four helpers, which build a
 * store for the one call. They use the constructor without an object id, so keys go into the file
 * unprefixed. Numbers travel as hexadecimal bytes, not as decimal text.
 */
#include <cisprofile.h>

#include <crossinstancestore.h>

#include "cis_text.h"

namespace {

DWORD GetString(CISType type, const WCHAR* file, const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue,
                WCHAR* buffer, DWORD size) {
  // RetrieveStr takes an unsigned short, so a larger buffer is used up to 65535 characters.
  unsigned short room = size > 0xFFFF ? 0xFFFF : static_cast<unsigned short>(size);
  if (!cis::Writable(buffer, room * sizeof(WCHAR))) return 0;
  CISErr e;
  CrossInstanceStore store(&e, section, type, file);
  // If the store cannot be set up, for instance for an empty section name, the buffer stays as it
  // was and does not receive the default.
  if (e != CISErrOK || room == 0) return 0;
  if (store.RetrieveStr(key, buffer, room) != CISErrOK) cis::CopyCut(buffer, room, defaultValue ? defaultValue : u"");
  return DWORD(std::char_traits<char16_t>::length(buffer));
}

UINT GetInt(CISType type, const WCHAR* file, const WCHAR* section, const WCHAR* key, UINT defaultValue) {
  CISErr e;
  CrossInstanceStore store(&e, section, type, file);
  if (e != CISErrOK) return defaultValue;
  // A shorter stored value replaces only the leading bytes of the default.
  uint8_t b[4];
  // With the default 0x11223344 and a stored "ff", b starts as 44 33 22 11, becomes FF 33 22 11
  // and gives 0x112233FF. Text of more than eight characters is CISErrCut and yields the whole
  // default.
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(defaultValue >> (8 * i));
  unsigned short length;
  if (store.RetrieveGenericBytes(key, b, 4, &length, nullptr) != CISErrOK) return defaultValue;
  return UINT(b[0]) | UINT(b[1]) << 8 | UINT(b[2]) << 16 | UINT(b[3]) << 24;
}

int WriteString(CISType type, const WCHAR* file, const WCHAR* section, const WCHAR* key, const WCHAR* value) {
  CISErr e;
  CrossInstanceStore store(&e, section, type, file);
  if (e != CISErrOK) return FALSE;
  // A null value deletes the key, as with the Windows calls.
  return (value ? store.StoreStr(key, value) : store.Delete(key)) == CISErrOK;
}

int WriteInt(CISType type, const WCHAR* file, const WCHAR* section, const WCHAR* key, UINT value) {
  CISErr e;
  CrossInstanceStore store(&e, section, type, file);
  if (e != CISErrOK) return FALSE;
  uint8_t b[4];
  // 258 becomes 02 01 00 00 and is stored as "02010000".
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(value >> (8 * i));
  return store.StoreGenericBytes(key, b, 4) == CISErrOK;
}

}  // namespace

DWORD CISGetProfileString(const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue, WCHAR* buffer,
                          DWORD size) {
  // The file name plays no part for this type, but PrepareFile refuses an unreadable pointer
  // before it looks at the type, hence the empty string.
  return GetString(CISTypeWinIni, u"", section, key, defaultValue, buffer, size);
}

UINT CISGetProfileInt(const WCHAR* section, const WCHAR* key, UINT defaultValue) {
  return GetInt(CISTypeWinIni, u"", section, key, defaultValue);
}

int CISWriteProfileString(const WCHAR* section, const WCHAR* key, const WCHAR* value) {
  return WriteString(CISTypeWinIni, u"", section, key, value);
}

int CISWriteProfileInt(const WCHAR* section, const WCHAR* key, UINT value) {
  return WriteInt(CISTypeWinIni, u"", section, key, value);
}

DWORD CISGetPrivateProfileString(const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue, WCHAR* buffer,
                                 DWORD size, const WCHAR* file) {
  return GetString(CISTypeNamed, file, section, key, defaultValue, buffer, size);
}

UINT CISGetPrivateProfileInt(const WCHAR* section, const WCHAR* key, UINT defaultValue, const WCHAR* file) {
  return GetInt(CISTypeNamed, file, section, key, defaultValue);
}

int CISWritePrivateProfileString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
  return WriteString(CISTypeNamed, file, section, key, value);
}

int CISWritePrivateProfileInt(const WCHAR* section, const WCHAR* key, UINT value, const WCHAR* file) {
  return WriteInt(CISTypeNamed, file, section, key, value);
}
