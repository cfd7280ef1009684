// Normalising a surface for the device layer: 24-bit pixels, red and blue
// in device order, bottom-up lines.
#pragma once

#include "ddi_objects.h"

class CSMemCollection;

// Returns a converted copy from the pool (16-bit surfaces) or null; the
// caller uses and frees the copy when there is one.
OURSURFOBJ* FixSurf(OURSURFOBJ* surface, CSMemCollection* pool);
void FixSurfColors(OURSURFOBJ* surface);
void FixTopdownSurf(OURSURFOBJ* surface);
void FreeFixSurfCopy(OURSURFOBJ* copy, CSMemCollection* pool);

unsigned short BMFtoBPP(unsigned long format);
unsigned short BMFtoCompression(unsigned long format);
