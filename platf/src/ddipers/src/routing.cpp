// Plane routing of shapes and images, and their scaling from the device
// resolution to each plane's.
#include "ddi_routing.h"

#include <cstring>

#include <csmemblk.h>
#include <page_data.h>
#include <pagescan.h>

#include "ddi_bandengine.h"
#include "ddi_driverwords.h"
#include "ddi_goobjects.h"
#include "ddi_page.h"
#include "ddi_prescan.h"
#include "object_mode.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
// Black with the blue byte raised by one, so IsBlack no longer holds for it. DDIOutput puts it in
// place of exact black on the colour plane.
constexpr uint32_t kNearBlack = 0x010000;
constexpr int kScanLinesBegin = 80;
constexpr int kScanLinesEnd = 81;
constexpr int kScanLines = 4;
constexpr int kDriverPolyline = 999;

int16_t Clamp16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
// The top byte of a colour is masked off, so flags stored there do not affect the comparison.
bool IsBlack(uint32_t c) { return (c & 0xFFFFFF) == 0; }
bool IsWhite(uint32_t c) { return (c & 0xFFFFFF) == kWhite; }
bool SeriesMark(int style) { return style == kScanLinesBegin || style == kScanLinesEnd; }

// An engine answer as the device layer reads it: negative is a failure.
uint16_t Answer(int16_t r) { return r < 0 ? 0 : uint16_t(r); }

// One axis of a plane against the device: plane = device x num / den.
struct Scale {
  uint32_t num = 1;
  uint32_t den = 1;
  int16_t Of(int32_t v) const { return SafeScaleRatio16(v, num, den); }
  // Plane lines that device line v covers: at least one.
  int32_t Lines(int32_t v) const {
    int32_t n = int32_t(SafeScaleRatio16(v + 1, num, den)) - SafeScaleRatio16(v, num, den);
    return n < 1 ? 1 : n;
  }
};

struct Scaling {
  bool active = false;
  Scale x, y;
};

// Equal resolutions leave active false, and callers then pass the original coordinates on without
// a copy.
Scaling ScalingFor(uint16_t planeX, uint16_t planeY, const uint16_t* gdiRes) {
  Scaling s;
  if (planeX == gdiRes[0] && planeY == gdiRes[1]) return s;
  s.active = true;
  s.x = Scale{planeX, gdiRes[0]};
  s.y = Scale{planeY, gdiRes[1]};
  return s;
}

// Scales edges, not sizes, so two rectangles that share an edge still share it on the plane.
QZRECT ScaleRect(const QZRECT& r, const Scaling& s) {
  return QZRECT{s.x.Of(r.left), s.y.Of(r.top), s.x.Of(r.right), s.y.Of(r.bottom)};
}

// Horizontal resolution in the low half, vertical in the high half; ScaleAndSendOutput takes
// planeRes apart the same way.
uint32_t ResPair(const uint16_t* res) { return uint32_t(res[0]) | uint32_t(res[1]) << 16; }

}  // namespace

// The product of two 16-bit values fits in 32 bits, so it is exact before the clamp.
int16_t SafeScaleSigned16(int16_t factor, int16_t value) { return Clamp16(int32_t(factor) * value); }

// Rounds down, also below zero: -1 x 200 / 600 gives -1, where plain division would give 0. This
// keeps the spacing even across the origin. A zero denominator gives 0.
int16_t SafeScaleRatio16(int32_t value, uint32_t numerator, uint32_t denominator) {
  if (!denominator) return 0;
  int64_t v = int64_t(value) * numerator;
  int64_t q = v / denominator;
  if (v % int64_t(denominator) < 0) --q;
  return int16_t(q < -32768 ? -32768 : q > 32767 ? 32767 : q);
}

