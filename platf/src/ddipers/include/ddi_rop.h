// The ternary raster-operation table and the ROP4 halves.
#pragma once

#include <cstdint>

extern const uint32_t dwRop3Table[256];

uint32_t dwROP4toROP3_FG(uint32_t rop4);
uint32_t dwROP4toROP3_BG(uint32_t rop4);
