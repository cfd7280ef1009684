// Numbers and byte strings of the settings store: two lowercase hexadecimal
// digits per byte, in memory order (least significant byte first).
#include <crossinstancestore.h>

#include <cstring>
#include <memory>
#include <new>

#include "cis_text.h"

namespace {

// Decodes leniently: case folded, low seven bits only, ';' ends the value,
// anything that is no digit is skipped. Returns the complete bytes; an odd
// last digit leaves its high half in the next byte.
unsigned short DecodeHex(const WCHAR* text, uint8_t* out, unsigned short size) {
  unsigned short length = 0;
  bool high = true;
  for (; *text && length < size; ++text) {
    WCHAR c = *text;
    // Folding comes before masking, so 'F' counts as 15, while U+0141, which the mask turns into
    // 'A', is no longer folded and is skipped. U+0131 masks to '1' and counts as a digit.
    if (c >= u'A' && c <= u'Z') c = WCHAR(c + 32);
    c &= 0x7F;
    if (c == u';') break;
    unsigned digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else
      continue;
    if (high) {
      // The high digit overwrites the whole byte, so nothing the caller had there shows through.
      // "4f0" with size 4 gives 0x40, then 0x4F, then 0x00 in the second byte, and the result is
      // 1.
      out[length] = uint8_t(digit << 4);
    } else {
      out[length] = uint8_t(out[length] | digit);
      ++length;
    }
    high = !high;
  }
  return length;
}

template <typename T>
void ToBytes(T value, uint8_t* out) {
  // 0x1234 becomes 34 12, which StoreGenericBytes writes as "3412". Shifting the value keeps this
  // order independent of the machine's own byte order.
  for (size_t i = 0; i < sizeof(T); ++i) out[i] = uint8_t(value >> (8 * i));
}

template <typename T>
T FromBytes(const uint8_t* in) {
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value = T(value | T(in[i]) << (8 * i));
  return value;
}

}  // namespace

CISErr CrossInstanceStore::StoreGenericBytes(const WCHAR* key, const void* data, unsigned short length) {
  if (!Valid() || !cis::Readable(key) || !cis::Readable(data, length)) return CISErrBadPointer;
  if (key[0] == 0 || length == 0 || cis::LengthUpTo(key, kMaxKey) > kMaxKey) return CISErrBadArgument;
  std::unique_ptr<WCHAR[]> text(new (std::nothrow) WCHAR[2 * size_t(length) + 1]);
  if (!text) return CISErrNoMemory;
  const char16_t* digits = u"0123456789abcdef";
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 15];
  }
  text[2 * size_t(length)] = 0;
  return StoreStr(key, text.get());
}

CISErr CrossInstanceStore::StoreOneByte(const WCHAR* key, unsigned char& value) {
  return StoreGenericBytes(key, &value, 1);
}

CISErr CrossInstanceStore::StoreWord(const WCHAR* key, unsigned short& value) {
  uint8_t b[2];
  ToBytes(value, b);
  return StoreGenericBytes(key, b, 2);
}

CISErr CrossInstanceStore::StoreDWord(const WCHAR* key, ULONG& value) {
  uint8_t b[4];
  ToBytes(value, b);
  return StoreGenericBytes(key, b, 4);
}

