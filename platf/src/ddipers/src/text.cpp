// Text packets: the driver does not rasterise text. It classes the text for
// the prescan and hands the packet whole to the band engine for the black
// plane, the colour plane or both, with a white copy into the black plane
// where colour under black text must be knocked out.
#include <algorithm>
#include <cstring>
#include <vector>

#include <page_data.h>

#include "ddi_bandengine.h"
#include "ddi_dibcache.h"
#include "ddi_driverwords.h"
#include "ddi_objects.h"
#include "ddi_packet_format.h"
#include "ddi_page.h"
#include "ddi_prescan.h"
#include "ddi_results.h"
#include "ddi_subblocks.h"
#include "ddi_text.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

uint32_t Word(const uint8_t* packet, uint32_t at) { return ddi::Le32(packet + at); }
void PutWord(uint8_t* packet, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) packet[at + i] = uint8_t(v >> (8 * i));
}

// The bounding rectangle of every clip rectangle; false when the clip
// object has none or the bounds are empty.
bool ClipBounds(OURCLIPOBJ* clip, QZRECT* out) {
  if (!clip) return false;
  QZRECT r;
  bool any = false;
  for (unsigned long i = 0; GetClipRect(clip, i, &r); ++i) {
    if (!any) {
      *out = r;
      any = true;
      continue;
    }
    out->left = std::min(out->left, r.left);
    out->top = std::min(out->top, r.top);
    out->right = std::max(out->right, r.right);
    out->bottom = std::max(out->bottom, r.bottom);
  }
  return any && out->left < out->right && out->top < out->bottom;
}

enum Target { kBlack, kKnockOut, kColour };

}  // namespace

int NTTextOut(DeviceContext* dc, const uint8_t* packet, OURCLIPOBJ* clip) {
  if (!dc || !packet || !JobOf(dc) || !JobOf(dc)->driverData) return 0;
  if (DdiStickyError(dc) < 0) return 0;
  DRIVERDATA* dd = JobOf(dc)->driverData;
  FlushDIBCache(dc);
  // Drawing before the page's prescan is accepted and ignored, as shapes are.
  if (dd->pagePhase == 0) return 1;

  // The driver's own copy of the fixed part: the colours change on the way
  // and the piece may be the spooler's buffer.
  uint32_t length = std::max(Word(packet, 4), kTextPacketMinimum);
  std::vector<uint8_t> own(packet, packet + length);
  if (Word(own.data(), kTextOpaqueOffset) == 0) {
    PutWord(own.data(), kTextBackgroundOffset, Word(own.data(), kTextForegroundOffset));
  }
  QZRECT bounds;
  const QZRECT* clipRect = ClipBounds(clip, &bounds) ? &bounds : nullptr;

  DDIPage* page = DdiCurrentPage(dc);
  int result = 0;
  if (page) {
    result = dd->prescan ? PSNTTextOut(page, dc, own.data(), nullptr, clipRect)
                         : DDINTTextOut(page, dc, own.data(), clipRect);
  }
  LONG sticky = DdiStickyError(dc);
  if (sticky < 0) {
    DdiReportError(dc, sticky);
    return 0;
  }
  if (result == 0) {
    DdiReportError(dc, kDdiFailed);
    DdiSetStickyError(dc, kDdiFailed);
  }
  return result ? 1 : 0;
}

