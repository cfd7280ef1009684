#include <algorithm>
#include <cstring>

#include <csmemblk.h>
#include <page_data.h>

#include "ddi_blt.h"
#include "ddi_brush.h"
#include "ddi_context.h"
#include "ddi_device16.h"
#include "ddi_handlers.h"
#include "ddi_packet_format.h"
#include "ddi_packet_read.h"
#include "ddi_rop.h"
#include "ddi_subblocks.h"
#include "ddi_surface.h"

namespace {

constexpr uint32_t kSourceCopy = 0xCC;

// Packet coordinates may be any 32-bit values: differences are taken in 64
// bits before they are brought into 16.
int16_t Clamp16(int64_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : int16_t(v); }
int64_t Span(int32_t from, int32_t to) { return int64_t(to) - from; }

int64_t FloorDiv(__int128 a, int64_t b) { return int64_t(a / b - ((a % b != 0) && ((a < 0) != (b < 0)))); }
int64_t CeilDiv(__int128 a, int64_t b) { return -FloorDiv(-a, b); }
int64_t RoundDiv(__int128 a, int64_t b) { return FloorDiv(2 * a + b, 2 * b); }

// One axis of an image: the target [t0, t1) shows the source [s0, s1).
struct Run {
  int64_t t0, t1, s0, s1;
};

// A target beyond 16 bits cannot be pressed into the square as a shape is:
// that would move and squeeze the image. It is cut to the whole source
// pixels that cover its part within [0, reach), where the page lies, each
// edge where the whole target puts it, so the page shows what it would of
// the whole. The cut keeps to 16 bits and one device call's width (a
// source pixel wider than that still presses). False when no part lies
// within reach.
bool CutToReach(Run* r, int64_t reach) {
  const int64_t tw = r->t1 - r->t0, sw = r->s1 - r->s0;
  if (r->t0 >= -32768 && r->t1 <= 32767 && tw <= 32767) return true;
  if (tw <= 0 || sw <= 0) return true;  // the device layer refuses these itself
  const int64_t v0 = std::max<int64_t>(r->t0, 0), v1 = std::min(r->t1, reach);
  if (v0 >= v1) return false;
  auto edge = [&](int64_t s) { return r->t0 + RoundDiv(__int128(s - r->s0) * tw, sw); };
  const int64_t p = r->s0 + FloorDiv(__int128(v0 - r->t0) * sw, tw);
  const int64_t a = edge(p);
  const int64_t limit = std::min<int64_t>(32767, std::max<int64_t>(a, -32768) + 32767);
  const int64_t q = std::max(p + 1, std::min(r->s0 + CeilDiv(__int128(v1 - r->t0) * sw, tw),
                                             r->s0 + FloorDiv(__int128(limit - r->t0) * sw, tw)));
  r->t1 = edge(q);
  r->t0 = a;
  r->s0 = p;
  r->s1 = q;
  return true;
}

// How far the page reaches from its origin along either axis (the longer
// side, whichever way the page is turned).
int64_t PageReach(DeviceContext* dc) {
  const PUBLICPAGEDATA* pd = dc->pageData;
  const int64_t longer = pd ? std::max(pd->gdiFormat[0], pd->gdiFormat[1]) : 0;
  return longer ? longer : 32767;
}

// The device call's rectangles of an image, source y bottom-up in a source
// of the given height; false when nothing of it reaches the page.
struct Placed {
  int16_t dx, dy, dw, dh, sx, sy, sw, sh;
};
bool Place(DeviceContext* dc, Run x, Run y, int64_t sourceHeight, Placed* out) {
  const int64_t reach = PageReach(dc);
  if (!CutToReach(&x, reach) || !CutToReach(&y, reach)) return false;
  *out = Placed{Clamp16(x.t0), Clamp16(y.t0), Clamp16(x.t1 - x.t0), Clamp16(y.t1 - y.t0),
                Clamp16(x.s0), Clamp16(sourceHeight - y.s1), Clamp16(x.s1 - x.s0), Clamp16(y.s1 - y.s0)};
  return true;
}

DdiBitmapInfo* BuildBitmapInfo(DeviceContext* dc, const OURSURFOBJ* s) {
  if (!DrawPool(dc)) return nullptr;
  // Sources of 8 bits or fewer carry a full table of at most 256 entries
  // (unused ones zero), so a reader that takes 2^bits entries stays inside.
  uint16_t bits = BMFtoBPP(s->format);
  uint32_t full = bits <= 8 ? 1u << bits : 0;
  uint32_t colors = s->colorTable ? s->colorCount : 0;
  if (full && colors > full) colors = full;
  uint32_t slots = full ? full : colors;
  unsigned char* block = nullptr;
  uint32_t size = uint32_t(sizeof(DdiBitmapInfo) + 4 * (slots ? slots - 1 : 0));
  if (DrawPool(dc)->NewBlockPtrA(size, 1, &block, __FILE__, __LINE__) != 0) return nullptr;
  auto* info = reinterpret_cast<DdiBitmapInfo*>(block);
  info->size = 40;
  info->width = s->width;
  info->height = s->height;
  info->planes = 1;
  info->bitCount = bits;
  info->compression = BMFtoCompression(s->format);
  info->imageSize = s->bitsSize;
  info->clrUsed = full ? colors : s->colorCount;
  info->clrImportant = info->clrUsed;
  if (colors) std::memcpy(info->colors, s->colorTable, 4 * colors);
  return info;
}

void FreeBlock(DeviceContext* dc, void* block) {
  if (block && DrawPool(dc)) DrawPool(dc)->DeleteBlockPtr(static_cast<unsigned char*>(block));
}

void SetColours(DRAWMODE* mode, const OURBRUSHOBJ* brush) {
  uint32_t bk = brush ? brush->background : 0xFFFFFF;
  uint32_t text = brush ? brush->foreground : 0;
  mode->bkColor = mode->LbkColor = bk;
  mode->TextColor = mode->LTextColor = text;
}

uint32_t ClipCount(const OURCLIPOBJ* clip) { return clip ? clip->total : 1; }

const QZRECT* ClipAt(OURCLIPOBJ* clip, uint32_t i, QZRECT* holder) {
  return clip ? GetClipRect(clip, i, holder) : nullptr;
}

}  // namespace

