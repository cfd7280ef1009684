/*
 * Reads, writes and watches single printer management objects, keeping the last known value of
 * each so it can be handed out again without asking the printer. Reads go through the client
 * passed to the call. Writes go through a non-network client, or else are encoded as a set request
 * and sent down the print data stream by WriteInBandParts. Negative client codes pass through
 * MapPMLResult, which may also log an event. The text handler keeps two symbol-set bytes ahead of
 * the characters in its buffer. Trap starts and stops are counted, so they must be paired.
 */
#include "pml_handler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "comm_path.h"
#include "core_heap.h"
#include "pml_tables.h"
#include "vp_results.h"
#include "vpcaps.h"

namespace {
// A client that could not reach the printer's data path at all.
constexpr LONG kClientPathFailure = -1;
}  // namespace

// Codes without a case of their own return 0 and log nothing, so a caller that passes this result
// on reports success for them.
LONG MapPMLResult(LONG clientResult, EventList* events, int addEvent) {
  LONG mapped = 0;
  EVENT_TYPE event = 0;
  switch (clientResult) {
    case kClientPathFailure:
      mapped = kPathBadPort;
      event = kEventPathFailure;
      break;
    case PML_NO_WINDOW:
    case PML_BAD_ARGUMENT:
    case PML_FAILED:
      mapped = kPMLClientFailed;
      break;
    case PML_NO_CHANNEL:
      mapped = kPMLNoPrinter;
      event = kEventPortUnusable;
      break;
    case PML_OUT_OF_MEMORY:
      mapped = kVPNoMemory;
      break;
    case PML_ERROR_STATUS_83:
      mapped = kPMLNoObject;
      break;
    case PML_BUFFER_TOO_SMALL:
      mapped = kPMLBufferTooSmall;
      break;
    // These share kPMLNoPrinter with the missing channel and the lost link; the event is what
    // tells the causes apart.
    case PML_TIME_OUT:
    case PML_BAD_REPLY:
      mapped = kPMLNoPrinter;
      event = kEventPathFailure1106;
      break;
    case PML_LINK_LOST:
      mapped = kPMLNoPrinter;
      event = kEventLinkLost;
      break;
    case PML_ERROR_STATUS_87:
      mapped = kPMLPrinterBusy;
      break;
    default:
      // Success, and the printer's other error statuses: the object simply
      // keeps its value.
      return 0;
  }
  if (event && addEvent && events) events->AddEvent(event);
  return mapped;
}

namespace {

// Copies at most room - 1 characters and then terminates, so room must be at least 1. With room 4,
// "LPT1:" becomes "LPT"; a null source gives an empty name.
void CopyName(WCHAR* to, size_t room, const WCHAR* from) {
  size_t i = 0;
  if (from)
    for (; i + 1 < room && from[i]; ++i) to[i] = from[i];
  to[i] = 0;
}

// A PML value as the client takes it: 4 bytes in host order.
void PutValue(BYTE* out, uint32_t value) { std::memcpy(out, &value, 4); }

void EmptyText(char* text, int size) {
  if (text && size > 0) text[0] = '\0';
}

}  // namespace

// Being noexcept, a null from here makes the new expression yield null without running the
// constructor, so the creator has to test the pointer.
void* PMLObjectHandler::operator new(size_t size) noexcept { return vpcore::HeapNew(size); }
void PMLObjectHandler::operator delete(void* p) noexcept { vpcore::HeapDelete(p); }

// The identifier and names are copied, but events and capabilities are kept as bare pointers and
// must outlive the handler. storedType_ starts as the declared type, which GetStoredValue reports
// until a read or a trap replaces it.
PMLObjectHandler::PMLObjectHandler(const BYTE* id, WORD idLength, BYTE type, WORD flags, WORD tag,
                                   EventList* events, VPCapabilities* capabilities, const WCHAR* port,
                                   const WCHAR* printer, const PMLCalls& calls)
    : idLength_(std::min<WORD>(idLength, kPMLMaxIdentifier)),
      type_(type),
      flags_(flags),
      tag_(tag),
      storedType_(type),
      events_(events),
      capabilities_(capabilities),
      calls_(calls) {
  if (id) std::memcpy(id_, id, idLength_);
  CopyName(port_, kPMLPortNameRoom, port);
  CopyName(printer_, kPMLPrinterNameRoom, printer);
}

// With no client at hand this just zeroes the count. To switch notification off at the printer,
// DropTraps has to be called with the client before deletion.
PMLObjectHandler::~PMLObjectHandler() { DropTraps(nullptr); }

