// The piece table of the job block: storing, reassembling and discarding.
#include <cstring>

#include <nt/debug.h>
#include <nt/memory.h>

#include "ddi_incbufptr.h"
#include "ddi_packet_format.h"
#include "ddi_receiver.h"
#include "ddi_results.h"

namespace {

// Announced fragment totals above this are refused: no surface of a band
// page comes near it, and a damaged size must not reserve gigabytes.
constexpr uint32_t kMaxFragmentTotal = 0x10000000u;

// A zero count still allocates one byte, so null means that the allocation failed. The caller owns
// the copy until Append records it as owned.
uint8_t* CopyPiece(const uint8_t* buffer, uint32_t count) {
  auto* copy = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, count ? count : 1));
  if (copy) std::memcpy(copy, buffer, count);
  return copy;
}

// Does no bounds check: callers compare pieceCount with kMaxPieces first. The owned mark decides
// whether DdiDiscardPieces passes the piece to LocalFree.
void Append(JOBBLOCK* jb, uint8_t* piece, uint32_t size, bool owned) {
  jb->pieces[jb->pieceCount] = piece;
  jb->pieceSizes[jb->pieceCount] = size;
  jb->pieceOwned[jb->pieceCount] = owned ? 1 : 0;
  ++jb->pieceCount;
}

// The packet cannot be taken: drop it whole, so the next one starts clean.
BOOL Refuse(DeviceContext* dc, LONG code) {
  if (code) DdiReportError(dc, code);
  DdiDiscardPieces(JobOf(dc));
  return FALSE;
}

// The packet is complete: handle it unless it is discarded, then clean up.
BOOL Complete(DeviceContext* dc, uint32_t testedHeader) {
  JOBBLOCK* jb = JobOf(dc);
  BOOL result = TRUE;
  // The catch keeps an exception from skipping the discard below; without that, the caller's
  // buffer appended by TakeOrdinary would stay in the table after the call.
  try {
    if (!(testedHeader & ddi::kDiscardPacket)) result = DdiDispatchPacket(dc) ? TRUE : FALSE;
  } catch (...) {
    DdiReportError(dc, kDdiFailed);
    result = FALSE;
  }
  DdiDiscardPieces(jb);
  return result;
}

// The last piece is the body being filled and the one before it is its header. The body's
// pieceSizes entry doubles as the write position.
BOOL TakeFragment(DeviceContext* dc, const uint8_t* buffer, uint32_t count) {
  JOBBLOCK* jb = JobOf(dc);
  uint16_t last = uint16_t(jb->pieceCount - 1);
  // Summed in 64 bits so that a huge count cannot wrap past the test. With a total of 100 and 60
  // bytes stored, 40 more are taken and 41 are refused.
  uint64_t grown = uint64_t(jb->pieceSizes[last]) + count;
  if (grown > jb->fragmentTotal) return Refuse(dc, -3);
  std::memcpy(jb->pieces[last] + jb->pieceSizes[last], buffer, count);
  jb->pieceSizes[last] = uint32_t(grown);
  if (--jb->fragmentsLeft) return TRUE;
  uint8_t* header = jb->pieces[last - 1];
  // The header gets back the last-piece bit that TakeFragmentedHeader took out, before the word is
  // read again to decide whether the packet is complete.
  if (jb->lastPieceRestore == 1) {
    ddi::Put32(header, ddi::Le32(header) | ddi::kLastPiece);
    jb->lastPieceRestore = 0;
  }
  // Too many bytes were refused above; this catches fragments that ran out before the announced
  // total was reached.
  if (jb->pieceSizes[last] != jb->fragmentTotal) return Refuse(dc, -3);
  uint32_t word = ddi::Le32(header);
  if (!(word & ddi::kLastPiece)) return TRUE;
  return Complete(dc, word);
}

