// Reading a packet's fixed header: presence-word arguments and the header
// consumed at the cursor.
#pragma once

#include <cstdint>

#include "ddi_blt.h"
#include "ddi_context.h"

// The fixed header at the start of the packet data, consumed; null after a
// report when the first piece is shorter.
const uint8_t* TakeFixedHeader(DeviceContext* dc, uint32_t length);

// A presence word followed by a point or rectangle: the value, or null.
POINTL* ReadPoint(const uint8_t* at, POINTL* holder);
RECTL* ReadRect(const uint8_t* at, RECTL* holder);