int PSNTTextOut(DDIPage*, DeviceContext* dc, const uint8_t* packet, PSObject* area, const QZRECT* clip) {
  PUBLICPAGEDATA* pd = dc->pageData;
  if (!pd) return 1;
  DRIVERDATA* dd = JobOf(dc) ? JobOf(dc)->driverData : nullptr;
  int32_t left = ddi::LeI32(packet + kTextRectOffset);
  int32_t top = ddi::LeI32(packet + kTextRectOffset + 4);
  int32_t right = ddi::LeI32(packet + kTextRectOffset + 8);
  int32_t bottom = ddi::LeI32(packet + kTextRectOffset + 12);
  if (clip) {
    left = std::max<int32_t>(left, clip->left);
    top = std::max<int32_t>(top, clip->top);
    right = std::min<int32_t>(right, clip->right);
    bottom = std::min<int32_t>(bottom, clip->bottom);
  }
  PSObject o{};
  o.left = Safe32to16(left);
  o.top = Safe32to16(top);
  o.right = Safe32to16(right);
  o.bottom = Safe32to16(bottom);
  if (area) {
    area->left = o.left;
    area->top = o.top;
    area->right = o.right;
    area->bottom = o.bottom;
    PSIGetAreaInfo(pd->scanInfo, area, dc, pd);
    return 1;
  }
  uint32_t fg = Word(packet, kTextForegroundOffset);
  uint32_t bg = Word(packet, kTextBackgroundOffset);
  uint32_t opaque = Word(packet, kTextOpaqueOffset);
  AnalyzeColor(fg, &o.flags[kPsMono], &o.flags[kPsGrey], &o.flags[kPsColour]);
  AnalyzeColor(bg, &o.flags[kPsMono], &o.flags[kPsGrey], &o.flags[kPsColour]);
  if (dd && dd->paletteCollection) {
    GetPaletteIndex(dc, fg);
    GetPaletteIndex(dc, bg);
  }
  // White text cannot be drawn in the black plane alone.
  if ((fg & kWhite) == kWhite) o.flags[kPsGrey] = 1;
  o.flags[kPsGraphics] = 0;
  o.flags[kPsKnockOut] = (fg & kWhite) == 0 && opaque == 0;
  o.flags[kPsNonCopyRop] = 0;
  PSIRegisterObject(pd->scanInfo, &o, dc, pd);
  return 1;
}

int DDINTTextOut(DDIPage* page, DeviceContext* dc, uint8_t* packet, const QZRECT* clip) {
  DRIVERDATA* dd = JobOf(dc)->driverData;
  PUBLICPAGEDATA* pd = dc->pageData;
  if (!page || !pd) return 0;
  std::vector<Target> targets;
  if (!page->HasBlack()) {
    if (!page->HasColour()) return 0;
    targets = {kColour};
  } else if (!page->HasColour()) {
    targets = {kBlack};
  } else {
    PSObject area{};
    PSNTTextOut(page, dc, packet, &area, clip);
    uint32_t fg = Word(packet, kTextForegroundOffset) & kWhite;
    bool opaque = Word(packet, kTextOpaqueOffset) != 0;
    if (!area.flags[kPsColour] && !area.flags[kPsGrey]) {
      targets = {kBlack};
    } else if (pd->separateBlack == 0) {
      targets = {kColour};
    } else if (fg != 0 || opaque) {
      if (area.flags[kPsKnockOut]) targets = {kKnockOut, kColour};
      else targets = {kColour};
    } else {
      targets = {area.flags[kPsNonCopyRop] ? kColour : kBlack};
    }
  }
  if (!dd->entryPoints[kRBNTTextOut]) return 1;

  // The packet's copy is the driver's own (NTTextOut): colours change for a
  // call and are put back after it.
  uint8_t* text = packet;
  uint32_t fg = Word(text, kTextForegroundOffset);
  uint32_t bg = Word(text, kTextBackgroundOffset);
  uint32_t resolution = uint32_t(pd->gdiRes[0]) | uint32_t(pd->gdiRes[1]) << 16;
  int16_t answer = 0;
  for (Target t : targets) {
    void* handle = t == kColour ? page->colourRB : page->blackRB;
    if (t == kKnockOut) {
      PutWord(text, kTextForegroundOffset, kWhite);
      PutWord(text, kTextBackgroundOffset, kWhite);
    } else if (t == kColour && dd->colourPlaneKind == 3) {
      PutWord(text, kTextForegroundOffset, uint32_t(GetUsedPaletteIndex(dc, fg)));
      PutWord(text, kTextBackgroundOffset, uint32_t(GetUsedPaletteIndex(dc, bg)));
    }
    answer = EngRBNTTextOut(dc, handle, DdiResSynHandle(dc), text, &resolution, dc->printerName, clip);
    PutWord(text, kTextForegroundOffset, fg);
    PutWord(text, kTextBackgroundOffset, bg);
    // A negative answer is a failure as well: the text was not recorded.
    if (answer <= 0) return 0;
  }
  return answer;
}