// Sends one shape to one plane. Brush and pen are made for the plane first, then points and clip
// are scaled if the resolutions differ. A result of 0 is a failure.
uint16_t ScaleAndSendOutput(DeviceContext* dc, int style, int count, const QZPOINT* points, GOPPEN* pen,
                            GOPBRUSH* brush, DRAWMODE* mode, const QZRECT* clip, const _tagQZPENSTYLE* penStyle,
                            const int16_t* polygonCounts, int planeIndex, void* rbHandle, int planeKind,
                            uint32_t planeRes, PUBLICPAGEDATA* page, int whiteBrush, int whitePen) {
  if (!page || !page->gdiRes[0] || !page->gdiRes[1]) return 0;
  DRAWMODE local{};
  DRAWMODE* m = nullptr;
  if (mode) {
    // Works on a copy, because the palette branch overwrites colours that the caller may still
    // need for the other plane.
    local = *mode;
    m = &local;
  }
  int renderMode;
  // On a plane of kind 3 the colour fields of the mode carry palette indices, looked up from the
  // logical colours.
  if (planeKind == 3) {
    renderMode = kModePalette;
    if (m) {
      m->TextColor = uint32_t(GetUsedPaletteIndex(dc, m->LTextColor));
      m->bkColor = uint32_t(GetUsedPaletteIndex(dc, m->LbkColor));
    }
  } else {
    renderMode = page->colourAdjust ? page->objectMode : kModeNormal;
  }
  void* rbBrush = nullptr;
  void* rbPen = nullptr;
  if (brush && !(rbBrush = CreateRBBrush(rbHandle, dc, planeIndex, whiteBrush ? kModeWhite : renderMode, brush)))
    return 0;
  if (pen && !(rbPen = CreateRBPen(rbHandle, dc, planeIndex, whitePen ? kModeWhite : renderMode, pen))) return 0;

  Scaling s = ScalingFor(uint16_t(planeRes), uint16_t(planeRes >> 16), page->gdiRes);
  QZRECT scaledClip{};
  const QZRECT* useClip = clip;
  QZPOINT* scaled = nullptr;
  const QZPOINT* use = points;
  if (s.active) {
    if (clip) {
      scaledClip = ScaleRect(*clip, s);
      useClip = &scaledClip;
    }
    if (points && count > 0) {
      LONG got = 0;
      scaled = static_cast<QZPOINT*>(DdiGeneralAlloc(dc, ULONG(count) * sizeof(QZPOINT), &got));
      if (!scaled) return 0;
      for (int i = 0; i < count; ++i) {
        if (style == kScanLines && i == 0) {
          // The first point of a scan line holds only the row, so its x is passed through
          // unscaled.
          scaled[i] = QZPOINT{points[i].x, s.y.Of(points[i].y)};
        } else if (style == kScanLines) {
          // Both members of a span are horizontal positions, so y is scaled with the x ratio too.
          scaled[i] = QZPOINT{s.x.Of(points[i].x), s.x.Of(points[i].y)};
        } else {
          scaled[i] = QZPOINT{s.x.Of(points[i].x), s.y.Of(points[i].y)};
        }
      }
      use = scaled;
    }
  }
  uint16_t result = Answer(EngRBOutput(dc, rbHandle, int16_t(style), int16_t(count), use, rbPen, rbBrush, m,
                                       useClip, penStyle, polygonCounts));
  // A scan line covers as many plane lines as its device line does.
  if (style == kScanLines && scaled && result == 1) {
    // Taken from the unscaled row, since scaled[0].y already holds the plane's row and is moved on
    // in the loop.
    int32_t lines = s.y.Lines(points[0].y);
    // Repeats the same spans one row lower until the device line is covered, stopping at the first
    // failure or at the last 16-bit row.
    for (int32_t k = 1; k < lines && scaled[0].y < 32767 && result == 1; ++k) {
      ++scaled[0].y;
      result = Answer(EngRBOutput(dc, rbHandle, int16_t(style), int16_t(count), scaled, rbPen, rbBrush, m,
                                  useClip, penStyle, polygonCounts));
    }
  }
  if (DdiGeneralFree(dc, scaled) != 0) return 0;
  return result;
}

