// Reassembly of drawing packets from the spooler's pieces and their dispatch
// by block id. The hook DrvSplWritePrinter wraps this in the "WritePrinter"
// mutex.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "ddi_context.h"

// Takes one piece: TRUE (yes) or FALSE (no). Failures are reported on the
// job's port. The caller holds the mutex.
BOOL DdiTakePiece(DeviceContext* dc, const uint8_t* buffer, uint32_t count);

// Calls the handler of the packet now in the piece table: 1 yes, 0 no.
// Unknown ids write "UNKNOWN PACKET BLOCK ID\n" and answer yes.
int DdiDispatchPacket(DeviceContext* dc);

// Frees the driver's copies among the stored pieces and empties the table,
// dropping any fragmented sub-block in progress.
void DdiDiscardPieces(JOBBLOCK* jb);
