// The read cursor over a packet's pieces.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "ddi_context.h"

inline constexpr LONG kIncBufEnd = 2;
inline constexpr LONG kIncBufPastPiece = -3;

// Moves the cursor forward: 0 within the data, 2 at the end of the packet
// data, -3 when the move would pass the end of the read piece (the cursor
// then stays where it was).
LONG IncBufPtr(DeviceContext* dc, unsigned long count);

// Bytes left in the read piece at the cursor; 0 after the packet data.
uint32_t BytesLeftInPiece(const JOBBLOCK* jb);

// Puts the cursor at the start of piece 0.
void ResetReadCursor(JOBBLOCK* jb);