// Picks the planes for a shape. With a single plane there is no choice; with two, white shapes and
// series marks go to both and the rest is decided by what the scan found in the area.
uint16_t DDIOutput(DDIPage* page, DeviceContext* dc, int style, int count, const QZPOINT* points, GOPPEN* pen,
                   GOPBRUSH* brush, DRAWMODE* mode, const QZRECT* clip, const _tagQZPENSTYLE* penStyle,
                   const int16_t* polygonCounts) {
  DRIVERDATA* dd = DriverDataOf(dc);
  if (!page || !dd || (!page->HasBlack() && !page->HasColour())) return kNoPlane;
  bool toBlack = false, toColour = false, knockOut = false;
  if (!page->HasBlack()) {
    toColour = true;
  } else if (!page->HasColour()) {
    toBlack = true;
  } else if (SeriesMark(style)) {
    // Begin and end marks carry no colour to route by, and the scan lines between them may go to
    // either plane, so both planes get them.
    toBlack = toColour = true;
  } else {
    bool whiteBrush = brush && mode && brush->logical.style == kBrushSolid && IsWhite(brush->logical.color);
    bool whitePen = pen && mode && pen->logical.style != kPenNull && IsWhite(pen->logical.color);
    bool both = false;
    if (whiteBrush || whitePen) {
      // White has to cover what lies beneath it on both planes, so a white fill or line is not
      // routed by area. For scan lines a white pen counts only when there is no brush.
      both = style == kOsRectangle || style == kOsWindingPolygon || style == kOsAltPolygon ||
             (style == kScanLines && (whiteBrush || (!brush && whitePen))) ||
             ((style == kOsPolyline || style == kDriverPolyline) && whitePen);
    }
    if (both) {
      toBlack = toColour = true;
    } else {
      PSObject area{};
      // An area answer already held in the driver data is used as it is; otherwise PSOutput is
      // called with area set, which makes it a query.
      if (dd->scanResult)
        area = *static_cast<const PSObject*>(dd->scanResult);
      else
        PSOutput(page, dc, style, count, points, pen, brush, mode, clip, penStyle, polygonCounts, &area);
      // Colour or grey anywhere in the area sends the shape to the colour plane, and only an area
      // without either goes to black.
      if (area.flags[kPsColour] || area.flags[kPsGrey]) {
        toColour = true;
        knockOut = area.flags[kPsKnockOut] && page->data.separateBlack == 1;
      } else {
        toBlack = true;
      }
    }
  }
  uint16_t result = kNoPlane;
  if (toColour) {
    DRAWMODE local{};
    DRAWMODE* m = nullptr;
    if (mode) {
      local = *mode;
      m = &local;
      // LTextColor and TextColor change together, so the logical colour and the one drawn with
      // agree on this plane.
      if (IsBlack(m->LTextColor)) m->LTextColor = m->TextColor = kNearBlack;
      if (IsBlack(m->LbkColor)) m->LbkColor = m->bkColor = kNearBlack;
    }
    result = ScaleAndSendOutput(dc, style, count, points, pen, brush, m, clip, penStyle, polygonCounts,
                                page->colourIndex, page->colourRB, dd->colourPlaneKind, ResPair(page->data.colourRes),
                                &page->data, 0, 0);
    // The black plane follows only after the colour plane answered 1, and only if the shape
    // belongs there or has to be knocked out.
    if (result != 1 || !(toBlack || knockOut)) return result;
  }
  DRAWMODE local{};
  DRAWMODE* m = nullptr;
  if (mode) {
    local = *mode;
    m = &local;
    // For a knock-out the black plane receives the same shape in white. Rop2 becomes 13 unless it
    // is 11, which is left alone.
    if (knockOut) {
      m->TextColor = m->bkColor = kWhite;
      if (m->Rop2 != 11) m->Rop2 = 13;
    }
  }
  return ScaleAndSendOutput(dc, style, count, points, pen, brush, m, clip, penStyle, polygonCounts, page->blackIndex,
                            page->blackRB, dd->blackPlaneKind, ResPair(page->data.blackRes), &page->data,
                            knockOut && brush, knockOut && pen);
}

