// The prescan of shapes and images: each becomes a scan object of its
// bounding rectangle and mark kinds, registered with the page's scan record;
// in the recording pass the same rectangle asks the scan what lies there.
#include <algorithm>
#include <cstring>

#include <page_data.h>

#include "ddi_context.h"
#include "ddi_goobjects.h"
#include "ddi_prescan.h"

namespace {

// Above or equal to any 16-bit coordinate, so the first point taken with min replaces it.
constexpr int16_t kRectStart = 32767;
constexpr int kStyleScanLines = 4;

struct Rect {
  int32_t left = kRectStart, top = kRectStart, right = 0, bottom = 0;

  // A shape outside the clip ends with left beyond right or top beyond bottom; the rectangle is
  // passed on that way, not normalised.
  void Clip(const QZRECT* clip) {
    if (!clip) return;
    left = std::max<int32_t>(left, clip->left);
    top = std::max<int32_t>(top, clip->top);
    right = std::min<int32_t>(right, clip->right);
    bottom = std::min<int32_t>(bottom, clip->bottom);
  }
  // Edges are summed in 32 bits and clamped here: 32000 plus a width of 2000 gives 34000, stored
  // as 32767 instead of wrapping to a negative value.
  void Into(PSObject* o) const {
    auto c = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); };
    o->left = c(left);
    o->top = c(top);
    o->right = c(right);
    o->bottom = c(bottom);
  }
};

bool Collecting(const DRIVERDATA* dd) { return dd && dd->paletteCollection; }

// The index found is dropped. Callers test Collecting first, so this runs only while the page's
// palette is being gathered.
void Enter(DeviceContext* dc, uint32_t colour) { GetPaletteIndex(dc, colour); }

void Classify(uint32_t colour, PSObject* o) {
  AnalyzeColor(colour, &o->flags[kPsMono], &o->flags[kPsGrey], &o->flags[kPsColour]);
}

// Sets marks and never clears one, so the classes of pen and brush add up in the same object.
void AddClasses(const GOCLASSES& c, PSObject* o) {
  if (c.isMono) o->flags[kPsMono] = 1;
  if (c.isGrey) o->flags[kPsGrey] = 1;
  if (c.isColour) o->flags[kPsColour] = 1;
}

void AllClasses(PSObject* o) { o->flags[kPsMono] = o->flags[kPsGrey] = o->flags[kPsColour] = 1; }

// A pattern whose bitmap has one plane of one bit: drawn in the draw mode's
// text and background colours.
bool TwoColourPattern(const GOPBRUSH* brush) {
  if (!brush || brush->logical.style != kBrushPattern || !brush->logical.patternHeader) return false;
  const auto* header = static_cast<const uint8_t*>(brush->logical.patternHeader);
  return header[6] == 1 && header[7] == 1;
}

// Needs a brush, since the fallback reads its classes. Without a draw mode even a two-colour
// pattern is judged by those classes.
void ClassifyPattern(const GOPBRUSH* brush, const DRAWMODE* mode, PSObject* o) {
  if (TwoColourPattern(brush) && mode) {
    Classify(mode->LTextColor, o);
    Classify(mode->LbkColor, o);
  } else {
    AddClasses(brush->classes, o);
  }
}

// The page gives up its palette: too many colours or colours the palette
// cannot hold.
void GiveUpPalette(DRIVERDATA* dd) {
  // Clearing paletteCollection makes Collecting false, so later shapes and images no longer enter
  // colours.
  if (!dd) return;
  dd->paletteCollection = 0;
  dd->paletteTaken = kPaletteFull;
  dd->forcedColour = 1;
}

// The area object is both question and answer: the rectangle goes in, and the callers in the
// recording pass read its flags afterwards.
LONG AreaQuery(DeviceContext* dc, const Rect& rect, PSObject* area) {
  rect.Into(area);
  return PSIGetAreaInfo(dc->pageData->scanInfo, area, dc, dc->pageData);
}

// Table entries hold blue first, while colours here keep red in the low byte: the bytes 10 20 30
// (hex) become 0x102030.
uint32_t TableColour(const uint8_t* entry) {
  return uint32_t(entry[2]) | uint32_t(entry[1]) << 8 | uint32_t(entry[0]) << 16;
}

void ClassifyTable(DeviceContext* dc, DRIVERDATA* dd, const uint8_t* table, uint32_t entries, PSObject* o) {
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t c = TableColour(table + 4 * i);
    Classify(c, o);
    if (Collecting(dd)) Enter(dc, c);
  }
}