bool PMLObjectHandler::IsTrapObject() const { return (flags_ & kPMLTrapObject) != 0; }

LONG PMLObjectHandler::GetText(PMLInterfaceClass*, char* text, int size, BYTE* type) {
  if (!text || !type) return kVPBadArgument;
  EmptyText(text, size);
  *type = PML_TYPE_STRING;
  return 0;
}

LONG PMLObjectHandler::GetValue(PMLInterfaceClass* client, uint32_t* value, BYTE* type) {
  if (!value || !type) return kVPBadArgument;
  // Without a client the call succeeds with 0 and leaves *type untouched.
  if (!client) {
    *value = 0;
    return 0;
  }
  // Zeroed so that a reply shorter than four bytes leaves zeros in the rest.
  BYTE buffer[4] = {};
  WORD length = 0;
  const LONG r = client->GetObjectValue(id_, idLength_, tag_, buffer, sizeof buffer, &storedType_, &length);
  if (r < 0) {
    *value = 0;
    return MapPMLResult(r, events_, 1);
  }
  std::memcpy(&storedValue_, buffer, 4);
  *value = storedValue_;
  *type = storedType_;
  return 0;
}

LONG PMLObjectHandler::SetText(PMLInterfaceClass*, const char*, int, char* out, int size) {
  EmptyText(out, size);
  return 0;
}

// Takes one of two routes: a set call on a non-network client, whose reply becomes the stored
// value, or a request in the data stream. The four special values use the stream even when a local
// client is present.
LONG PMLObjectHandler::SetValue(PMLInterfaceClass* client, uint32_t value, uint32_t* out) {
  const bool inBandValue = value == kPMLPenInitValue || value == kPMLControl100 || value == kPMLControl200 ||
                           value == kPMLControl300;
  if (client && client->kind != kPMLKindNet && !inBandValue) {
    BYTE data[4];
    PutValue(data, value);
    BYTE reply[4] = {};
    WORD replyLength = 0;
    const LONG r = client->SetObjectValue(id_, idLength_, tag_, data, type_, 4, reply, sizeof reply, &replyLength);
    if (r < 0) return MapPMLResult(r, events_, 1);
    // The printer's answer is kept, not the value asked for, so a value it adjusted shows up in
    // *out.
    std::memcpy(&storedValue_, reply, 4);
  } else {
    // Cleared before the attempt, so a failed stream write leaves 0 rather than the old value.
    storedValue_ = 0;
    BYTE data[4];
    PutValue(data, value);
    BYTE request[kPMLRequestRoom];
    // Passed in as the room available and used afterwards as the length of the request.
    int length = sizeof request;
    const LONG made = calls_.MakeSetXferSyntax
                          ? calls_.MakeSetXferSyntax(request, &length, id_, idLength_, data, type_, 4)
                          : PML_NO_CHANNEL;
    if (made < 0) return MapPMLResult(made, events_, 1);
    // Frame strings go only around the three control values on a network client; kPMLPenInitValue
    // is sent bare.
    const bool framed = client && client->kind == kPMLKindNet &&
                        (value == kPMLControl100 || value == kPMLControl200 || value == kPMLControl300);
    const LONG r = framed ? WriteInBandFramed(request, length) : WriteInBand(request, length);
    if (r != 0) return r;
    // The stream brings no reply, so the value sent is taken as the value held.
    storedValue_ = value;
  }
  if (out) *out = storedValue_;
  return 0;
}

LONG PMLObjectHandler::GetStoredText(char* text, int size, BYTE* type) {
  if (!text || !type) return kVPBadArgument;
  EmptyText(text, size);
  *type = PML_TYPE_STRING;
  return 0;
}

LONG PMLObjectHandler::GetStoredValue(uint32_t* value, BYTE* type) {
  if (!value || !type) return kVPBadArgument;
  *value = storedValue_;
  *type = storedType_;
  return 0;
}

// Hands back the earlier pending flag, so a caller sees 1 when an earlier trap was already marked.
// The newer value overwrites the older one.
LONG PMLObjectHandler::StoreTrap(int32_t* previousPending, WORD, uint32_t value, BYTE type) {
  if (previousPending) *previousPending = trapPending_;
  trapPending_ = 1;
  storedValue_ = value;
  storedType_ = type;
  return 0;
}