int UMBitBlt(DeviceContext* dc, OURSURFOBJ* source, OURSURFOBJ*, OURCLIPOBJ* clip, RECTL* target,
             POINTL* sourcePoint, POINTL*, OURBRUSHOBJ* brush, POINTL*, unsigned long rop4, int extra) {
  uint32_t clips = ClipCount(clip);
  uint32_t rop = dwROP4toROP3_FG(uint32_t(rop4));
  uint32_t r = (rop >> 16) & 0xFF;
  if (((r & 0x33) << 2) == (r & 0xCC)) {
    source = nullptr;
  } else if (!source || !sourcePoint) {
    return 0;
  }
  OURBRUSHOBJ solid{};
  if (r == 0 || r == 0xFF) {
    solid.kind = kBrushKindSolid;
    solid.solidColor = r ? 0xFFFFFF : 0;
    brush = &solid;
    r = 0xF0;
  } else if (((r & 0x0F) << 4) == (r & 0xF0)) {
    brush = nullptr;
  } else if (!brush) {
    return 0;
  }
  if (!target) return 0;
  GOPBRUSH* realized = nullptr;
  if (brush) GetBrush16(dc, brush, &realized);
  DRAWMODE mode{};
  SetColours(&mode, brush);
  if (source && JobOf(dc)->device) {
    OURSURFOBJ* copy = FixSurf(source, DrawPool(dc));
    OURSURFOBJ* use = copy ? copy : source;
    DdiBitmapInfo* info = BuildBitmapInfo(dc, use);
    mode.Rop2 = 13;
    mode.bkMode = 2;
    const int64_t w = Span(target->left, target->right), h = Span(target->top, target->bottom);
    Placed at;
    if (info && Place(dc, Run{target->left, target->right, sourcePoint->x, sourcePoint->x + w},
                      Run{target->top, target->bottom, sourcePoint->y, sourcePoint->y + h}, use->height, &at)) {
      for (uint32_t i = 0; i < clips; ++i) {
        QZRECT holder;
        JobOf(dc)->device->StretchDIBitsWin16(dc, 0, at.dx, at.dy, at.dw, at.dh, at.sx, at.sy, at.dw, at.dh,
                                              use->bits, info, nullptr, rop, realized, &mode,
                                              ClipAt(clip, i, &holder), extra);
      }
    }
    FreeBlock(dc, info);
    FreeFixSurfCopy(copy, DrawPool(dc));
  } else if (!source && JobOf(dc)->device) {
    // Pressed into 16 bits, not cut: a rectangle keeps its part in the square.
    QZPOINT rect[2] = {{Safe32to16(target->left), Safe32to16(target->top)},
                       {Safe32to16(target->right), Safe32to16(target->bottom)}};
    mode.Rop2 = int16_t(((r >> 4) & 3) * 4 + (r & 3) + 1);
    mode.bkMode = dwROP4toROP3_BG(uint32_t(rop4)) == 0x00AA0029u ? 1 : 2;
    for (uint32_t i = 0; i < clips; ++i) {
      QZRECT holder;
      JobOf(dc)->device->Output(dc, kOsRectangle, 2, rect, nullptr, realized, &mode, ClipAt(clip, i, &holder), nullptr);
    }
  }
  FreeBrush16(dc, brush, &realized);
  return 1;
}

