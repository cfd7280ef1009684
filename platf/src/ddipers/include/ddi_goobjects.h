// Realised pens and brushes of the device layer, their band-engine
// realisations per plane and rendering mode, and the cache that keeps
// deleted objects for reuse within a page.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "ddi_brush.h"

class List;
struct DeviceContext;
struct _tagQZBITMAP;

// Plane indices and rendering modes of the realisation table.
inline constexpr int kPlaneIndices = 4;
inline constexpr int kRenderModes = 4;
inline constexpr int kPaletteIndex = 2;
inline constexpr int kModeNormal = 1;
inline constexpr int kModePalette = 2;
inline constexpr int kModeWhite = 3;

// Logical pen and brush styles the device layer tells apart.
inline constexpr uint32_t kPenInsideFrame = 6;
inline constexpr uint32_t kPenNull = 5;
inline constexpr uint16_t kBrushSolid = 0;
inline constexpr uint16_t kBrushHollow = 1;
inline constexpr uint16_t kBrushHatched = 2;
inline constexpr uint16_t kBrushPattern = 3;

// Colour classes of a realised object, as the prescan reads them.
struct GOCLASSES {
  int32_t isMono;
  int32_t isGrey;
  int32_t isColour;
};

struct GOPPEN {
  LOGPEN16 logical;
  int16_t pageNumber;
  GOCLASSES classes;
  void* realised[kPlaneIndices][kRenderModes];
};

// For a pattern brush, logical.patternHeader is the brush's own copy of the
// header (bits following it), from the general pool.
struct GOPBRUSH {
  LOGBRUSH16 logical;
  uint32_t extra;
  int16_t pageNumber;
  GOCLASSES classes;
  void* realised[kPlaneIndices][kRenderModes];
};

// What a size query answers for either object: the larger record.
inline constexpr uint32_t kRealizedObjectSize =
    uint32_t(sizeof(GOPPEN) > sizeof(GOPBRUSH) ? sizeof(GOPPEN) : sizeof(GOPBRUSH));
// The answer after realising a brush.
inline constexpr uint32_t kBrushRealized = 32771;

// Style 1 pen, 2 brush (null out: the size), -1 and -2 delete; 0 on failure.
uint32_t RealizeObject(DeviceContext* dc, int style, const void* logical, void* out, int flags);

// The engine's realisation of an object for a plane index and mode, made on
// first use; null on failure (the sticky error is set).
void* CreateRBPen(void* rbHandle, DeviceContext* dc, int planeIndex, int mode, GOPPEN* pen);
void* CreateRBBrush(void* rbHandle, DeviceContext* dc, int planeIndex, int mode, GOPBRUSH* brush);

// Drop realisations made on an earlier page.
void BrushCheckPage(GOPBRUSH* brush, DeviceContext* dc);
void PenCheckPage(GOPPEN* pen, DeviceContext* dc);

// Pattern conversions onto a destination of the same size (zero-filled by
// the caller): 8 bits onto 1 bit (128 and above set), 3 planes of 1 bit
// onto 3 planes of 8 bits.
void Scale8To1DDB(const _tagQZBITMAP* source, _tagQZBITMAP* destination);
void Scale3To24DDB(const _tagQZBITMAP* source, _tagQZBITMAP* destination);

// A copy of a realised brush that outlives the original: its own pattern and
// none of the original's band-engine realisations (those made for the copy
// are its own). False when memory fails; the copy is then empty.
bool CopyRealisedBrush(DeviceContext* dc, const GOPBRUSH* from, GOPBRUSH* to);
// Gives back what a copy owns and clears it.
void FreeRealisedBrushCopy(DeviceContext* dc, GOPBRUSH* copy);
// The same logical brush and pattern: the two draw alike.
bool SameRealisedBrush(const GOPBRUSH* a, const GOPBRUSH* b);

// Sets the class of a 24-bit colour: chromatic, grey (not 0 or 255) or mono.
void ClassifyColour(uint32_t colour, GOCLASSES* classes);

// Deleted pens and brushes of the page, with their realisations.
class GOCACHE {
 public:
  GOCACHE(DeviceContext* dc, int maxBrushes, int maxPens);
  ~GOCACHE();
  GOCACHE(const GOCACHE&) = delete;
  GOCACHE& operator=(const GOCACHE&) = delete;

  // 1 when the cache took a copy of the object; patterns are never taken.
  int CacheBrush(const GOPBRUSH* brush);
  int CachePen(const GOPPEN* pen);
  // 1 with the first cached object equal to the logical one, taken out.
  int UnCacheBrush(GOPBRUSH* out, const LOGBRUSH16* logical);
  int UnCachePen(GOPPEN* out, const LOGPEN16* logical);

  int BrushCount() const;
  int PenCount() const;

 private:
  DeviceContext* dc_;
  List* brushes_;
  List* pens_;
  int maxBrushes_;
  int maxPens_;
};
