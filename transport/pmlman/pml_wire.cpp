// PML items, value conversion and the reply and new-value parsers.
#include "pml_wire.h"

#include <cstring>

#include <pmlman/pml_codes.h>

namespace pml {
namespace {

// PML_TYPE_UNSIGNED_7 is left out on purpose of the send path: iPutClientsValue names it
// separately, so such a value can be read but iGetClientsValue refuses it.
bool IsInteger(BYTE type) {
  return type == PML_TYPE_UNSIGNED || type == PML_TYPE_SIGNED || type == PML_TYPE_UNSIGNED_8;
}

// Skips one item at *pos: false when its header or data runs past length.
bool SkipItem(const BYTE* message, size_t length, size_t* pos) {
  // *pos must not be past length, or the unsigned subtraction would wrap. A failed skip leaves
  // *pos where it was, so callers keep this true.
  if (length - *pos < 2) return false;
  const size_t data = wExtractLength(message + *pos);
  if (length - *pos - 2 < data) return false;
  *pos += 2 + data;
  return true;
}

bool IsPrefix(const BYTE* message, size_t length, size_t pos) {
  return length - pos >= 2 && wExtractType(message + pos) == PML_TYPE_PREFIX;
}

}  // namespace

void MakePMLHeader(BYTE type, WORD length, BYTE* header) {
  // Length bits above the low ten are dropped, so callers keep length at 1023 or less. Type 4 with
  // length 1023 gives 0x13 0xFF.
  header[0] = BYTE((type << 2) | ((length >> 8) & 0x03));
  header[1] = BYTE(length & 0xFF);
}

WORD wExtractType(const BYTE* header) { return WORD(header[0] >> 2); }

WORD wExtractLength(const BYTE* header) { return WORD(((header[0] & 0x03) << 8) | header[1]); }

BYTE bHashObjName(const BYTE* id, WORD length) {
  BYTE h = 0;
  // Rotates the hash left by three bits, then mixes in the byte: {1, 4} gives 1, then 8 ^ 4 = 12.
  // An empty identifier hashes to 0.
  for (WORD i = 0; i < length; ++i) h = BYTE(BYTE((h << 3) | (h >> 5)) ^ id[i]);
  return h;
}

LONG StatusResult(BYTE status) {
  static constexpr LONG kResults[] = {PML_ERROR_STATUS_80, PML_ERROR_STATUS_81, PML_ERROR_STATUS_82,
                                      PML_ERROR_STATUS_83, PML_ERROR_STATUS_84, PML_ERROR_STATUS_85,
                                      PML_ERROR_STATUS_86, PML_ERROR_STATUS_87, PML_ERROR_STATUS_88};
  if (status < 0x80) return PML_SUCCESS;
  // The table is indexed by status, so its order matters. 0x8A gives index 10, past the nine
  // entries, and becomes PML_BAD_REPLY.
  const size_t index = status - 0x80u;
  return index < std::size(kResults) ? kResults[index] : PML_BAD_REPLY;
}

LONG iGetClientsValue(BYTE type, const BYTE* value, int length, BYTE* out, int room) {
  if (type == PML_TYPE_STRING || type == PML_TYPE_BINARY) {
    if (length < 0 || length > PML_MAX_ITEM_DATA) return PML_BAD_ARGUMENT;
    if (room < length) return PML_FAILED;
    if (length) std::memcpy(out, value, size_t(length));
    return length;
  }
  if (!IsInteger(type) || length < 1 || length > 4) return PML_BAD_ARGUMENT;
  // Most significant first, then the redundant leading bytes dropped.
  BYTE big[4];
  for (int i = 0; i < length; ++i) big[i] = value[length - 1 - i];
  int first = 0;
  // Signed values lose a leading 0xFF while the next byte still carries the sign: -200 is FF FF FF
  // 38 here and goes out as FF 38.
  const bool negative = type == PML_TYPE_SIGNED && (big[0] & 0x80);
  if (negative) {
    while (first + 1 < length && big[first] == 0xFF && (big[first + 1] & 0x80)) ++first;
  } else {
    while (first < length && big[first] == 0) ++first;
    // Puts one zero byte back when a positive signed value would otherwise read as negative: 128
    // goes out as 00 80. first is at least 1 here, since a set top bit in big[0] took the negative
    // branch.
    if (type == PML_TYPE_SIGNED && first < length && (big[first] & 0x80)) --first;
  }
  // Zero loses all its bytes and becomes an empty item, which iPutClientsValue expands to zeros
  // again.
  const int n = length - first;
  if (n > room) return PML_FAILED;
  if (n) std::memcpy(out, big + first, size_t(n));
  return n;
}

LONG iPutClientsValue(BYTE type, const BYTE* wire, int length, BYTE* out, int size) {
  if (type == PML_TYPE_STRING || type == PML_TYPE_BINARY) {
    if (size < length) return PML_BUFFER_TOO_SMALL;
    if (length) std::memcpy(out, wire, size_t(length));
    return length;
  }
  if (!IsInteger(type) && type != PML_TYPE_UNSIGNED_7) return PML_BAD_ARGUMENT;
  if (size < length) return PML_BUFFER_TOO_SMALL;
  if (length > 4) return PML_FAILED;
  // Integers are widened to the caller's buffer, up to four bytes, and that width is returned: FF
  // 38 into four bytes gives 38 FF FF FF and 4.
  const int extended = size < 4 ? size : 4;
  const BYTE fill = type == PML_TYPE_SIGNED && length > 0 && (wire[0] & 0x80) ? 0xFF : 0x00;
  for (int i = 0; i < extended; ++i) out[i] = i < length ? wire[length - 1 - i] : fill;
  return extended;
}

size_t BuildRequest(BYTE command, const BYTE* id, WORD idLength, BYTE* out) {
  out[0] = command;
  MakePMLHeader(PML_TYPE_OBJECT_ID, idLength, out + 1);
  std::memcpy(out + 3, id, idLength);
  // Also the offset at which a value item can be appended: 8 for a five-byte identifier.
  return 3u + idLength;
}

LONG ParseReply(const BYTE* reply, size_t length, BYTE* value, size_t room, BYTE* type) {
  // Seven bytes are the command, the status, two item headers and at least one identifier byte. An
  // error reply is held to this minimum too.
  if (length < 7 || !(reply[0] & PML_REPLY_BIT)) return PML_BAD_REPLY;
  if (reply[1] & 0x80) return StatusResult(reply[1]);
  size_t pos = 2;
  if (IsPrefix(reply, length, pos) && !SkipItem(reply, length, &pos)) return PML_BAD_REPLY;
  // The identifier item is stepped over without being compared with the one requested.
  if (!SkipItem(reply, length, &pos)) return PML_BAD_REPLY;
  if (length - pos < 2) return PML_BAD_REPLY;
  const size_t data = wExtractLength(reply + pos);
  if (type) *type = BYTE(wExtractType(reply + pos));
  // The value must end exactly at the message's end. *type is already set by now, even when this
  // or the room check fails.
  if (pos + 2 + data != length) return PML_BAD_REPLY;
  if (data > room) return PML_BUFFER_TOO_SMALL;
  if (data) std::memcpy(value, reply + pos + 2, data);
  return LONG(data);
}

std::vector<NewValue> ParseNewValues(const BYTE* message, size_t length, bool* complete) {
  std::vector<NewValue> pairs;
  *complete = true;
  if (length < 1) return pairs;
  size_t pos = 1;
  if (message[0] == PML_SET_REPLY) {
    if (length < 2 || (message[1] & 0x80)) return pairs;
    pos = 2;
  }
  while (pos < length) {
    if (IsPrefix(message, length, pos) && !SkipItem(message, length, &pos)) break;
    if (length - pos < 2 || wExtractType(message + pos) != PML_TYPE_OBJECT_ID) break;
    const WORD idLength = wExtractLength(message + pos);
    if (idLength < 1 || idLength > PML_MAX_OBJECT_ID) break;
    // A second cursor keeps pos on the identifier until the value is checked too, so a bad value
    // leaves *complete false.
    size_t at = pos;
    if (!SkipItem(message, length, &at) || length - at < 2) break;
    const size_t valueHeader = at;
    if (!SkipItem(message, length, &at)) break;
    pairs.push_back({pos + 2, idLength, BYTE(wExtractType(message + valueHeader)), valueHeader + 2,
                     wExtractLength(message + valueHeader)});
    pos = at;
  }
  *complete = pos >= length;
  return pairs;
}

}  // namespace pml