int UMStretchBlt(DeviceContext* dc, OURSURFOBJ* source, OURSURFOBJ*, OURCLIPOBJ* clip, const uint8_t*, POINTL*,
                 RECTL* target, RECTL* src, POINTL*, unsigned long) {
  uint32_t clips = ClipCount(clip);
  uint32_t rop = dwRop3Table[kSourceCopy];
  if (!source) return 1;
  if (!target || !src) return 0;
  if (!JobOf(dc)->device) return 1;
  OURSURFOBJ* copy = FixSurf(source, DrawPool(dc));
  OURSURFOBJ* use = copy ? copy : source;
  DdiBitmapInfo* info = BuildBitmapInfo(dc, use);
  DRAWMODE mode{};
  mode.Rop2 = 13;
  mode.bkMode = 2;
  SetColours(&mode, nullptr);
  Placed at;
  if (info && Place(dc, Run{target->left, target->right, src->left, src->right},
                    Run{target->top, target->bottom, src->top, src->bottom}, use->height, &at)) {
    for (uint32_t i = 0; i < clips; ++i) {
      QZRECT holder;
      JobOf(dc)->device->StretchDIBitsWin16(dc, 0, at.dx, at.dy, at.dw, at.dh, at.sx, at.sy, at.sw, at.sh, use->bits,
                                            info, nullptr, rop, nullptr, &mode, ClipAt(clip, i, &holder), 0);
    }
  }
  FreeBlock(dc, info);
  FreeFixSurfCopy(copy, DrawPool(dc));
  return 1;
}

int UMCopyBits(DeviceContext* dc, OURSURFOBJ* source, OURCLIPOBJ* clip, RECTL* target, POINTL* sourcePoint) {
  if (!sourcePoint || !source || !target) return 0;
  // The wrap of a far-out point is the 32-bit arithmetic of the call.
  RECTL src{sourcePoint->x, sourcePoint->y,
            int32_t(uint32_t(sourcePoint->x) + (uint32_t(target->right) - uint32_t(target->left))),
            int32_t(uint32_t(sourcePoint->y) + (uint32_t(target->bottom) - uint32_t(target->top)))};
  return UMStretchBlt(dc, source, nullptr, clip, nullptr, nullptr, target, &src, nullptr, 0);
}

namespace {

// The unpacked sub-blocks of one packet, freed on every way out.
struct Unpacked {
  OURCLIPOBJ* clip = nullptr;
  OURSURFOBJ* source = nullptr;
  OURSURFOBJ* mask = nullptr;
  ~Unpacked() {
    FreeClipObj(clip);
    FreeSurfObj(source);
    FreeSurfObj(mask);
  }
};

}  // namespace

int UMSendToBitblt(DeviceContext* dc) {
  const uint8_t* h = TakeFixedHeader(dc, ddi::kBitBltHeader);
  if (!h) return 0;
  OURBRUSHOBJ solid;
  OURBRUSHOBJ* brush = nullptr;
  if (!ResolveBrushRef(dc, ddi::Le32(h + 60), ddi::Le32(h + 64), &solid, &brush)) return 0;
  Unpacked u;
  if (ddi::Le32(h + 12) && !UnpackClipObj(dc, &u.clip)) return 0;
  if (ddi::Le32(h + 8) && !UnpackSurfObj(dc, &u.mask, 0)) return 0;
  if (ddi::Le32(h + 4) && !UnpackSurfObj(dc, &u.source, 0)) return 0;
  RECTL target;
  POINTL sp, mp, bo;
  return UMBitBlt(dc, u.source, u.mask, u.clip, ReadRect(h + 16, &target), ReadPoint(h + 36, &sp),
                  ReadPoint(h + 48, &mp), brush, ReadPoint(h + 68, &bo), ddi::Le32(h + 80), int(ddi::Le32(h + 84)));
}

int UMSendToStretchBlt(DeviceContext* dc) {
  const uint8_t* h = TakeFixedHeader(dc, ddi::kStretchBltHeader);
  if (!h) return 0;
  Unpacked u;
  if (ddi::Le32(h + 12) && !UnpackClipObj(dc, &u.clip)) return 0;
  if (ddi::Le32(h + 4) && !UnpackSurfObj(dc, &u.source, 0)) return 0;
  if (ddi::Le32(h + 8) && !UnpackSurfObj(dc, &u.mask, 0)) return 0;
  RECTL target, src;
  POINTL ho, mp;
  const uint8_t* adjust = ddi::Le32(h + 16) ? h + 20 : nullptr;
  return UMStretchBlt(dc, u.source, u.mask, u.clip, adjust, ReadPoint(h + 44, &ho), ReadRect(h + 56, &target),
                      ReadRect(h + 76, &src), ReadPoint(h + 96, &mp), ddi::Le32(h + 108));
}

int UMSendToCopyBits(DeviceContext* dc) {
  const uint8_t* h = TakeFixedHeader(dc, ddi::kCopyBitsHeader);
  if (!h) return 0;
  Unpacked u;
  if (ddi::Le32(h + 4) && !UnpackClipObj(dc, &u.clip)) return 0;
  if (!UnpackSurfObj(dc, &u.source, 0)) return 0;
  RECTL target;
  POINTL sp;
  return UMCopyBits(dc, u.source, u.clip, ReadRect(h + 8, &target), ReadPoint(h + 28, &sp));
}
