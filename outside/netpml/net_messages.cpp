/*
 * Builds PML requests, takes replies and trap reports apart and converts their values for callers.
 * Both parsers walk a message with TakeItem, which moves one offset from item to item and refuses
 * an item that runs past the end. A reply's status is judged before its items are looked at. Value
 * then carries the wire bytes to PutValue, and RowOf leads from a trap's identifier back to the
 * object table.
 */
#include "net_messages.h"

#include <cstring>

#include <pml_row_objects.h>

namespace netpml {
namespace {

constexpr uint8_t kStatusUnknownObject = 0x83, kStatusBusy = 0x87;
constexpr uint8_t kTypeString = 4, kTypeBinary = 5;

// The header's upper six bits are the type and its lower ten the length: 0x20 0x02 is type 8 with
// two data bytes. On failure *at stays put, though *type may already be written.
bool TakeItem(std::string_view m, size_t* at, uint8_t* type, std::string_view* data) {
  if (m.size() < *at + 2) return false;
  *type = uint8_t(uint8_t(m[*at]) >> 2);
  const size_t n = size_t((uint8_t(m[*at]) & 3u) << 8 | uint8_t(m[*at + 1]));
  if (m.size() - *at - 2 < n) return false;
  *data = m.substr(*at + 2, n);
  *at += 2 + n;
  return true;
}

LONG StatusResult(uint8_t status) {
  if (status == 0) return kOk;
  if (status == kStatusUnknownObject) return kNoObject;
  if (status == kStatusBusy) return kBusy;
  return kOtherStatus;
}

}  // namespace

std::string Request(uint8_t command, const uint8_t* item, size_t itemLength) {
  std::string r(1, char(command));
  r.append(reinterpret_cast<const char*>(item), itemLength);
  return r;
}

LONG ParseReply(std::string_view m, uint8_t command, Value* value) {
  if (m.size() < 2 || uint8_t(m[0]) != (command | kReplyBit)) return kBadReply;
  const LONG status = StatusResult(uint8_t(m[1]));
  if (status < 0) return status;
  size_t at = 2;
  uint8_t idType = 0;
  std::string_view id, data;
  if (!TakeItem(m, &at, &idType, &id) || idType != 0 || !TakeItem(m, &at, &value->type, &data)) return kBadReply;
  value->bytes.assign(data);
  return kOk;
}

bool ParseTrap(std::string_view m, std::string* id, Value* value) {
  if (m.empty() || uint8_t(m[0]) != kTrapReport) return false;
  size_t at = 1;
  uint8_t idType = 0;
  std::string_view idData, data;
  if (!TakeItem(m, &at, &idType, &idData) || idType != 0 || !TakeItem(m, &at, &value->type, &data)) return false;
  id->assign(idData);
  value->bytes.assign(data);
  return true;
}

int RowOf(std::string_view id) {
  for (int row = 0; row < kPMLRowCount; ++row) {
    const PMLRowObject& o = kPMLRowObjects[row];
    // The table's items start with their two-byte header, which the identifier lacks. Since
    // itemLength must exceed 2, an empty identifier matches no row.
    if (o.itemLength > 2 && id.size() == size_t(o.itemLength - 2) &&
        std::memcmp(id.data(), o.item + 2, id.size()) == 0)
      return row;
  }
  return -1;
}

LONG PutValue(const Value& v, BYTE* out, WORD size) {
  if (v.type == kTypeString || v.type == kTypeBinary) {
    if (v.bytes.size() > size) return kTooSmall;
    std::memcpy(out, v.bytes.data(), v.bytes.size());
    return LONG(v.bytes.size());
  }
  if (size < 4) return kTooSmall;
  if (v.bytes.size() > 4) return kBadReply;
  // Shorter numbers are widened: 0x40 0x01 becomes 0x4001, and no bytes at all give 0.
  uint32_t n = 0;
  for (unsigned char c : v.bytes) n = n << 8 | c;
  std::memcpy(out, &n, 4);
  return 4;
}

}  // namespace netpml