// The 8-bit table of the last image is remembered with its classes, so a
// run of bands of one image is classed once. Remembered classes are never
// all clear, so a cleared record matches no table.
void ClassifyTable8(DeviceContext* dc, DRIVERDATA* dd, const uint8_t* table, uint32_t entries, PSObject* o) {
  bool remembered = dd->dibClasses[0] || dd->dibClasses[1] || dd->dibClasses[2];
  // A match also skips ClassifyTable and with it the entering of colours. The caller limits
  // entries to 256, so at most 1024 bytes are compared.
  if (remembered && std::memcmp(dd->dibColourTable, table, 4 * entries) == 0) {
    o->flags[kPsMono] |= dd->dibClasses[0];
    o->flags[kPsGrey] |= dd->dibClasses[1];
    o->flags[kPsColour] |= dd->dibClasses[2];
    return;
  }
  // Classed into an object of its own, because o may already carry marks that do not come from
  // this table and must not be remembered with it.
  PSObject own{};
  ClassifyTable(dc, dd, table, entries, &own);
  // Cleared first so that nothing of a longer, older table remains behind a shorter new one and
  // takes part in a later comparison.
  std::memset(dd->dibColourTable, 0, sizeof dd->dibColourTable);
  std::memcpy(dd->dibColourTable, table, 4 * entries);
  dd->dibClasses[0] = own.flags[kPsMono];
  dd->dibClasses[1] = own.flags[kPsGrey];
  dd->dibClasses[2] = own.flags[kPsColour];
  o->flags[kPsMono] |= own.flags[kPsMono];
  o->flags[kPsGrey] |= own.flags[kPsGrey];
  o->flags[kPsColour] |= own.flags[kPsColour];
}

// Any other value makes PSOutput mark the object kPsNonCopyRop.
bool CopyRop2(int rop2) { return rop2 == 1 || rop2 == 4 || rop2 == 11 || rop2 == 13 || rop2 == 16; }

// The raster operations that PSStretchDIBits accepts without marking the object or giving up the
// palette.
bool CopyRop3(uint32_t rop) {
  switch (rop) {
    case 0x00000042: case 0x000F0001: case 0x00330008: case 0x00AA0029:
    case 0x00CC0020: case 0x00F00021: case 0x00FF0062:
      return true;
    default:
      return false;
  }
}

}  // namespace

// With area set this only asks the scan about the rectangle and returns; without it the shape is
// classed and registered. The return value is 1 on all paths, even when there is nothing to do.
uint16_t PSOutput(DDIPage*, DeviceContext* dc, int style, int count, const QZPOINT* points, GOPPEN* pen,
                  GOPBRUSH* brush, const DRAWMODE* mode, const QZRECT* clip, const _tagQZPENSTYLE*,
                  const int16_t*, PSObject* area) {
  if (!points || count <= 0 || !dc || !dc->pageData) return 1;
  PUBLICPAGEDATA* pd = dc->pageData;
  DRIVERDATA* dd = JobOf(dc) ? JobOf(dc)->driverData : nullptr;
  if (style == kStyleScanLines || style == kOsRectangle || style == kOsAltPolygon) pd->pageBlank = 0;

  Rect rect;
  // In a scan line call the first point carries the row in y, and each later point is a span with
  // its start in x and its end in y. Row 50 with spans (10,20) and (40,60) gives left 10, right
  // 60, top and bottom 50.
  if (style == kStyleScanLines) {
    rect.top = rect.bottom = points[0].y;
    for (int i = 1; i < count; ++i) {
      rect.left = std::min<int32_t>(rect.left, points[i].x);
      rect.right = std::max<int32_t>(rect.right, points[i].y);
    }
  } else {
    for (int i = 0; i < count; ++i) {
      rect.left = std::min<int32_t>(rect.left, points[i].x);
      rect.right = std::max<int32_t>(rect.right, points[i].x);
      rect.top = std::min<int32_t>(rect.top, points[i].y);
      rect.bottom = std::max<int32_t>(rect.bottom, points[i].y);
    }
  }
  rect.Clip(clip);
  // Leaves before any palette or class work, so a query does not change the palette or the scan
  // record through the code below.
  if (area) {
    AreaQuery(dc, rect, area);
    return 1;
  }

  PSObject o{};
  bool hatched = brush && brush->logical.style == kBrushHatched;
  if (Collecting(dd) && mode && (hatched || TwoColourPattern(brush))) {
    Enter(dc, mode->LTextColor);
    Enter(dc, mode->LbkColor);
  }
  if (mode && !CopyRop2(mode->Rop2)) {
    o.flags[kPsNonCopyRop] = 1;
    // Rop2 value 6 is marked as non-copy like the others but does not force the page to colour.
    if (mode->Rop2 != 6 && Collecting(dd)) dd->forcedColour = 1;
  }
  if (brush) {
    switch (brush->logical.style) {
      case kBrushHollow:
        break;
      case kBrushSolid:
        Classify(brush->logical.color, &o);
        break;
      // A hatched brush is judged by the mode's two colours, not its own; without a mode it adds
      // no class.
      case kBrushHatched:
        if (mode) {
          Classify(mode->LTextColor, &o);
          Classify(mode->LbkColor, &o);
        }
        break;
      case kBrushPattern:
        ClassifyPattern(brush, mode, &o);
        break;
      default:
        // An unknown brush style could hold any colour, so the object is marked with all three
        // classes.
        AllClasses(&o);
    }
  }
  if (pen) AddClasses(pen->classes, &o);
  o.flags[kPsGraphics] = 1;
  o.flags[kPsKnockOut] = 0;
  rect.Into(&o);
  PSIRegisterObject(pd->scanInfo, &o, dc, pd);
  return 1;
}

