/*
 * Plays the driver's part for the band engine: a table of C callbacks counts memory and appends to
 * a spool file, while small classes take a page through recording and playback. One FakeDriver is
 * the ctx of the callbacks, so its limits, counters and offsets are shared by both halves. A
 * Recording is closed first, then a Playback opens at an offset WriteSpool noted in lastOffset. It
 * renders into Band bitmaps, which can be joined into a whole page.
 */
#include "fake_driver.h"

#include <nt/file.h>
#include <nt/sync.h>

#include <cstdlib>
#include <cstring>

namespace bandrast_test {

namespace {

// Sits in front of the bytes handed to the engine. The handle points at it and Lock answers the
// address just past it, so Free can tell the size and the pool from the handle alone.
struct BlockHeader {
  uint32_t size;
  uint32_t playback;
};

FakeDriver& Driver(void* ctx) { return *static_cast<FakeDriver*>(ctx); }

// A null owner means recording memory, held back by failRecordingAfter; any other owner draws on
// the playback pool. With a limit of 1000, 900 in use and 300 asked, compaction is asked for 200
// bytes, and the request then succeeds only if at most 700 remain in use.
RBPAHANDLE Alloc(void* ctx, void* owner, uint16_t, uint32_t size) {
  FakeDriver& d = Driver(ctx);
  if (!owner) {
    if (d.failRecordingAfter == 0) return 0;
    if (d.failRecordingAfter > 0) --d.failRecordingAfter;
  } else if (d.playbackUsed + size > d.playbackLimit) {
    ++d.compactions;
    if (d.playHandle) RLCompact(ctx, d.playHandle, uint32_t(d.playbackUsed + size - d.playbackLimit));
    if (d.playbackUsed + size > d.playbackLimit) return 0;
  }
  // The header is allocated on top of the size but not counted, so the limits apply to the bytes
  // the engine asked for.
  auto* block = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
  block->size = size;
  block->playback = owner ? 1 : 0;
  (owner ? d.playbackUsed : d.recordingUsed) += size;
  ++d.liveBlocks;
  return reinterpret_cast<RBPAHANDLE>(block);
}

void* Lock(void*, RBPAHANDLE handle) { return reinterpret_cast<BlockHeader*>(handle) + 1; }

uint32_t Free(void* ctx, RBPAHANDLE handle, void*) {
  if (!handle) return 0;
  FakeDriver& d = Driver(ctx);
  auto* block = reinterpret_cast<BlockHeader*>(handle);
  (block->playback ? d.playbackUsed : d.recordingUsed) -= block->size;
  --d.liveBlocks;
  std::free(block);
  return 0;
}

RBPAHANDLE ReAlloc(void*, void*, RBPAHANDLE handle, uint32_t, uint32_t) { return handle; }
int32_t Unlock(void*, RBPAHANDLE) { return 1; }

uint16_t WriteSpool(void* plane, void* ctx, char* buffer, uint16_t bytes, uint32_t* offset) {
  FakeDriver& d = Driver(ctx);
  // Zero fails each write from now on and a negative count never runs out; 2 lets two writes pass.
  // This comes before noOutput, so such a job can be made to fail too.
  if (d.failWritesAfter == 0) return 0;
  if (d.failWritesAfter > 0) --d.failWritesAfter;
  if (d.noOutput) return 1;
  LONG high = 0;
  // Playback is given this same handle, so the position is set to the end anew; otherwise
  // spoolBytes could differ from where the bytes land.
  SetFilePointer(d.spool, 0, &high, FILE_END);
  DWORD written = 0;
  if (!WriteFile(d.spool, buffer, bytes, &written, nullptr) || written != bytes) return 0;
  *offset = d.spoolBytes;
  d.lastOffset[reinterpret_cast<uintptr_t>(plane) % 3] = d.spoolBytes;
  d.spoolBytes += bytes;
  ++d.writes;
  if (bytes > d.largestWrite) d.largestWrite = bytes;
  return 1;
}

void Yield(void*) {}
uint32_t CompactAll(void*, void*, uint32_t) { return 0; }

}  // namespace

FakeDriver::FakeDriver() {
  callbacks = RBPACALLBACKS{Alloc, Lock, Free, ReAlloc, Unlock, WriteSpool, Yield, CompactAll};
  spool = CreateFileW(u"C:\\spool.tmp", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
}

FakeDriver::~FakeDriver() { CloseHandle(spool); }

uint8_t FormatOf(uintptr_t renderer) {
  return (renderer == 0 || renderer == 4 || renderer == 10) ? uint8_t(renderer) : 15;
}

PAGESTUFFtag MakePage(uint8_t, int width, int height, int bandHeight, bool rotated, int xFactor, int yFactor,
                      int planeCode) {
  PAGESTUFFtag p{};
  p.xResolution = p.yResolution = 300;
  p.printableWidth = p.bandWidth = int16_t(width);
  p.printableHeight = p.bandWidthRotated = int16_t(height);
  p.xPatternFactor = uint8_t(xFactor);
  p.yPatternFactor = uint8_t(yFactor);
  p.patternFactors = uint16_t(xFactor | (yFactor << 8));
  const int lines = rotated ? width : height;
  p.bandHeight = uint16_t(bandHeight);
  // Rounds up: 90 lines in bands of 16 make 6 bands, the last of 90 - 80 = 10 lines. An exact fit
  // such as 80 lines makes 5, the last a full 16 and not 0.
  p.bands = uint16_t((lines + bandHeight - 1) / bandHeight);
  p.lastBandHeight = uint16_t(lines - bandHeight * (p.bands - 1));
  p.hundred = 100;
  p.rotated = rotated ? 1 : 0;
  p.planeCode = uint32_t(planeCode);
  return p;
}

DRAWMODE MakeDrawMode(int rop2, int bkMode, uint32_t background, uint32_t text) {
  DRAWMODE m{};
  m.Rop2 = int16_t(rop2);
  m.bkMode = int16_t(bkMode);
  m.bkColor = m.LbkColor = background;
  m.TextColor = m.LTextColor = text;
  return m;
}

Recording::Recording(FakeDriver& driver, const PAGESTUFFtag& page, uintptr_t renderer) : driver_(driver) {
  const int16_t size = RBOpenPage(nullptr, &page, renderer, 0, &driver.callbacks, &driver, 500000);
  // The call with a null handle answered the size to reserve. The 0xCD fill means the engine
  // cannot count on a zeroed handle.
  handle_.assign(size_t(size > 0 ? size : 1), 0xCD);
  openResult_ = RBOpenPage(handle_.data(), &page, renderer, 0, &driver.callbacks, &driver, 500000);
}

Recording::~Recording() {
  if (!closed_) Close();
}

Object Recording::Pen(uint32_t colour, uint32_t style) {
  const QZLOGPEN logical{style, 1, 1, colour};
  Object o;
  o.bytes.resize(size_t(RBRealizeObject(Handle(), &driver_, kObjPen, &logical, nullptr, 0)));
  RBRealizeObject(Handle(), &driver_, kObjPen, &logical, o.get(), 0);
  return o;
}

Object Recording::Brush(const QZLOGBRUSH& logical) {
  Object o;
  const int16_t size = RBRealizeObject(Handle(), &driver_, kObjBrush, &logical, nullptr, 0);
  if (size <= 0) return o;
  o.bytes.resize(size_t(size));
  if (RBRealizeObject(Handle(), &driver_, kObjBrush, &logical, o.get(), 0) != size) o.bytes.clear();
  return o;
}

void Recording::Release(Object& object, bool pen) {
  RBRealizeObject(nullptr, &driver_, pen ? kObjReleasePen : kObjReleaseBrush, object.get(), object.get(), 0);
}

int16_t Recording::Output(int16_t style, std::vector<QZPOINT> points, Object* pen, Object* brush,
                          const DRAWMODE& mode, const QZRECT* clip) {
  DRAWMODE copy = mode;
  return RBOutput(Handle(), &driver_, style, int16_t(points.size()), points.data(), pen ? pen->get() : nullptr,
                  brush ? brush->get() : nullptr, &copy, clip, nullptr, nullptr, nullptr);
}

int16_t Recording::Close() {
  closed_ = true;
  return RBClosePage(Handle(), &driver_);
}

Band::Band(uint8_t format, int width, int height) {
  header.width = uint16_t(width);
  header.height = uint16_t(height);
  header.planes = (format == 4 || format == 15) ? 3 : 1;
  header.bitsPerPixel = (format == 10 || format == 15) ? 8 : 1;
  header.widthBytes = QZBitmapWidthBytes(header.width, header.bitsPerPixel);
  header.planeBytes = uint32_t(header.widthBytes) * header.height;
  bits.assign(size_t(header.widthBytes) * header.planes * header.height, 255);
  // Points into this object's own vector, so a copied Band or a reassigned bits needs header.bits
  // set again.
  header.bits = bits.data();
}

uint8_t* Band::Row(int line, int plane) {
  return bits.data() + (size_t(line) * header.planes + plane) * header.widthBytes;
}

Playback::Playback(FakeDriver& driver, const PAGESTUFFtag& page, uintptr_t renderer, uint32_t offset)
    : driver_(driver), page_(page), format_(FormatOf(renderer)) {
  const int16_t size = RLOpenPage(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0);
  handle_.assign(size_t(size > 0 ? size : 1), 0xCD);
  // Set before the open, so that an allocation made during it can already ask for compaction.
  driver.playHandle = handle_.data();
  openResult_ = RLOpenPage(handle_.data(), &page, renderer, 0, &driver.callbacks, &driver, driver.spool, offset);
}

Playback::~Playback() {
  RLClosePage(handle_.data());
  driver_.playHandle = nullptr;
}

// Bands count from 1, and the line range passed on is inclusive. The caller's pixels are not
// reset, so a raster operation meets whatever the band held before.
int16_t Playback::RenderBand(int band, Band& into) {
  const int rows = band == page_.bands ? page_.lastBandHeight : page_.bandHeight;
  return RLRenderRPL(handle_.data(), uint16_t(band), &into.header, 0, uint16_t(rows - 1));
}

std::vector<uint8_t> Playback::RenderPage(bool forward, std::vector<int16_t>* answers) {
  const int width = page_.rotated ? page_.printableHeight : page_.printableWidth;
  const int lines = page_.rotated ? page_.printableWidth : page_.printableHeight;
  Band probe(format_, width, page_.bandHeight);
  const size_t lineBytes = size_t(probe.header.widthBytes) * probe.header.planes;
  std::vector<uint8_t> out(lineBytes * lines, 0);
  for (int k = 0; k < page_.bands; ++k) {
    const int band = forward ? k + 1 : page_.bands - k;
    Band b(format_, width, page_.bandHeight);
    const int16_t r = RenderBand(band, b);
    if (answers) answers->push_back(r);
    const int rows = band == page_.bands ? page_.lastBandHeight : page_.bandHeight;
    // Placed by band number, so both orders give the same layout; copying just this band's rows
    // keeps a short last band inside the page.
    std::memcpy(out.data() + size_t(band - 1) * page_.bandHeight * lineBytes, b.bits.data(), rows * lineBytes);
  }
  return out;
}

}  // namespace bandrast_test