BOOL TakeFragmentedHeader(DeviceContext* dc, const uint8_t* buffer, uint32_t count) {
  JOBBLOCK* jb = JobOf(dc);
  if (count < ddi::kFragHeaderMin) return Refuse(dc, -3);
  uint32_t total = ddi::Le32(buffer + ddi::kFragTotalOffset);
  uint32_t fragments = ddi::Le32(buffer + ddi::kFragCountOffset);
  if (fragments == 0 || total > kMaxFragmentTotal) return Refuse(dc, -3);
  // Header and body take two slots, so both must fit before anything is allocated.
  if (jb->pieceCount + 2 > kMaxPieces) return Refuse(dc, -3);
  uint8_t* header = CopyPiece(buffer, count);
  auto* body = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, total ? total : 1));
  if (!header || !body) {
    if (header) LocalFree(header);
    if (body) LocalFree(body);
    return Refuse(dc, -3);
  }
  uint32_t word = ddi::Le32(header);
  if (word & ddi::kLastPiece) {
    ddi::Put32(header, word & ~ddi::kLastPiece);
    jb->lastPieceRestore = 1;
  }
  Append(jb, header, count, true);
  // The body starts at size 0 although total bytes are reserved; TakeFragment raises the size as
  // data arrives.
  Append(jb, body, 0, true);
  jb->fragmentsLeft = fragments;
  jb->fragmentTotal = total;
  return TRUE;
}

BOOL TakeOrdinary(DeviceContext* dc, const uint8_t* buffer, uint32_t count) {
  JOBBLOCK* jb = JobOf(dc);
  if (count < 4) return Refuse(dc, -3);
  if (jb->pieceCount >= kMaxPieces) return Refuse(dc, -3);
  uint32_t word = ddi::Le32(buffer);
  // More pieces follow, so the bytes must outlive this call and are copied.
  if (!(word & ddi::kLastPiece)) {
    uint8_t* copy = CopyPiece(buffer, count);
    if (!copy) return Refuse(dc, -3);
    Append(jb, copy, count, true);
    return TRUE;
  }
  // Used during this call only, handled in place and never freed here.
  Append(jb, const_cast<uint8_t*>(buffer), count, false);
  return Complete(dc, word);
}

bool IsErrorPacket(const uint8_t* buffer, uint32_t count) {
  // The size is compared first, so the reads at offsets 0 and 8 happen only for a buffer of the
  // full error packet size.
  return count == ddi::kErrorPacketSize && (ddi::Le32(buffer) & ddi::kIdMask) == ddi::kIdError &&
         ddi::Le32(buffer + 8) == ddi::kErrorMarker;
}

}  // namespace

void DdiDiscardPieces(JOBBLOCK* jb) {
  for (uint16_t i = 0; i < jb->pieceCount; ++i) {
    if (jb->pieceOwned[i]) LocalFree(jb->pieces[i]);
    jb->pieces[i] = nullptr;
    jb->pieceSizes[i] = 0;
    jb->pieceOwned[i] = 0;
  }
  jb->pieceCount = 0;
  jb->readPiece = 0;
  jb->readCursor = nullptr;
  jb->fragmentsLeft = 0;
  jb->fragmentTotal = 0;
  jb->lastPieceRestore = 0;
}

// The order of tests matters: while fragments are outstanding, a buffer is raw body data and its
// first byte must not be read as header bits.
BOOL DdiTakePiece(DeviceContext* dc, const uint8_t* buffer, uint32_t count) {
  if (!buffer) return TRUE;
  if (IsErrorPacket(buffer, count)) {
    DdiReportError(dc, ddi::LeI32(buffer + 4));
    return TRUE;
  }
  if (JobOf(dc)->fragmentsLeft) return TakeFragment(dc, buffer, count);
  if (count >= 1 && (buffer[0] & ddi::kFragmentedHeaderBit)) return TakeFragmentedHeader(dc, buffer, count);
  return TakeOrdinary(dc, buffer, count);
}
