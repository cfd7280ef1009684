/*
 * Puts runs, lines and images into a 24-bit band whose red, green and blue rows are stored
 * separately. Fill24 works directly on the band, while Renderer24 calls entry points taken from a
 * loaded module. A Renderer24 comes from Load, is tied to a DeviceContext and band by Begin, and
 * is released from them by End. In between, one-colour runs collect in a batch that shares one
 * colour and operation. Whatever calls the module directly sends that batch first, so later
 * drawing lands on top of earlier drawing.
 */
#include "band24.h"

#include <nt/memory.h>
#include <nt/module.h>

#include <cstring>

#include "bitmapobj.h"
#include "device_context.h"
#include "drawmode.h"
#include "line_runs.h"
#include "primitives24.h"
#include "records24.h"

namespace bandrast {

namespace {

using RealizeFn = uint32_t (*)(DeviceContext*, const LOGBRUSH16*, RPREALBRUSH*, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t);
using BitBltFn = int16_t (*)(DeviceContext*, const QZBITMAP*, int32_t, int32_t, int32_t, int32_t, const QZBITMAP*,
                             uint32_t, RPREALBRUSH*, const DRAWMODE*, void*, const uint8_t*, uint16_t);
using LineFn = int16_t (*)(DeviceContext*, void*, const RPLINE*, void*, void*, uint32_t, uint32_t);
using ScanRowsFn = int16_t (*)(DeviceContext*, void*, uint32_t, const RPSCANROW*, const RPREALBRUSH*, void*, void*,
                               uint32_t);

// Scan rows gathered per call, and the widest run a pattern brush carries.
constexpr uint32_t kBatchRows = 4096;
// This sizes the pattern buffer that Load allocates, so Run has to split anything longer.
constexpr uint32_t kMaxRun = 1024;

// Blocks of the process heap: the plug-in's pointer probes answer them
// from the heap's table.
void* HeapBlock(size_t bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }
// Accepts null so that the destructor can clean up after a Load that got only some of its blocks.
void FreeHeapBlock(void* p) {
  if (p) HeapFree(GetProcessHeap(), 0, p);
}

}  // namespace

// One brush record followed by three planes of n bytes, with no padding between them.
size_t Band24ScratchBytes(size_t n) { return sizeof(RPREALBRUSH) + 3 * n; }

void Fill24(const QZBITMAP& band, int row, int col, int n, const uint8_t* const planes[3], uint8_t rop,
            uint8_t* scratch) {
  if (rop == 0xF0) {  // the copy, as the primitive would do it, cut to the band
    if (row < 0 || row >= band.height || !band.bits) return;
    // The source moves along with the cut: col -3 and n 10 give first 0 and end 7, and the copy
    // starts at the fourth value of each plane.
    const int first = col < 0 ? 0 : col, end = col + n > band.width ? band.width : col + n;
    if (first >= end) return;
    for (int p = 0; p < 3; ++p) {
      // The planes of one row lie next to each other, so with three planes, row 2 of the green
      // plane is stored row 2 * 3 + 1 = 7.
      uint8_t* dst = static_cast<uint8_t*>(band.bits) + (size_t(row) * band.planes + p) * band.widthBytes;
      std::memcpy(dst + first, planes[p] + (first - col), size_t(end - first));
    }
    return;
  }
  // A one-row pattern brush whose pixels follow the record, anchored at the
  // run, so the primitive reads the run's own values.
  RPREALBRUSH brush{};
  brush.style = kRpPatternStyle;
  brush.originX = int16_t(col);
  brush.originY = int16_t(row);
  brush.patternWidth = uint16_t(n);
  brush.patternHeight = 1;
  std::memcpy(scratch, &brush, sizeof brush);
  // Planes are packed n bytes apart to agree with patternWidth; another spacing would make green
  // and blue read from the wrong place.
  for (int p = 0; p < 3; ++p) std::memcpy(scratch + sizeof brush + size_t(p) * n, planes[p], size_t(n));
  RPSCANROW scan{};
  scan.row = uint16_t(row);
  scan.first = int16_t(col);
  scan.end = int16_t(col + n);
  render24::ScanRowsOp(band, &scan, 1, reinterpret_cast<const RPREALBRUSH*>(scratch), rop);
}

// Only the four built-in ids are excluded; any other value is taken as the address of a file name.
bool IsExternalRenderer(uintptr_t renderer) {
  return renderer != 0 && renderer != 4 && renderer != 10 && renderer != 15;
}

// dc is set only between a successful Begin and its End, and so tells whether a band is open.
// wrapper is set only while this object has replaced the context's colour band. The first count
// entries of rows are waiting to be drawn with colour and rop.
struct Renderer24::State {
  HMODULE module = nullptr;
  RealizeFn realize = nullptr;
  ScanRowsFn scanRows = nullptr;
  LineFn drawLine = nullptr;
  BitBltFn bitBlt = nullptr;
  QZBITMAP* band = nullptr;
  RPLINE* line = nullptr;
  DeviceContext* dc = nullptr;
  void* savedBand = nullptr;
  BITMAP_OBJ* wrapper = nullptr;
  RPSCANROW* rows = nullptr;     // the batch
  uint32_t count = 0;
  uint32_t colour = 0;
  uint8_t rop = 0;
  RPREALBRUSH* solid = nullptr;  // the batch's brush
  uint8_t* pattern = nullptr;    // a brush record with its pixels after it
};

Renderer24* Renderer24::Load(const char16_t* fileName) {
  if (!fileName) return nullptr;
  const HMODULE module = LoadLibraryW(fileName);
  if (!module) return nullptr;
  auto* caps = reinterpret_cast<void (*)(RPCAPS*)>(reinterpret_cast<void*>(GetProcAddress(module, "RPGetCapabilities")));
  // Starts zeroed, so without the export every entry point stays null and the check below rejects
  // the module.
  RPCAPS answer{};
  if (caps) caps(&answer);
  auto* renderer = new Renderer24();
  renderer->state_ = new State();
  State& s = *renderer->state_;
  s.module = module;
  s.realize = reinterpret_cast<RealizeFn>(answer.realizeBrush);
  s.scanRows = reinterpret_cast<ScanRowsFn>(answer.fillScanRows);
  s.drawLine = reinterpret_cast<LineFn>(answer.drawLine);
  s.bitBlt = reinterpret_cast<BitBltFn>(answer.bitBlt);
  s.line = static_cast<RPLINE*>(HeapBlock(sizeof(RPLINE)));
  s.rows = static_cast<RPSCANROW*>(HeapBlock(sizeof(RPSCANROW) * kBatchRows));
  s.solid = static_cast<RPREALBRUSH*>(HeapBlock(sizeof(RPREALBRUSH)));
  s.pattern = static_cast<uint8_t*>(HeapBlock(Band24ScratchBytes(kMaxRun)));
  // The plug-in reads pattern pixels right after its own record: both must
  // mean the same record.
  if (!caps || answer.zero != 0 || !s.realize || !s.scanRows || !s.drawLine || !s.bitBlt || !s.line || !s.rows || !s.solid || !s.pattern ||
      s.realize(nullptr, nullptr, nullptr, 0, 0, 0, 0, 0) != sizeof(RPREALBRUSH)) {
    // The destructor frees the module and whichever blocks were allocated; End returns at once
    // there because no band was begun.
    delete renderer;
    return nullptr;
  }
  return renderer;
}

Renderer24::~Renderer24() {
  if (!state_) return;
  // Must come before the frees and FreeLibrary: it may still send waiting rows, which needs the
  // row and brush blocks and the module's code.
  End();
  FreeHeapBlock(state_->rows);
  FreeHeapBlock(state_->line);
  FreeHeapBlock(state_->solid);
  FreeHeapBlock(state_->pattern);
  if (state_->module) FreeLibrary(state_->module);
  delete state_;
}

bool Renderer24::Begin(void* deviceContext, QZBITMAP* band) {
  State& s = *state_;
  // Finishes a band left open, so its waiting rows go to the old band and the old context gets its
  // colour band back.
  End();
  if (!deviceContext || !band) return false;
  s.dc = static_cast<DeviceContext*>(deviceContext);
  s.band = band;
  s.savedBand = s.dc->colourBand;
  const auto* shown = static_cast<BITMAP_OBJ*>(s.savedBand);
  // The context already draws into the same pixel memory, so no wrapper is made and End has
  // nothing to put back.
  if (shown && shown->Header() && shown->Header()->bits == band->bits) return true;
  LONG result = -1;
  s.wrapper = new BITMAP_OBJ(band, &result);
  if (result != 0) {
    delete s.wrapper;
    s.wrapper = nullptr;
    s.dc = nullptr;
    return false;
  }
  s.dc->colourBand = s.wrapper;
  return true;
}

void Renderer24::End() {
  State& s = *state_;
  if (!s.dc) return;
  // The waiting rows belong to this band, so they are sent before the context's colour band is put
  // back.
  Flush();
  if (s.wrapper) {
    s.dc->colourBand = s.savedBand;
    delete s.wrapper;
    s.wrapper = nullptr;
  }
  s.dc = nullptr;
}

void Renderer24::Flush() {
  State& s = *state_;
  if (!s.count || !s.dc) return;
  *s.solid = RPREALBRUSH{};
  s.solid->colour = s.colour;
  s.scanRows(s.dc, nullptr, s.count, s.rows, s.solid, nullptr, nullptr, s.rop);
  s.count = 0;
}

void Renderer24::Solid(int row, int col, int n, const uint8_t values[3], uint8_t rop) {
  State& s = *state_;
  if (!s.dc || n <= 0) return;
  // Red ends up in the low byte: values 0x10, 0x20, 0x30 give 0x302010.
  const uint32_t colour = values[0] | (values[1] << 8) | (uint32_t(values[2]) << 16);
  // A batch carries one colour and one operation, so a change of either sends it. Sending a full
  // batch here also keeps the write below inside the kBatchRows entries.
  if (s.count && (colour != s.colour || rop != s.rop || s.count == kBatchRows)) Flush();
  s.colour = colour;
  s.rop = rop;
  RPSCANROW& scan = s.rows[s.count++];
  scan = RPSCANROW{};
  scan.row = uint16_t(row);
  scan.first = int16_t(col);
  // The end column is exclusive: col 5 with n 3 covers 5 to 7 and stores 8.
  scan.end = int16_t(col + n);
}

void Renderer24::Run(int row, int col, int n, const uint8_t* const planes[3], uint8_t rop) {
  State& s = *state_;
  if (!s.dc || n <= 0) return;
  // Each plane is compared with its own first value, so the planes may differ from each other; a
  // single pixel always counts as uniform.
  bool uniform = true;
  for (int p = 0; p < 3 && uniform; ++p)
    for (int i = 1; i < n; ++i)
      if (planes[p][i] != planes[p][0]) {
        uniform = false;
        break;
      }
  if (uniform) {
    const uint8_t values[3] = {planes[0][0], planes[1][0], planes[2][0]};
    Solid(row, col, n, values, rop);
    return;
  }
  // Needed for drawing order, and because the loop below reuses the first entry of rows, which
  // would overwrite a waiting run.
  Flush();
  // A run of 2500 pixels goes out as pieces of 1024, 1024 and 452.
  for (int at = 0; at < n; at += int(kMaxRun)) {
    const int m = n - at < int(kMaxRun) ? n - at : int(kMaxRun);
    RPREALBRUSH brush{};
    brush.style = kRpPatternStyle;
    // The origin moves with each piece, so the first pattern pixel falls on the piece's first
    // column.
    brush.originX = int16_t(col + at);
    brush.originY = int16_t(row);
    brush.patternWidth = uint16_t(m);
    brush.patternHeight = 1;
    std::memcpy(s.pattern, &brush, sizeof brush);
    for (int p = 0; p < 3; ++p) std::memcpy(s.pattern + sizeof brush + size_t(p) * m, planes[p] + at, size_t(m));
    RPSCANROW scan{};
    scan.row = uint16_t(row);
    scan.first = int16_t(col + at);
    scan.end = int16_t(col + at + m);
    std::memcpy(s.rows, &scan, sizeof scan);
    s.scanRows(s.dc, nullptr, 1, s.rows, reinterpret_cast<const RPREALBRUSH*>(s.pattern), nullptr, nullptr, rop);
  }
}

}  // namespace bandrast