// Works like PSOutput, with area choosing between query and registration. It returns sh on every
// path, so the result says nothing about failure.
uint16_t PSStretchDIBits(DDIPage*, DeviceContext* dc, int, int16_t dx, int16_t dy, int16_t dw, int16_t dh,
                         int16_t, int16_t, int16_t, int16_t sh, const void*, const DdiBitmapInfo* info,
                         void*, uint32_t rop, GOPBRUSH* brush, const DRAWMODE* mode, const QZRECT* clip,
                         int extra, PSObject* area) {
  if (!dc || !dc->pageData) return uint16_t(sh);
  PUBLICPAGEDATA* pd = dc->pageData;
  DRIVERDATA* dd = JobOf(dc) ? JobOf(dc)->driverData : nullptr;
  pd->pageBlank = 0;

  Rect rect;
  rect.left = dx;
  rect.top = dy;
  rect.right = int32_t(dx) + dw;
  rect.bottom = int32_t(dy) + dh;
  rect.Clip(clip);
  if (area) {
    AreaQuery(dc, rect, area);
    return uint16_t(sh);
  }

  PSObject o{};
  bool oneBit = info && info->planes == 1 && info->bitCount == 1;
  // Plain copies need no mark, hence the empty branch. The next two codes count as copies only for
  // a one-bit source, and 0x00550009 is marked but keeps the palette.
  if (CopyRop3(rop)) {
  } else if (rop == 0x00B8074A || rop == 0x00E20746) {
    if (!oneBit) o.flags[kPsNonCopyRop] = 1;
  } else if (rop == 0x00550009) {
    o.flags[kPsNonCopyRop] = 1;
  } else {
    o.flags[kPsNonCopyRop] = 1;
    GiveUpPalette(dd);
  }

  if (info) {
    const auto* table = reinterpret_cast<const uint8_t*>(info->colors);
    switch (info->bitCount) {
      case 1:
        ClassifyTable(dc, dd, table, 2, &o);
        break;
      case 4:
        ClassifyTable(dc, dd, table, 16, &o);
        break;
      case 8: {
        // Never more entries than an 8-bit index can reach.
        uint32_t entries = info->clrUsed == 0 || info->clrUsed > 256 ? 256 : info->clrUsed;
        // The remembered table lives in the driver data, so without it an 8-bit image gets no
        // classes from its table.
        if (dd) ClassifyTable8(dc, dd, table, entries, &o);
        break;
      }
      default:
        // Sources without a colour table here would need their pixels read to find the colours, so
        // they are taken as holding every class.
        GiveUpPalette(dd);
        AllClasses(&o);
    }
  }

  if (brush) {
    switch (brush->logical.style) {
      case kBrushHollow:
        break;
      case kBrushPattern:
        ClassifyPattern(brush, mode, &o);
        break;
      case kBrushSolid:
      // Unlike in PSOutput, a hatched brush is judged by its own logical colour here.
      case kBrushHatched:
        Classify(brush->logical.color, &o);
        break;
      default:
        AllClasses(&o);
    }
  }
  o.flags[kPsGraphics] = 1;
  // Only an image drawn with extra set and a solid black brush asks for a knock-out. DDIOutput and
  // DDIStretchDIBits read this mark back from the area answer.
  o.flags[kPsKnockOut] =
      extra && brush && brush->logical.style == kBrushSolid && (brush->logical.color & 0xFFFFFF) == 0;
  rect.Into(&o);
  PSIRegisterObject(pd->scanInfo, &o, dc, pd);
  return uint16_t(sh);
}