namespace {

// The kinds of pass over an image. kKnockOut draws on the black plane like kBlack, but a white
// rectangle instead of the image.
enum class Target { kBlack, kKnockOut, kColour };

// A clrUsed of 0, or one too large, means the full table: 4 bits give 16 entries with clrUsed 0
// and 10 with clrUsed 10. Above 8 bits there is no table.
uint32_t TableEntries(const DdiBitmapInfo* info) {
  if (info->bitCount > 8) return 0;
  uint32_t full = 1u << info->bitCount;
  return info->clrUsed && info->clrUsed < full ? info->clrUsed : full;
}

// Swaps the red and blue bytes: the table entry 0x112233 becomes the colour 0x332211.
uint32_t EntryColour(uint32_t quad) { return (quad >> 16 & 0xFF) | (quad & 0xFF00) | (quad & 0xFF) << 16; }

// The header with its colour table made for the plane; the caller's own
// header for sources of more than 8 bits. Null when the copy failed.
const DdiBitmapInfo* HeaderFor(DeviceContext* dc, const DdiBitmapInfo* info, bool palettePlane,
                               DdiBitmapInfo** copy) {
  *copy = nullptr;
  // copy stays null here, so the caller does not free its own header at the end of the pass.
  if (info->bitCount > 8) return info;
  uint32_t entries = TableEntries(info);
  uint32_t headerBytes = uint32_t(offsetof(DdiBitmapInfo, colors));
  // Room for 256 entries whatever the bit count, though only the used ones are copied in.
  auto* block = static_cast<DdiBitmapInfo*>(DdiGeneralAlloc(dc, headerBytes + 4 * 256, nullptr));
  if (!block) return nullptr;
  std::memcpy(block, info, headerBytes + 4 * entries);
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t& quad = block->colors[i];
    if (palettePlane) {
      auto index = uint8_t(GetUsedPaletteIndex(dc, EntryColour(info->colors[i])));
      // The index replaces the red byte of the entry. The lookup reads the caller's table, not the
      // block being changed.
      quad = (quad & 0xFF00FFFFu) | uint32_t(index) << 16;
    } else if ((quad & 0xFFFFFF) == 0) {
      // Exact black becomes blue 1, the same colour as kNearBlack once the bytes are swapped.
      quad = (quad & 0xFF000000u) | 1;
    }
  }
  *copy = block;
  return block;
}

}  // namespace

