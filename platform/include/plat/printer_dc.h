// What a printer device context holds for the part of the system that
// plays the kernel-mode driver: the DEVMODE its document events gave it.
#pragma once

#include <cstdint>
#include <vector>

#include <nt/base.h>

namespace plat::gdi {

// The DC's DEVMODE (public and private part); false for a handle that is
// not a live printer DC.
PLATAPI bool PrinterDevMode(HDC dc, std::vector<uint8_t>* out);

}  // namespace plat::gdi
