// The renderer's page configuration: the plane layout of the page, the
// configuration handed to the halftoning engine, and the graphics-mode
// record handed to the encapsulator.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "qzraster.h"
#include "vpcore_api.h"

class PrintMode;
struct PUBLICPAGEDATA;
struct _tagQZBITMAP;

inline constexpr int kRenderPlanes = 6;

struct PlaneLayout {
  PlaneDescriptor planes[kRenderPlanes];
  int16_t blackPlane;        // -1: none
  int16_t firstColourPlane;  // -1: none
};

// The record SetGraphicsMode sends: a plane count and six plane entries.
#pragma pack(push, 2)
struct GraphicsModeRecord {
  uint16_t planeCount;
  struct Entry {
    uint16_t xRes;
    uint16_t yRes;
    uint32_t depthCode;
  } entries[kRenderPlanes];
};
#pragma pack(pop)
static_assert(sizeof(GraphicsModeRecord) == 50);

// The page's print mode, from its copy in the page record.
VPCORE_API PrintMode PageMode(const PUBLICPAGEDATA& page);

// Lays out the planes by the pens in use and fills the engine's
// configuration (pointing at layout->planes). `colourBand` may be null.
VPCORE_API void ConfigurePage(const PUBLICPAGEDATA& page, const _tagQZBITMAP* colourBand, ULONG printerCode,
                              PlaneLayout* layout, HalftoneConfig* config);

// With a band: the print mode's planes. Without: plane count 0 and one-bit
// entries for the resolution pairs given (entry 0 for the first, 1 to 3 for
// the second), when they are not 0.
VPCORE_API void BuildGraphicsModeRecord(const PrintMode& mode, bool anyBand, USHORT firstXRes, USHORT firstYRes,
                                        USHORT secondXRes, USHORT secondYRes, GraphicsModeRecord* out);
