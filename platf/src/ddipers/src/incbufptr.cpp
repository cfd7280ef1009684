/*
 * Moves a job's read position through its list of separate byte pieces, stepping to the next piece
 * as soon as one is used up.
 */
#include "ddi_incbufptr.h"

LONG IncBufPtr(DeviceContext* dc, unsigned long count) {
  JOBBLOCK* jb = JobOf(dc);
  if (jb->readPiece >= jb->pieceCount) return kIncBufPastPiece;
  const uint8_t* start = jb->pieces[jb->readPiece];
  uint64_t d = uint64_t(jb->readCursor - start) + count;
  uint32_t size = jb->pieceSizes[jb->readPiece];
  // With size 100 and the cursor at 60, count 40 opens the next piece; 41 fails, cursor unmoved.
  if (d > size) return kIncBufPastPiece;
  jb->readCursor += count;
  if (d < size) return 0;
  ++jb->readPiece;
  if (jb->readPiece < jb->pieceCount) {
    jb->readCursor = jb->pieces[jb->readPiece];
    return 0;
  }
  return kIncBufEnd;
}

uint32_t BytesLeftInPiece(const JOBBLOCK* jb) {
  if (jb->readPiece >= jb->pieceCount) return 0;
  return jb->pieceSizes[jb->readPiece] - uint32_t(jb->readCursor - jb->pieces[jb->readPiece]);
}

void ResetReadCursor(JOBBLOCK* jb) {
  jb->readPiece = 0;
  jb->readCursor = jb->pieceCount ? jb->pieces[0] : nullptr;
}