// Chooses planes by an area query and then makes one pass per target, with its own header, brush
// and scaling. The first failing pass ends the call with 0.
uint16_t DDIStretchDIBits(DDIPage* page, DeviceContext* dc, int fGet, int16_t dx, int16_t dy, int16_t dw,
                          int16_t dh, int16_t sx, int16_t sy, int16_t sw, int16_t sh, const void* bits,
                          const DdiBitmapInfo* info, const void* translate, uint32_t rop, GOPBRUSH* brush,
                          DRAWMODE* mode, const QZRECT* clip, int extra) {
  DRIVERDATA* dd = DriverDataOf(dc);
  if (!page || !dd || !info || (!page->HasBlack() && !page->HasColour())) return kNoPlane;
  bool solid = brush && brush->logical.style == kBrushSolid;
  // With extra set and a separate black plane, a black brush can keep the image on the black plane
  // even where the area holds colour.
  bool blackBrush = extra && solid && IsBlack(brush->logical.color);
  bool toBlack = false, toColour = false, knockOut = false;
  if (!page->HasBlack()) {
    toColour = true;
  } else if (!page->HasColour()) {
    toBlack = true;
  } else {
    PSObject area{};
    PSStretchDIBits(page, dc, fGet, dx, dy, dw, dh, sx, sy, sw, sh, bits, info, const_cast<void*>(translate), rop,
                    brush, mode, clip, extra, &area);
    bool separate = page->data.separateBlack == 1;
    if (!area.flags[kPsColour] && !area.flags[kPsGrey]) {
      toBlack = true;
      // A one-bit image painted through a white solid brush goes to the colour plane as well if
      // the area holds mono marks, much as DDIOutput sends white shapes to both planes.
      toColour = info->bitCount == 1 && (rop == 0x00E20746 || rop == 0x00B8074A) && solid &&
                 IsWhite(brush->logical.color) && area.flags[kPsMono];
    } else if (!blackBrush || !separate) {
      toColour = true;
      knockOut = area.flags[kPsKnockOut] && separate;
    } else if (area.flags[kPsNonCopyRop]) {
      toColour = true;
    } else {
      toBlack = true;
    }
  }
  uint16_t result = kNoPlane;
  // Black plane work comes before colour here. kBlack and kKnockOut do not occur together, since a
  // knock-out is set only where the image goes to colour alone.
  for (Target t : {Target::kBlack, Target::kKnockOut, Target::kColour}) {
    if ((t == Target::kBlack && !toBlack) || (t == Target::kKnockOut && !knockOut) ||
        (t == Target::kColour && !toColour))
      continue;
    bool colourPlane = t == Target::kColour;
    const PAGESTUFFtag& stuff = colourPlane ? page->colourStuff : page->blackStuff;
    int index = colourPlane ? page->colourIndex : page->blackIndex;
    void* handle = colourPlane ? page->colourRB : page->blackRB;
    DRAWMODE local{};
    DRAWMODE* m = nullptr;
    if (mode) {
      local = *mode;
      m = &local;
    }
    ObjectModeScope keepMode(&page->data);
    GOPBRUSH white{};
    GOPBRUSH* use = brush;
    const DdiBitmapInfo* header = info;
    DdiBitmapInfo* copy = nullptr;
    int renderMode;
    if (t == Target::kKnockOut) {
      renderMode = kModeWhite;
      if (m) {
        m->TextColor = m->bkColor = kWhite;
        m->Rop2 = 13;
      }
      // A knock-out needs a brush to paint with, so without one a white solid brush is realised
      // for this pass. internalRealise is set just for the duration of the call.
      if (!use) {
        LOGBRUSH16 logical{kBrushSolid, kWhite, 0, 0, nullptr};
        dd->internalRealise = 1;
        uint32_t made = RealizeObject(dc, kObjBrush, &logical, &white, 0);
        dd->internalRealise = 0;
        if (!made) return 0;
        use = &white;
      }
    } else if (colourPlane && dd->colourPlaneKind == 3) {
      renderMode = kModePalette;
      if (!(header = HeaderFor(dc, info, true, &copy))) return 0;
    } else {
      renderMode = page->data.colourAdjust ? page->data.objectMode : 0;
      if (!page->data.colourAdjust) page->data.objectMode = 0;
      if (!(header = HeaderFor(dc, info, false, &copy))) return 0;
    }
    void* rbBrush = use ? CreateRBBrush(handle, dc, index, renderMode, use) : nullptr;
    Scaling s = ScalingFor(stuff.xResolution, stuff.yResolution, page->data.gdiRes);
    int16_t x = dx, y = dy, w = dw, h = dh;
    QZRECT scaledClip{};
    const QZRECT* useClip = clip;
    if (s.active) {
      x = s.x.Of(dx);
      y = s.y.Of(dy);
      // Width and height are scaled as lengths, apart from the position, unlike the clip, whose
      // edges are scaled.
      w = s.x.Of(dw);
      h = s.y.Of(dh);
      if (clip) {
        scaledClip = ScaleRect(*clip, s);
        useClip = &scaledClip;
      }
    }
    // A brush that could not be made sets the result instead of returning, so the temporary brush
    // and the header copy below are still given back.
    if (use && !rbBrush) {
      result = 0;
    } else if (t == Target::kKnockOut) {
      // The far corner is summed in 32 bits and clamped, so x 32000 with width 2000 ends at 32767.
      QZPOINT corners[2] = {{x, y}, {Clamp16(int32_t(x) + w), Clamp16(int32_t(y) + h)}};
      result = Answer(EngRBOutput(dc, handle, kOsRectangle, 2, corners, nullptr, rbBrush, m, useClip, nullptr,
                                  nullptr));
    } else {
      uint32_t freeBytes = dc->pool1 ? dc->pool1->GetAmountFree() : 0;
      result = Answer(EngRBStretchDIBits(dc, handle, int16_t(fGet), x, y, w, h, sx, sy, sw, sh, bits, header,
                                         translate, rop, rbBrush, m, useClip, freeBytes, DdiResSynStarted(dc),
                                         DdiResSynHandle(dc)));
    }
    if (use == &white) {
      dd->internalRealise = 1;
      // The negative object type gives back the white brush made above, before the variable goes
      // out of scope at the end of the pass.
      RealizeObject(dc, -kObjBrush, &white, &white, 0);
      dd->internalRealise = 0;
    }
    if (DdiGeneralFree(dc, copy) != 0) result = 0;
    if (result == 0) return 0;
  }
  // The answer of the last pass that drew; earlier passes are known only not to have failed.
  return result;
}
