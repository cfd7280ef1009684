/*
 * Stands in for a print job whose band engine writes down what it is asked to draw. The
 * constructor builds the pool, a page and its scan record, then hangs fake functions in the driver
 * record's entry point table. The image, text and output fakes append an EngineCall to the current
 * job and return its answer, so a test sets the answer beforehand and reads the calls afterwards.
 * The entry points get no pointer to the job, so they reach it through one shared global. Planes
 * and Mark shape the page before drawing, and the destructor takes everything down in order.
 */
#include "page_job.h"

#include <cstring>

#include <qzbitmap.h>

#include "ddi_bandengine.h"
#include "ddi_brush.h"
#include "ddi_device16.h"
#include "ddi_goobjects.h"

namespace ddi_test {
namespace {

// Set by the constructor and cleared by the destructor. The fakes use it without a check, so they
// may run only while a job is alive.
PageJob* g_job = nullptr;

int16_t FakeStretch(void* handle, void*, int16_t, int16_t dx, int16_t dy, int16_t dw, int16_t dh, int16_t sx,
                    int16_t sy, int16_t sw, int16_t sh, const void* bits, const void* bitmapInfo, const void*,
                    uint32_t rop, const void* brush, const DRAWMODE*, const QZRECT* clip, uint32_t, int32_t,
                    uintptr_t) {
  EngineCall c{};
  c.what = "image";
  c.handle = handle;
  c.dx = dx, c.dy = dy, c.dw = dw, c.dh = dh, c.sx = sx, c.sy = sy, c.sw = sw, c.sh = sh;
  const auto* info = static_cast<const DdiBitmapInfo*>(bitmapInfo);
  c.height = info->height;
  c.imageSize = info->imageSize;
  const auto* b = static_cast<const uint8_t*>(bits);
  // The header's imageSize decides how many bytes are read, so the source must hold that many. The
  // bytes are copied, so they stay readable after the caller's buffer is gone.
  c.bits.assign(b, b + info->imageSize);
  c.rop = rop;
  c.brush = brush;
  if (brush) {
    // The brush is read in the layout FakeRealize writes: colour at bytes 2 to 5, first pattern
    // byte at 12.
    std::memcpy(&c.brushColour, static_cast<const uint8_t*>(brush) + 2, 4);
    c.brushPattern = static_cast<const uint8_t*>(brush)[12];
  }
  c.clipped = clip != nullptr;
  g_job->calls.push_back(std::move(c));
  return g_job->answer;
}

int16_t FakeText(void* handle, void*, uintptr_t, const void* packet, const uint32_t* resolution, const char16_t*,
                 const QZRECT* clip) {
  EngineCall c{};
  c.what = "text";
  c.handle = handle;
  const auto* p = static_cast<const uint8_t*>(packet);
  // The packet is read at fixed byte offsets, and memcpy keeps this free of alignment demands.
  std::memcpy(&c.foreground, p + 96, 4);
  std::memcpy(&c.background, p + 100, 4);
  c.resolution = *resolution;
  c.clipped = clip != nullptr;
  g_job->calls.push_back(std::move(c));
  return g_job->answer;
}

int16_t FakeOutput(void* handle, void*, int16_t style, int16_t, const QZPOINT*, const void*, const void* brush,
                   const DRAWMODE*, const QZRECT*, const _tagQZPENSTYLE*, const int16_t*, void*) {
  EngineCall c{};
  c.what = "output";
  c.handle = handle;
  c.style = style;
  c.brush = brush;
  g_job->calls.push_back(std::move(c));
  return g_job->answer;
}

// A brush keeps its style, colours and hatch, and the first byte of its
// pattern, read as it is realised.
int16_t FakeRealize(void*, void*, int16_t style, const void* logical, void* out, uint32_t) {
  if (style == kObjBrush && logical && out) {
    LOGBRUSH16 brush;
    std::memcpy(&brush, logical, sizeof brush);
    // Twelve bytes are kept, which leaves byte 12 free for the pattern. For other brush styles
    // that byte is not written here.
    std::memcpy(out, &brush, 12);
    const auto* pattern = static_cast<const _tagQZBITMAP*>(brush.patternHeader);
    if (brush.style == kBrushPattern && pattern)
      static_cast<uint8_t*>(out)[12] = *static_cast<const uint8_t*>(pattern->bits);
  }
  return 16;
}

}  // namespace

PageJob::PageJob() {
  g_job = this;
  pool = std::make_unique<CSMemCollection>();
  r.dc->pool3 = pool.get();
  LONG result = 0;
  page = std::make_unique<DDIPage>(r.dc.get(), 0, nullptr, &result);
  DdiMakeCurrent(r.dc.get(), page.get());
  PUBLICPAGEDATA* d = &page->data;
  d->gdiFormat[0] = 2400;
  d->gdiFormat[1] = 3300;
  d->gdiRes[0] = d->gdiRes[1] = 300;
  d->blackRes[0] = d->blackRes[1] = 300;
  d->colourRes[0] = d->colourRes[1] = 300;
  for (PAGESTUFFtag* stuff : {&page->blackStuff, &page->colourStuff}) stuff->xResolution = stuff->yResolution = 300;
  ULONG scan = 0;
  // PSICreate is handed the page data, so format and resolutions are filled in first. The handle
  // then goes into both the page and its data.
  PSICreate(r.dc.get(), d, &scan);
  d->scanInfo = page->scanInfo = scan;
  r.dd->pagePhase = 2;
  r.dd->entryPoints[kRBStretchDIBits] = reinterpret_cast<void*>(&FakeStretch);
  r.dd->entryPoints[kRBNTTextOut] = reinterpret_cast<void*>(&FakeText);
  r.dd->entryPoints[kRBOutput] = reinterpret_cast<void*>(&FakeOutput);
  r.dd->entryPoints[kRBRealizeObject] = reinterpret_cast<void*>(&FakeRealize);
  // The palette lives in the page's own record now.
  std::memcpy(d->palette, r.page->palette, sizeof d->palette);
}

// The cache and the scan record go while the context, pool and page still exist. The page stops
// being current before it is freed, and the context drops its borrowed pool pointer.
PageJob::~PageJob() {
  DdiDeleteGoCache(r.dc.get());
  if (page->data.scanInfo) PSIDestroy(r.dc.get(), page->data.scanInfo);
  page->scanInfo = page->data.scanInfo = 0;
  DdiMakeCurrent(r.dc.get(), nullptr);
  page.reset();
  r.dc->pool3 = nullptr;
  g_job = nullptr;
}

void PageJob::Planes(bool black, int colourKind) {
  page->blackIndex = black ? 0 : -1;
  page->blackRB = black ? &blackHandle : nullptr;
  r.dd->blackPlaneKind = black ? 1 : 0;
  // Kind 2 gives index 1, kind 3 gives index 2, and kind 0 gives -1 for no colour plane.
  page->colourIndex = colourKind ? int16_t(colourKind == 3 ? 2 : 1) : int16_t(-1);
  page->colourRB = colourKind ? &colourHandle : nullptr;
  r.dd->colourPlaneKind = colourKind;
}

void PageJob::Mark(int16_t left, int16_t top, int16_t right, int16_t bottom, int flag) {
  PSObject o{};
  o.left = left, o.top = top, o.right = right, o.bottom = bottom;
  // The flag is used directly as an index into the object's flags, so it must be one of the mark
  // kinds.
  o.flags[flag] = 1;
  PSIRegisterObject(page->data.scanInfo, &o, r.dc.get(), &page->data);
}

}  // namespace ddi_test