CISErr CrossInstanceStore::RetrieveGenericBytes(const WCHAR* key, void* buffer, unsigned short size,
                                                unsigned short* length, const void* defaultData) {
  if (!Valid() || !cis::Readable(key) || !cis::Writable(buffer, size) ||
      !cis::Writable(length, sizeof *length)) return CISErrBadPointer;
  *length = 0;
  // A missing key, an unusable key and an empty value all measure 0 and take the default path
  // below.
  unsigned short stored = RetrieveSizeStr(key);
  std::unique_ptr<WCHAR[]> text;
  if (stored > 0) {
    text.reset(new (std::nothrow) WCHAR[size_t(stored) + 1]);
    if (!text) return CISErrNoMemory;
    // MeasureRaw tops out at 65407, so stored + 1 still fits an unsigned short. If the value
    // cannot be read back, dropping the text leads to the default path.
    if (RetrieveStr(key, text.get(), static_cast<unsigned short>(stored + 1)) != CISErrOK) text.reset();
  }
  if (!text) {
    if (!defaultData) return CISErrNotFound;
    // The default is stored as size bytes and then copied out whatever the store returned, so the
    // caller gets the default together with the error.
    CISErr e = StoreGenericBytes(key, defaultData, size);
    std::memcpy(buffer, defaultData, size);
    *length = size;
    return e;
  }
  // The test counts characters, not decoded digits: for size 2, "3412" is CISErrOK and "34120" is
  // CISErrCut, although both bytes decode in either case.
  CISErr e = std::char_traits<char16_t>::length(text.get()) > 2 * size_t(size) ? CISErrCut : CISErrOK;
  *length = DecodeHex(text.get(), static_cast<uint8_t*>(buffer), size);
  return e;
}

CISErr CrossInstanceStore::RetrieveOrStoreBytesObsolete(const WCHAR* key, void* buffer, unsigned short size,
                                                        unsigned short* length, const void* defaultData,
                                                        unsigned short defaultLength) {
  // With size 8, defaultLength 3 and nothing stored, eight bytes are zeroed, then three are
  // stored, copied and reported in *length. A value already stored, or a default that is not
  // shorter, is handled with the full size.
  if (defaultData && defaultLength != size && defaultLength < size && RetrieveSizeStr(key) == 0) {
    if (!cis::Writable(buffer, size)) return CISErrBadPointer;
    std::memset(buffer, 0, size);
    size = defaultLength;
  }
  return RetrieveGenericBytes(key, buffer, size, length, defaultData);
}

unsigned short CrossInstanceStore::RetrieveSizeBytes(const WCHAR* key) {
  // Rounds up, so this is an upper bound for what DecodeHex returns: "341" gives 2, though one
  // complete byte decodes.
  return static_cast<unsigned short>((RetrieveSizeStr(key) + 1) / 2);
}

unsigned char CrossInstanceStore::RetrieveOneByte(const WCHAR* key) {
  uint8_t b[1] = {0};
  unsigned short n;
  // The error is dropped, so a missing key reads as the preset 0 and cannot be told from a stored
  // 0.
  RetrieveGenericBytes(key, b, 1, &n, nullptr);
  return b[0];
}

unsigned short CrossInstanceStore::RetrieveWord(const WCHAR* key) {
  uint8_t b[2] = {0, 0};
  unsigned short n;
  RetrieveGenericBytes(key, b, 2, &n, nullptr);
  return FromBytes<unsigned short>(b);
}

ULONG CrossInstanceStore::RetrieveDWord(const WCHAR* key) {
  uint8_t b[4] = {0, 0, 0, 0};
  unsigned short n;
  RetrieveGenericBytes(key, b, 4, &n, nullptr);
  return FromBytes<ULONG>(b);
}

unsigned char CrossInstanceStore::RetrieveOrStoreOneByte(const WCHAR* key, unsigned char& defaultValue) {
  uint8_t b[1] = {0};
  uint8_t d[1] = {defaultValue};
  unsigned short n;
  // The default comes back even when storing it fails, since RetrieveGenericBytes copies it
  // regardless; an error before that copy leaves the preset 0.
  RetrieveGenericBytes(key, b, 1, &n, d);
  return b[0];
}

unsigned short CrossInstanceStore::RetrieveOrStoreWord(const WCHAR* key, unsigned short& defaultValue) {
  uint8_t b[2] = {0, 0}, d[2];
  ToBytes(defaultValue, d);
  unsigned short n;
  RetrieveGenericBytes(key, b, 2, &n, d);
  return FromBytes<unsigned short>(b);
}

ULONG CrossInstanceStore::RetrieveOrStoreDWord(const WCHAR* key, ULONG& defaultValue) {
  uint8_t b[4] = {0, 0, 0, 0}, d[4];
  ToBytes(defaultValue, d);
  unsigned short n;
  RetrieveGenericBytes(key, b, 4, &n, d);
  return FromBytes<ULONG>(b);
}
