// BVCP.CFG: four bytes that tell the communication-port software the
// printer's parallel port and model.
#pragma once

#include <cstdint>

#include "utility.h"

inline constexpr char16_t kBvcpFileName[] = u"BVCP.CFG";
// The project message for a missing input symbol.
inline constexpr uint32_t kPrjMsgBvcpSymbolMissing = 24;

// The port word: the last character of the port name as a digit, minus 1;
// a name that does not end in a digit (or is empty) counts as -1, giving
// 0xFFFE.
uint16_t BvcpPortNumber(WView port);

// Writes BVCPPATH + "BVCP.CFG" from BVCP_PNUM and PORTNC, replacing any
// file: the port word, then the low 16 bits of the model number, both
// little-endian.
int InstAction_CreateBvcpCfg();
