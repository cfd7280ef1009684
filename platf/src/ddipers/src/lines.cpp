#include <algorithm>

#include <csmemblk.h>
#include <page_data.h>
#include <pagescan.h>

#include "ddi_brush.h"
#include "ddi_clip16.h"
#include "ddi_driverwords.h"
#include "ddi_handlers.h"
#include "ddi_incbufptr.h"
#include "ddi_lines.h"
#include "ddi_packet_format.h"
#include "ddi_packet_read.h"
#include "ddi_results.h"
#include "ddi_polygon_pieces.h"
#include "ddi_subblocks.h"

namespace {

void FreeBlock(CSMemCollection* pool, void* block) {
  if (block && pool) pool->DeleteBlockPtr(static_cast<unsigned char*>(block));
}

void Colours(DRAWMODE* mode, const OURBRUSHOBJ* brush) {
  mode->bkColor = mode->LbkColor = brush ? brush->background : 0xFFFFFF;
  mode->TextColor = mode->LTextColor = brush ? brush->foreground : 0;
}

const QZRECT* ClipAt(OURCLIPOBJ* clip, uint32_t i, QZRECT* holder) {
  return clip ? GetClipRect(clip, i, holder) : nullptr;
}

// The line-attribute sub-block at the cursor, checked and consumed; null
// when there is none or its entries pass the piece end.
const LA_INFO* TakeLineAttrs(DeviceContext* dc) {
  JOBBLOCK* jb = JobOf(dc);
  if (SubBlockIdAtCursor(jb) != ddi::kIdLineAttrs) return nullptr;
  uint32_t left = BytesLeftInPiece(jb);
  if (left < ddi::kLaEntries + 4) return nullptr;
  const uint8_t* p = jb->readCursor;
  uint32_t n = ddi::Le32(p + ddi::kLaCount);
  uint64_t size = n <= 1 ? 20 : ddi::kLaEntries + 4ull * n;
  if (size > left) return nullptr;
  if (IncBufPtr(dc, uint32_t(size)) < 0) return nullptr;
  return p;
}

// The page scan's answer for the bounding rectangle of every clip
// rectangle; false when there are none or the page has no scan to ask.
bool PaintArea(DeviceContext* dc, OURCLIPOBJ* clip, PSObject* area) {
  QZRECT bounds{};
  bool any = false;
  for (uint32_t i = 0; i < clip->total; ++i) {
    QZRECT r;
    if (!GetClipRect(clip, i, &r)) break;
    if (!any) {
      bounds = r;
      any = true;
      continue;
    }
    bounds.left = std::min(bounds.left, r.left);
    bounds.top = std::min(bounds.top, r.top);
    bounds.right = std::max(bounds.right, r.right);
    bounds.bottom = std::max(bounds.bottom, r.bottom);
  }
  if (!any) return false;
  *area = PSObject{bounds.left, bounds.top, bounds.right, bounds.bottom, {}};
  return PSIGetAreaInfo(dc->pageData->scanInfo, area, dc, dc->pageData) == 0;
}

// One polygon through one clip rectangle. A polygon of more points than a
// device call carries goes in pieces: its fill in bands, its outline as
// polylines. False when it cannot be cut into pieces that small.
bool DrawPolygon(DeviceContext* dc, int os, int count, const QZPOINT* points, GOPPEN* pen, GOPBRUSH* brush,
                 DRAWMODE* mode, const QZRECT* clip, const _tagQZPENSTYLE* style) {
  ddi::Device16* device = JobOf(dc)->device;
  if (count <= kMaxDevicePoints) {
    device->Output(dc, os, count, points, pen, brush, mode, clip, style);
    return true;
  }
  bool ok = true;
  if (brush) {
    ok = FillPieces(points, count, clip, [&](const QZPOINT* p, int n, const QZRECT* r) {
      device->Output(dc, os, n, p, nullptr, brush, mode, r, style);
      return true;
    });
  }
  if (pen && ok) {
    ok = OutlinePieces(points, count, clip, [&](const QZPOINT* p, int n, const QZRECT* r) {
      device->Output(dc, kOsPolyline, n, p, pen, nullptr, mode, r, style);
      return true;
    });
  }
  return ok;
}

}  // namespace