// Counts its users: start, start, stop, stop moves the count 1, 2, 1, 0, with the client called on
// the first and last step only.
LONG PMLObjectHandler::StartTraps(PMLInterfaceClass* client) {
  if (!IsTrapObject()) return kPMLNoObject;
  if (trapCount_) {
    ++trapCount_;
    return 0;
  }
  // The count stays 0 here, so a later call with a client still enables notification.
  if (!client) return 0;
  const LONG r = client->EnableNotification(id_, idLength_, tag_);
  if (r < 0) return MapPMLResult(r, events_, 1);
  trapCount_ = 1;
  // Other clients read the current value at once, so a stored value exists before the first trap.
  // If that read fails, its result is returned but the count stays 1.
  if (client->kind == kPMLKindNet) return 0;
  uint32_t value = 0;
  BYTE type = 0;
  return GetValue(client, &value, &type);
}

LONG PMLObjectHandler::StopTraps(PMLInterfaceClass* client) {
  if (trapCount_ > 1) {
    --trapCount_;
    return 0;
  }
  if (trapCount_ == 0) return 0;
  LONG result = 0;
  if (client) {
    const LONG r = client->DisableNotification(id_, idLength_, tag_);
    if (r < 0) result = MapPMLResult(r, events_, 1);
  }
  // Zeroed even when the client refused, so the next StartTraps enables afresh.
  trapCount_ = 0;
  return result;
}

// Ends every start at once: a count of 3 goes to 0 with a single DisableNotification.
LONG PMLObjectHandler::DropTraps(PMLInterfaceClass* client) {
  LONG result = 0;
  if (trapCount_ && client) {
    const LONG r = client->DisableNotification(id_, idLength_, tag_);
    if (r < 0) result = MapPMLResult(r, events_, 1);
  }
  trapCount_ = 0;
  return result;
}

LONG PMLObjectHandler::WriteInBand(const BYTE* request, int length) {
  return WriteInBandParts(request, length, false);
}

LONG PMLObjectHandler::WriteInBandFramed(const BYTE* request, int length) {
  return WriteInBandParts(request, length, true);
}

namespace {

// The four counted strings of the frame record: 16 data bytes and a 16-bit
// length each. A length above 16 is taken as 16, so a damaged record never
// sends bytes from beyond its string.
struct FrameStrings {
  BYTE record[kFrameRecordSize] = {};
  bool present = false;
  const BYTE* data(int i) const { return record + i * (kFrameStringData + 2); }
  USHORT length(int i) const {
    // The length is stored low byte first: bytes 0x05, 0x00 give 5, while 0x00, 0x01 give 256 and
    // are cut to 16.
    const BYTE* at = data(i) + kFrameStringData;
    return std::min<USHORT>(USHORT(at[0] | at[1] << 8), kFrameStringData);
  }
};

// Asks for the size first, then reads. Whatever fails, present stays false and the request goes
// out without a frame.
FrameStrings ReadFrameStrings(VPCapabilities* capabilities) {
  FrameStrings f;
  if (!capabilities) return f;
  GPDPARAMS p{kFrameRecordType, 0, kFrameRecordSize, 0};
  if (capabilities->GetPrinterDataStats(&p) != 0 || !p.present || p.size < kFrameRecordSize) return f;
  p = GPDPARAMS{kFrameRecordType, 0, kFrameRecordSize, 0};
  if (capabilities->GetPrinterDataW(&p, f.record) != 0 || !p.present) return f;
  f.present = true;
  return f;
}

struct PathDeleter {
  void operator()(DataCommPath* p) const { delete p; }
};

}  // namespace

LONG PMLObjectHandler::WriteInBandParts(const BYTE* request, int length, bool framed) {
  if (!request || length < 0) return kVPBadArgument;
  char leadIn[32];
  // The count covers the four characters "PML " as well as the request: for 20 bytes the lead-in
  // reads b24W.
  const int leadLength = std::snprintf(leadIn, sizeof leadIn, "\x1b&b%dWPML ", length + 4);
  if (leadLength <= 0) return kVPNoMemory;

  FrameStrings frame;
  if (framed) frame = ReadFrameStrings(capabilities_);

  DataCommPath* opened = nullptr;
  LONG r = CreateAndOpenStreamPath(nullptr, &opened, port_, capabilities_, events_, printer_);
  // Ownership is taken before r is tested, so a path handed back along with an error is still
  // deleted.
  std::unique_ptr<DataCommPath, PathDeleter> path(opened);
  if (r != 0 || !path) return r != 0 ? r : kVPNoMemory;

  // The first failure sticks in r and turns later writes into no-ops; empty frame strings are
  // skipped too.
  auto write = [&](const void* data, USHORT n) {
    if (r != 0 || n == 0) return;
    ULONG written = 0;
    r = path->Write(nullptr, data, n, &written);
  };
  if (frame.present)
    for (int i = 0; i < 2; ++i) write(frame.data(i), frame.length(i));
  write(leadIn, USHORT(leadLength));
  write(request, USHORT(length));
  if (frame.present)
    for (int i = 2; i < 4; ++i) write(frame.data(i), frame.length(i));

  // Closed even after a failed write, whose error then takes precedence over the close result.
  const LONG closed = path->Close(nullptr);
  if (closed != 0) path->ProcessGRV(0, closed);
  return r != 0 ? r : closed;
}