namespace bandrast {

bool Renderer24::Polyline(const Geometry& g, int firstLine, const Box& window, const PointList& points, bool closed,
                          uint32_t colour, uint8_t rop, SpanSink& spans) {
  if (points.count == 0) return false;
  bool drew = false;
  for (size_t i = 0; i + 1 < points.count; ++i) {
    const QZPOINT a = points.At(i), b = points.At(i + 1);
    drew |= Line(g, firstLine, window, a.x, a.y, b.x, b.y, colour, rop, spans);
  }
  const QZPOINT last = points.At(points.count - 1), first = points.At(0);
  // Two points are never closed, since that would draw the same line back again; they get the end
  // dot like an open line. A single point gets only the dot.
  if (closed && points.count > 2)
    drew |= Line(g, firstLine, window, last.x, last.y, first.x, first.y, colour, rop, spans);
  else  // the end dot
    drew |= Line(g, firstLine, window, last.x, last.y, last.x + 1, last.y, colour, rop, spans);
  return drew;
}

bool Renderer24::Line(const Geometry& g, int firstLine, const Box& window, int x0, int y0, int x1, int y1,
                      uint32_t colour, uint8_t rop, SpanSink& spans) {
  State& s = *state_;
  LineRuns runs;
  if (!LineRunsIn(window, x0, y0, x1, y1, &runs)) {
    // Too long for the record's fields (or outside): as spans.
    bandrast::Line(window, x0, y0, x1, y1, spans);
    return false;
  }
  // The line is drawn at once, so solid runs queued before it have to go first.
  Flush();
  // Band coordinates: a rotated page turns (x, y) into column y, line
  // width - 1 - x, and a step (dx, dy) into (dy, -dx).
  RPLINE& l = *s.line;
  l = RPLINE{};
  if (g.rotated) {
    l.startX = int16_t(runs.startY);
    l.startY = int16_t(g.width - 1 - runs.startX - firstLine);
    l.xStep = int16_t(runs.inY);
    l.yStep = int16_t(-runs.inX);
    l.xStepBetween = int16_t(runs.betweenY);
    l.yStepBetween = int16_t(-runs.betweenX);
  } else {
    l.startX = int16_t(runs.startX);
    l.startY = int16_t(runs.startY - firstLine);
    l.xStep = int16_t(runs.inX);
    l.yStep = int16_t(runs.inY);
    l.xStepBetween = int16_t(runs.betweenX);
    l.yStepBetween = int16_t(runs.betweenY);
  }
  // The error terms and run lengths count along the line itself, so they are the same for both
  // orientations.
  l.error = int16_t(runs.error);
  l.adjustPositive = int16_t(runs.adjustPositive);
  l.adjustOther = int16_t(runs.adjustOther);
  l.firstRun = int16_t(runs.firstRun);
  l.lastRun = int16_t(runs.lastRun);
  l.fullRuns = uint16_t(runs.fullRuns);
  l.baseRun = int16_t(runs.baseRun);
  s.drawLine(s.dc, nullptr, s.line, nullptr, nullptr, rop, colour);
  return true;
}

}  // namespace bandrast

namespace bandrast {

void Renderer24::Blit(int x, int y, const QZBITMAP& source, uint8_t rop, bool hasBrush, uint32_t brushColour,
                      uint32_t text, uint32_t background) {
  State& s = *state_;
  if (!s.dc) return;
  // Keeps earlier runs beneath the image, and frees the solid brush record, which Flush uses too,
  // to be refilled below.
  Flush();
  DRAWMODE mode{};
  mode.TextColor = mode.LTextColor = text & 0xFFFFFF;
  mode.bkColor = mode.LbkColor = background & 0xFFFFFF;
  *s.solid = RPREALBRUSH{};
  s.solid->colour = brushColour & 0xFFFFFF;
  s.bitBlt(s.dc, s.band, x, y, source.width, source.height, &source, rop, hasBrush ? s.solid : nullptr, &mode,
           nullptr, nullptr, 0);
}

}  // namespace bandrast