void GetRop2AndBKModeFromMix(unsigned long mix, DRAWMODE* mode) {
  mode->Rop2 = int16_t(mix & 0xFF);
  mode->bkMode = (mix & 0xFF00) == 0x0B00 ? 1 : 2;
}

_tagQZPENSTYLE* GetPenStyleFromLineAttributes(const LA_INFO* attrs, CSMemCollection* pool) {
  if (!attrs || !pool) return nullptr;
  uint32_t entries = ddi::Le32(attrs + ddi::kLaCount);
  if (!entries) return nullptr;
  bool gap = ddi::Le32(attrs + ddi::kLaFlags) & ddi::kLaStartGap;
  uint64_t n = entries;
  if (n & 1) n *= 2;
  if (gap) n += 2;
  if (n > 0xFFFF) return nullptr;
  unsigned char* block = nullptr;
  if (pool->NewBlockPtrA(uint32_t(4 + 4 * n), 1, &block, __FILE__, __LINE__) != 0) return nullptr;
  auto* style = reinterpret_cast<_tagQZPENSTYLE*>(block);
  style->entries = uint16_t(n);
  uint32_t at = gap ? 1 : 0;
  uint16_t total = 0;
  int rounds = (entries & 1) ? 2 : 1;
  for (int round = 0; round < rounds; ++round) {
    for (uint32_t i = 0; i < entries; ++i) {
      uint32_t v = ddi::Le32(attrs + ddi::kLaEntries + 4 * i) * 5;
      style->lengths[at++] = v;
      total = uint16_t(total + uint16_t(v));
    }
  }
  style->totalLength = total;
  return style;
}

int UMStrokeAndFillPath(DeviceContext* dc, OURPATHOBJ* path, OURCLIPOBJ* clip, OURBRUSHOBJ* penBrush,
                        const LA_INFO* attrs, OURBRUSHOBJ* fillBrush, POINTL*, unsigned long mix,
                        unsigned long fillOptions) {
  CSMemCollection* pool = DrawPool(dc);
  // The polygon list grows with the path (16 bytes a line record), so it
  // comes from the general pool: in the drawing-object pool, whose million
  // bytes the band engine's recording shares, a path of 50,000 records left
  // no room for the brush and printed nothing.
  CSMemCollection* listPool = dc->pool3 ? dc->pool3 : pool;
  int polygons = 0;
  int* counts = nullptr;
  QZPOINT* points = nullptr;
  ProcessPathObj(path, &polygons, &counts, &points, listPool);
  _tagQZPENSTYLE* style = attrs ? GetPenStyleFromLineAttributes(attrs, pool) : nullptr;
  uint32_t clips = clip ? clip->total : 1;
  GOPPEN* pen = nullptr;
  GOPBRUSH* brush = nullptr;
  GetPen16(dc, penBrush, &pen);
  GetBrush16(dc, fillBrush, &brush);
  DRAWMODE mode{};
  GetRop2AndBKModeFromMix(mix, &mode);
  Colours(&mode, fillBrush);
  int os = (fillOptions & 2) ? kOsWindingPolygon : kOsAltPolygon;
  const QZPOINT* at = points;
  bool drawn = true;
  for (int p = 0; p < polygons && JobOf(dc)->device && points; ++p) {
    for (uint32_t i = 0; i < clips; ++i) {
      QZRECT holder;
      const QZRECT* rect = ClipAt(clip, i, &holder);
      if (pen && style) {
        if (brush) {
          mode.bkMode = 2;
          drawn = DrawPolygon(dc, os, counts[p], at, nullptr, brush, &mode, rect, style) && drawn;
        }
        mode.bkMode = 1;
        drawn = DrawPolygon(dc, os, counts[p], at, pen, nullptr, &mode, rect, style) && drawn;
      } else {
        drawn = DrawPolygon(dc, os, counts[p], at, pen, brush, &mode, rect, style) && drawn;
      }
    }
    at += counts[p];
  }
  FreeBlock(listPool, points);
  FreeBlock(listPool, counts);
  FreeBlock(pool, style);
  FreePen16(dc, penBrush, &pen);
  FreeBrush16(dc, fillBrush, &brush);
  // A path whose polygons found no memory, or one too dense to cut into
  // pieces a device call carries, is refused rather than left out unsaid.
  if (path && !points) drawn = false;
  return drawn ? 1 : 0;
}

