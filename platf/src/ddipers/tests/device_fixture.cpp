/*
 * Builds a job's records and one page in memory and puts three fake functions in the driver's
 * entry-point table, so drawing ends as entries in a list. The fakes copy their arguments into an
 * EngineCall and append it to one global recorder, which tests read through Engine() and filter
 * with Of(). A realised pen or brush is a tag plus the logical bytes, so a later drawing call can
 * report which object it was handed. Constructing a DevicePage replaces the recorder, so with two
 * pages alive the second wipes what the first recorded.
 */
#include "device_fixture.h"

#include <cstring>

#include <nt/memory.h>

#include <csmemblk.h>
#include <qzbitmap.h>

#include "ddi_bandengine.h"
#include "ddi_page.h"
#include "ddi_seams.h"

namespace ddi_test {
namespace {

// Shared by all pages, as the fakes are free functions. The DevicePage constructor overwrites it,
// so outputAnswer and imageAnswer must be set after the page exists.
FakeEngine g_engine;

// Realised objects of the fake: the logical object copied, behind a tag.
struct FakeRealised {
  // Holds kFakeTag while the object is live and 0 after its release, so drawing with a released
  // object is recorded as hasPen or hasBrush false.
  uint32_t tag;
  uint32_t isBrush;
  // Must hold the larger logical object: a pen takes 16 bytes, a packed brush 12 bytes plus a
  // pointer, 20 in a 64-bit build.
  uint8_t logical[24];
};
constexpr uint32_t kFakeTag = 0x464B4552;
#pragma pack(push, 2)
// Packed to two bytes, which puts colour at offset 2, background at 8 and pattern at 12. The
// layout has to match the brush record passed to Realize, because it is read by plain memcpy.
struct LogicalBrush {
  uint16_t style;
  uint32_t colour;
  uint16_t hatch;
  uint32_t background;
  const _tagQZBITMAP* pattern;
};
#pragma pack(pop)

// A positive style realises an object and any other style releases one. Asking with a null out is
// only a size query and is not recorded, so counts of "Realize" are counts of objects made.
int16_t Realize(void* handle, void*, int16_t style, const void* object, void* out, uint32_t) {
  if (style > 0 && !out) return int16_t(sizeof(FakeRealised));
  EngineCall call;
  call.handle = handle;
  call.style = style;
  if (style > 0) {
    call.entry = "Realize";
    auto* r = static_cast<FakeRealised*>(out);
    r->tag = kFakeTag;
    r->isBrush = style == 2;
    std::memcpy(r->logical, object, style == 2 ? sizeof(LogicalBrush) : 16);
    if (style == 2) {
      LogicalBrush b;
      std::memcpy(&b, object, sizeof b);
      call.brushColour = b.colour;
      call.brushBackground = b.background;
      call.brushStyle = b.style;
      if (b.style == 3 && b.pattern) {
        const auto* bits = static_cast<const uint8_t*>(b.pattern->bits);
        // The bits are copied now, as the caller's bitmap need not outlive the call. Two bytes a
        // row, 3 planes and 8 lines would give 48 bytes.
        call.pattern.assign(bits, bits + size_t(b.pattern->widthBytes) * b.pattern->planes * b.pattern->height);
      }
    } else {
      // The pen colour follows the style and the two widths, 4 bytes each, hence offset 12.
      std::memcpy(&call.penColour, static_cast<const uint8_t*>(object) + 12, 4);
    }
  } else {
    call.entry = "Release";
    static_cast<FakeRealised*>(out)->tag = 0;
  }
  g_engine.calls.push_back(call);
  return style > 0 ? int16_t(sizeof(FakeRealised)) : 0;
}

// Reads the colours back out of the realised objects, so a test sees what was realised for this
// plane and not what the application asked for.
void Objects(EngineCall* call, const void* pen, const void* brush) {
  if (pen) {
    const auto* r = static_cast<const FakeRealised*>(pen);
    call->hasPen = r->tag == kFakeTag;
    std::memcpy(&call->penColour, r->logical + 12, 4);
  }
  if (brush) {
    const auto* r = static_cast<const FakeRealised*>(brush);
    call->hasBrush = r->tag == kFakeTag;
    LogicalBrush b;
    std::memcpy(&b, r->logical, sizeof b);
    call->brushColour = b.colour;
    call->brushBackground = b.background;
    call->brushStyle = b.style;
  }
}

int16_t Output(void* handle, void*, int16_t style, int16_t count, const QZPOINT* points, const void* pen,
               const void* brush, const DRAWMODE* mode, const QZRECT* clip, const _tagQZPENSTYLE*, const int16_t*,
               void*) {
  EngineCall call;
  call.entry = "Output";
  call.handle = handle;
  call.style = style;
  const auto* p = static_cast<const QZPOINT*>(points);
  if (p && count > 0) call.points.assign(p, p + count);
  Objects(&call, pen, brush);
  if (mode) std::memcpy(&call.mode, mode, sizeof(DRAWMODE));
  if (clip) {
    call.hasClip = true;
    std::memcpy(&call.clip, clip, sizeof(QZRECT));
  }
  g_engine.calls.push_back(call);
  return g_engine.outputAnswer;
}

int16_t Stretch(void* handle, void*, int16_t, int16_t dx, int16_t dy, int16_t dw, int16_t dh, int16_t sx, int16_t sy,
                int16_t sw, int16_t sh, const void*, const void* info, const void*, uint32_t rop, const void* brush,
                const DRAWMODE* mode, const QZRECT* clip, uint32_t, int32_t, uintptr_t) {
  EngineCall call;
  call.entry = "StretchDIBits";
  call.handle = handle;
  int16_t d[4] = {dx, dy, dw, dh}, s[4] = {sx, sy, sw, sh};
  std::memcpy(call.dest, d, sizeof d);
  std::memcpy(call.source, s, sizeof s);
  call.rop = rop;
  call.header = info;
  Objects(&call, nullptr, brush);
  if (mode) std::memcpy(&call.mode, mode, sizeof(DRAWMODE));
  if (clip) {
    call.hasClip = true;
    std::memcpy(&call.clip, clip, sizeof(QZRECT));
  }
  const auto* h = static_cast<const DdiBitmapInfo*>(info);
  if (h->bitCount <= 8) {
    // A clrUsed of 0 or one too large means the full table: an 8-bit header claiming 1000 colours
    // is read as 256 entries. Deeper images are recorded without a table.
    uint32_t n = h->clrUsed && h->clrUsed < (1u << h->bitCount) ? h->clrUsed : 1u << h->bitCount;
    call.colours.assign(h->colors, h->colors + n);
  }
  g_engine.calls.push_back(call);
  return g_engine.imageAnswer;
}

}  // namespace

// Returns copies in the order of the calls, so the result stays usable after the recorder is
// cleared.
std::vector<EngineCall> FakeEngine::Of(const std::string& entry) const {
  std::vector<EngineCall> out;
  for (const EngineCall& c : calls)
    if (c.entry == entry) out.push_back(c);
  return out;
}

FakeEngine& Engine() { return g_engine; }

DevicePage::DevicePage(int colourKind, uint16_t blackRes, uint16_t colourRes, bool black) {
  g_engine = FakeEngine{};
  // LPTR zero-fills the records, so what is not set below starts as 0 or null.
  dc = static_cast<DeviceContext*>(LocalAlloc(LPTR, sizeof(DeviceContext)));
  jb = static_cast<JOBBLOCK*>(LocalAlloc(LPTR, sizeof(JOBBLOCK)));
  dd = static_cast<DRIVERDATA*>(LocalAlloc(LPTR, sizeof(DRIVERDATA)));
  dc->jobRecord = jb;
  jb->driverData = dd;
  jb->seams = ddi::DdiCurrentSeams();
  dc->pool1 = new CSMemCollection(1000000);
  dc->pool3 = new CSMemCollection();
  dd->entryPoints[kRBRealizeObject] = reinterpret_cast<void*>(&Realize);
  dd->entryPoints[kRBOutput] = reinterpret_cast<void*>(&Output);
  dd->entryPoints[kRBStretchDIBits] = reinterpret_cast<void*>(&Stretch);
  dd->pagePhase = 2;
  LONG result = 0;
  page = new DDIPage(dc, 0, nullptr, &result);
  page->pageNumber = 1;
  DdiMakeCurrent(dc, page);
  PUBLICPAGEDATA& d = page->data;
  d.gdiRes[0] = d.gdiRes[1] = 300;
  if (black) {
    page->blackIndex = 0;
    // The handle is just the address of a member, which gives tests a distinct value to compare
    // with EngineCall::handle.
    page->blackRB = &blackHandle;
    page->blackStuff.xResolution = page->blackStuff.yResolution = blackRes;
    d.blackRes[0] = d.blackRes[1] = blackRes;
    dd->blackPlaneKind = 1;
  }
  if (colourKind) {
    // Kind 3 gets plane index 2, kind 2 gets index 1 and the other kinds index 3.
    page->colourIndex = int16_t(colourKind == 3 ? 2 : colourKind == 2 ? 1 : 3);
    page->colourRB = &colourHandle;
    page->colourStuff.xResolution = page->colourStuff.yResolution = colourRes;
    d.colourRes[0] = d.colourRes[1] = colourRes;
    dd->colourPlaneKind = colourKind;
  }
}

DevicePage::~DevicePage() {
  // The cache goes first, while the driver data and its entry points still exist for releasing
  // cached objects. A test whose page and dd were already freed sets them to null, which delete
  // and LocalFree accept.
  DdiDeleteGoCache(dc);
  DdiMakeCurrent(dc, nullptr);
  delete page;
  delete dc->pool1;
  delete dc->pool3;
  LocalFree(dd);
  LocalFree(jb);
  LocalFree(dc);
}

}  // namespace ddi_test
