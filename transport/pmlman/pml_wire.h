// PML items and messages byte for byte, the conversion of values between
// the caller's form (least significant byte first) and the wire form (big-
// endian, as few bytes as possible), and the parsers of replies and of the
// new values that traps and set replies carry. Pure functions of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <nt/base.h>

namespace pml {

// An item header: type in the top 6 bits, data length in the low 10.
void MakePMLHeader(BYTE type, WORD length, BYTE* header);
WORD wExtractType(const BYTE* header);
WORD wExtractLength(const BYTE* header);

BYTE bHashObjName(const BYTE* id, WORD length);

// The result of a reply's error status (>= 0x80).
LONG StatusResult(BYTE status);

// The caller's value of type into the wire form in out (room bytes): its
// length, or PML_BAD_ARGUMENT, PML_FAILED (no room).
LONG iGetClientsValue(BYTE type, const BYTE* value, int length, BYTE* out, int room);
// A wire value of type into the caller's buffer of size bytes: the length
// handed over, or PML_BUFFER_TOO_SMALL, PML_FAILED (more than 4 integer
// bytes), PML_BAD_ARGUMENT (a type that does not convert).
LONG iPutClientsValue(BYTE type, const BYTE* wire, int length, BYTE* out, int size);

// Request bytes: command, identifier item [, value item]. The caller gives
// room for 3 + idLength (+ 2 + the value's wire length) bytes.
size_t BuildRequest(BYTE command, const BYTE* id, WORD idLength, BYTE* out);

// A stored reply: the value's length copied into value (room bytes) with
// its type in *type, or PML_BAD_REPLY, PML_BUFFER_TOO_SMALL or the error
// status's result.
LONG ParseReply(const BYTE* reply, size_t length, BYTE* value, size_t room, BYTE* type);

// One object and its new value, as offsets into the message.
struct NewValue {
  size_t id;
  WORD idLength;
  BYTE type;
  size_t value;
  WORD valueLength;
};
// The pairs of a TRAP_REQUEST or SET_REPLY in order, up to the first that
// is malformed (*complete false then). A SET_REPLY with an error status
// carries none.
std::vector<NewValue> ParseNewValues(const BYTE* message, size_t length, bool* complete);

}  // namespace pml