int UMStrokePath(DeviceContext* dc, OURPATHOBJ* path, OURCLIPOBJ* clip, OURBRUSHOBJ* pen, POINTL* origin,
                 const LA_INFO* attrs, unsigned long mix) {
  return UMStrokeAndFillPath(dc, path, clip, pen, attrs, nullptr, origin, mix, 0);
}

int UMFillPath(DeviceContext* dc, OURPATHOBJ* path, OURCLIPOBJ* clip, OURBRUSHOBJ* fill, POINTL* origin,
               unsigned long mix, unsigned long options) {
  return UMStrokeAndFillPath(dc, path, clip, nullptr, nullptr, fill, origin, mix, options);
}

int UMPaint(DeviceContext* dc, OURCLIPOBJ* clip, OURBRUSHOBJ* brushObj, POINTL*, unsigned long mix) {
  if (!clip) return 1;
  GOPBRUSH* brush = nullptr;
  GetBrush16(dc, brushObj, &brush);
  DRAWMODE mode{};
  GetRop2AndBKModeFromMix(mix, &mode);
  Colours(&mode, brushObj);
  // Outside the prescan the page scan is asked once for the whole paint, and
  // routing takes that answer for every rectangle.
  DRIVERDATA* dd = DriverDataOf(dc);
  PSObject area{};
  if (dd && !dd->prescan && dc->pageData && PaintArea(dc, clip, &area)) dd->scanResult = &area;
  for (uint32_t i = 0; i < clip->total && JobOf(dc)->device; ++i) {
    QZRECT r;
    if (!GetClipRect(clip, i, &r)) break;
    QZPOINT pts[2] = {{r.left, r.top}, {r.right, r.bottom}};
    JobOf(dc)->device->Output(dc, kOsRectangle, 2, pts, nullptr, brush, &mode, nullptr, nullptr);
  }
  FreeBrush16(dc, brushObj, &brush);
  if (dd) dd->scanResult = nullptr;
  return 1;
}

int UMLineTo(DeviceContext* dc, OURCLIPOBJ* clip, OURBRUSHOBJ* brush, long x1, long y1, long x2, long y2, RECTL*,
             unsigned long mix) {
  uint32_t clips = clip ? clip->total : 1;
  GOPPEN* pen = nullptr;
  GetPen16(dc, brush, &pen);
  DRAWMODE mode{};
  GetRop2AndBKModeFromMix(mix, &mode);
  Colours(&mode, nullptr);
  POINTL a{int32_t(x1), int32_t(y1)}, b{int32_t(x2), int32_t(y2)};
  QZPOINT pts[4];
  int n = 0;
  ClipLineSegment32To16(&a, &b, pts, &n);
  for (uint32_t i = 0; i < clips && JobOf(dc)->device; ++i) {
    QZRECT holder;
    JobOf(dc)->device->Output(dc, kOsPolyline, n, pts, pen, nullptr, &mode, ClipAt(clip, i, &holder), nullptr);
  }
  FreePen16(dc, brush, &pen);
  return 1;
}