// Texts.

void PMLTextHandler::CopyText(char* out, int size) const {
  if (!out || size <= 0) return;
  // Drops the two symbol-set bytes. With textLength_ 12 and size 8, have is 10 and n is 7, leaving
  // room for the terminator.
  const int have = std::clamp<int>(textLength_, 0, int(kPMLTextValueRoom)) - 2;
  const int n = have > 0 ? std::min(have, size - 1) : 0;
  std::memcpy(out, value_ + 2, size_t(n));
  out[n] = '\0';
}

LONG PMLTextHandler::GetText(PMLInterfaceClass* client, char* text, int size, BYTE* type) {
  if (!text || !type) return kVPBadArgument;
  EmptyText(text, size);
  if (!client) return 0;
  WORD length = 0;
  const LONG r = client->GetObjectValue(id_, idLength_, tag_, value_, sizeof value_, &storedType_, &length);
  if (r < 0) return MapPMLResult(r, events_, 1);
  textLength_ = std::min<int32_t>(length, kPMLTextValueRoom);
  if (textLength_ > 2) CopyText(text, size);
  *type = storedType_;
  return 0;
}

LONG PMLTextHandler::GetValue(PMLInterfaceClass*, uint32_t* value, BYTE* type) {
  if (!value || !type) return kVPBadArgument;
  *value = 0;
  *type = PML_TYPE_STRING;
  return 0;
}

LONG PMLTextHandler::SetText(PMLInterfaceClass* client, const char* text, int length, char* out, int size) {
  LONG result = 0;
  // Text that is null or too long is not sent and is no error; *out still receives the stored
  // text.
  if (text && length >= 0 && length <= kPMLMaxText) {
    // Symbol set goes high byte first: 0x1234 is stored as 0x12, 0x34.
    BYTE value[kPMLTextValueRoom] = {BYTE(symbolSet_ >> 8), BYTE(symbolSet_)};
    std::memcpy(value + 2, text, size_t(length));
    const int valueLength = length + 2;
    if (client && client->kind != kPMLKindNet) {
      // value_ serves as both the data sent and the reply buffer of the call below.
      std::memcpy(value_, value, sizeof value_);
      WORD replyLength = 0;
      const LONG r = client->SetObjectValue(id_, idLength_, tag_, value_, type_, valueLength, value_,
                                            sizeof value_, &replyLength);
      if (r < 0)
        result = MapPMLResult(r, events_, 1);
      else
        textLength_ = std::min<int32_t>(replyLength, kPMLTextValueRoom);
    } else {
      // Forgets the old text first, so a failed stream write reports an empty one.
      textLength_ = 0;
      BYTE request[kPMLRequestRoom];
      int requestLength = sizeof request;
      const LONG made = calls_.MakeSetXferSyntax ? calls_.MakeSetXferSyntax(request, &requestLength, id_, idLength_,
                                                                            value, type_, valueLength)
                                                 : PML_NO_CHANNEL;
      if (made < 0) {
        result = MapPMLResult(made, events_, 1);
      } else {
        result = WriteInBand(request, requestLength);
        if (result == 0) {
          std::memcpy(value_, value, sizeof value_);
          textLength_ = valueLength;
        }
      }
    }
  }
  if (out && size > 0) {
    // A length under 3 holds no character beyond the two symbol-set bytes.
    if (textLength_ < 3)
      out[0] = '\0';
    else
      CopyText(out, size);
  }
  return result;
}

LONG PMLTextHandler::SetValue(PMLInterfaceClass*, uint32_t, uint32_t* out) {
  if (out) *out = 0;
  return 0;
}

LONG PMLTextHandler::GetStoredText(char* text, int size, BYTE* type) {
  if (!text || !type) return kVPBadArgument;
  EmptyText(text, size);
  if (textLength_ > 2) CopyText(text, size);
  *type = storedType_;
  return 0;
}