namespace {

struct Unpacked {
  OURCLIPOBJ* clip = nullptr;
  OURPATHOBJ* path = nullptr;
  ~Unpacked() {
    FreeClipObj(clip);
    FreePathObj(path);
  }
};

// The shared shape of the three path packets.
struct PathFields {
  uint32_t headerLength;
  uint32_t pen;      // offset of the pen brush reference, or 0
  uint32_t attrs;    // offset of the line-attribute word, or 0
  uint32_t fill;     // offset of the fill brush reference, or 0
  uint32_t origin;
  uint32_t mix;
  uint32_t options;  // or 0
};

int SendPath(DeviceContext* dc, const PathFields& f) {
  const uint8_t* h = TakeFixedHeader(dc, f.headerLength);
  if (!h) return 0;
  const LA_INFO* attrs = nullptr;
  if (f.attrs && ddi::Le32(h + f.attrs)) {
    attrs = TakeLineAttrs(dc);
    if (!attrs) return 0;
  }
  Unpacked u;
  if (ddi::Le32(h + 4) && !UnpackPathObj(dc, &u.path)) return 0;
  if (ddi::Le32(h + 8) && !UnpackClipObj(dc, &u.clip)) return 0;
  OURBRUSHOBJ penSolid, fillSolid;
  OURBRUSHOBJ* pen = nullptr;
  OURBRUSHOBJ* fill = nullptr;
  if (f.pen && !ResolveBrushRef(dc, ddi::Le32(h + f.pen), ddi::Le32(h + f.pen + 4), &penSolid, &pen)) return 0;
  if (f.fill && !ResolveBrushRef(dc, ddi::Le32(h + f.fill), ddi::Le32(h + f.fill + 4), &fillSolid, &fill)) return 0;
  POINTL origin;
  return UMStrokeAndFillPath(dc, u.path, u.clip, pen, attrs, fill, ReadPoint(h + f.origin, &origin),
                             ddi::Le32(h + f.mix), f.options ? ddi::Le32(h + f.options) : 0);
}

}  // namespace

int UMSendToStrokePath(DeviceContext* dc) { return SendPath(dc, {ddi::kStrokePathHeader, 12, 32, 0, 20, 36, 0}); }
int UMSendToFillPath(DeviceContext* dc) { return SendPath(dc, {ddi::kFillPathHeader, 0, 0, 12, 20, 32, 36}); }
int UMSendToSFPath(DeviceContext* dc) { return SendPath(dc, {ddi::kSFPathHeader, 12, 20, 24, 32, 44, 48}); }

namespace {

// Paint and LineTo: the header, then a clip object when announced (word 4)
// and the brush reference at 8.
struct ClipAndBrush {
  const uint8_t* header = nullptr;
  Unpacked u;
  OURBRUSHOBJ solid;
  OURBRUSHOBJ* brush = nullptr;
  bool Take(DeviceContext* dc, uint32_t length) {
    header = TakeFixedHeader(dc, length);
    if (!header) return false;
    if (ddi::Le32(header + 4) && !UnpackClipObj(dc, &u.clip)) return false;
    return ResolveBrushRef(dc, ddi::Le32(header + 8), ddi::Le32(header + 12), &solid, &brush);
  }
};

}  // namespace

int UMSendToPaint(DeviceContext* dc) {
  ClipAndBrush p;
  if (!p.Take(dc, ddi::kPaintHeader)) return 0;
  POINTL origin;
  return UMPaint(dc, p.u.clip, p.brush, ReadPoint(p.header + 16, &origin), ddi::Le32(p.header + 28));
}

int UMSendToLineTo(DeviceContext* dc) {
  ClipAndBrush p;
  if (!p.Take(dc, ddi::kLineToHeader)) return 0;
  const uint8_t* h = p.header;
  RECTL bounds;
  return UMLineTo(dc, p.u.clip, p.brush, ddi::LeI32(h + 16), ddi::LeI32(h + 20), ddi::LeI32(h + 24),
                  ddi::LeI32(h + 28), ReadRect(h + 32, &bounds), ddi::Le32(h + 52));
}

int UMSendToTextOut(DeviceContext* dc) {
  JOBBLOCK* jb = JobOf(dc);
  const uint8_t* packet = jb->readCursor;
  if (BytesLeftInPiece(jb) < ddi::kTextOutMinFixed) {
    DdiReportError(dc, kDdiNoMemory);
    return 0;
  }
  uint32_t length = ddi::Le32(packet + 4);
  if (length < ddi::kTextOutMinFixed) {
    DdiReportError(dc, kDdiNoMemory);
    return 0;
  }
  if (!TakeFixedHeader(dc, length)) return 0;
  Unpacked u;
  if (ddi::Le32(packet + 8) && !UnpackClipObj(dc, &u.clip)) return 0;
  if (JobOf(dc)->device) JobOf(dc)->device->NTTextOut(dc, packet, u.clip);
  return 1;
}
