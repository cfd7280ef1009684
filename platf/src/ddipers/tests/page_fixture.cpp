/*
 * Lets page code run in a test without a real job, and records what that code asks of the band
 * engine and the core. BindFakeEngine writes the fakes' addresses into the entry-point table of
 * the job's driver data and sets the global recorder, which must happen before a page calls the
 * engine. The fakes then append to that recorder and answer with values the test chose.
 * RecordingCore does the same for the core's page calls and can also render a page as it
 * registers. EngineJob pairs that core with the engine set up by LoadAndSetupRBPA instead of the
 * fakes.
 */
#include "page_fixture.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace ddi_page_test {
namespace {

// The fakes are plain functions with no argument that leads back to the test, so they find their
// recorder here. It must outlive every call through the bound entry points.
FakeEngine* g_engine = nullptr;

// Declared apart from its definition because GCC does not accept the format attribute on a
// definition. With it, the compiler checks the arguments against the format.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  // Text beyond 255 characters is cut off, still with its terminator.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

constexpr int16_t kRecordingSize = 48;
constexpr int16_t kPlaybackSize = 40;

int16_t RBOpenPage(void* handle, const PAGESTUFFtag* page, uintptr_t renderer, uint32_t, const RBPACALLBACKS*, void*,
                   uint32_t budget) {
  // A null handle asks only for the handle's size. It is answered before page is touched and is
  // not recorded.
  if (!handle) return kRecordingSize;
  g_engine->calls.push_back(Text("RBOpenPage plane=%u budget=%u", page->planeCode, budget));
  g_engine->renderers.push_back(renderer);
  return g_engine->rbOpenAnswer;
}

int16_t RBClosePage(void*, void*) {
  g_engine->calls.push_back("RBClosePage");
  return g_engine->rbCloseAnswer;
}

int16_t RLOpenPage(void* handle, const PAGESTUFFtag* page, uintptr_t renderer, uint32_t,
                   const RBPACALLBACKS* callbacks, void* ctx, void* spool, uint32_t offset) {
  // The size query must come with its other pointers and offset empty. Anything else is answered
  // with -1, so a careless query shows up as an error.
  if (!handle) return page || renderer || callbacks || ctx || spool || offset ? -1 : kPlaybackSize;
  g_engine->calls.push_back(Text("RLOpenPage plane=%u offset=%u", page->planeCode, offset));
  g_engine->spoolFiles.push_back(spool);
  g_engine->spoolOffsets.push_back(offset);
  return g_engine->rlOpenAnswer;
}

int16_t RLRenderRPL(void*, uint16_t band, _tagQZBITMAP* bitmap, uint32_t, uint16_t lastRow) {
  g_engine->renderedBands.push_back(band);
  g_engine->lastRows.push_back(lastRow);
  // lastRow counts from 0, so a last row of 99 is logged as 100 rows.
  g_engine->calls.push_back(Text("RLRenderRPL band=%u rows=%u width=%u", band, lastRow + 1u, bitmap->width));
  if (g_engine->markFirstByte) static_cast<uint8_t*>(bitmap->bits)[0] = 0;
  auto it = g_engine->bandAnswers.find(band);
  return it == g_engine->bandAnswers.end() ? 1 : it->second;
}

int16_t RLClosePage(void*) {
  g_engine->calls.push_back("RLClosePage");
  return 0;
}

int16_t RLCompact(void*, void* handle, uint32_t) {
  g_engine->compacted.push_back(handle);
  // Runs after the handle is recorded, so the hook already finds it in the list.
  if (g_engine->onCompact) g_engine->onCompact(handle);
  return 0;
}

template <typename Fn>
void* Address(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

}  // namespace

// The records come from calloc, so any field not set here is zero or null. The pages and bands
// that a test adds later are released by the destructor.
PageJob::PageJob() {
  dc = static_cast<DeviceContext*>(std::calloc(1, sizeof(DeviceContext)));
  job = static_cast<JOBBLOCK*>(std::calloc(1, sizeof(JOBBLOCK)));
  data = static_cast<DRIVERDATA*>(std::calloc(1, sizeof(DRIVERDATA)));
  dc->jobRecord = job;
  job->driverData = data;
  dc->version = kDeviceContextVersion;
  // The literal's size includes its terminating zero, so the name is copied complete.
  std::memcpy(dc->printerName, u"Test Printer", sizeof u"Test Printer");
  std::memcpy(dc->portName, u"LPT1:", sizeof u"LPT1:");
  dc->pool1 = new CSMemCollection(1000000);
  dc->pool2 = new CSMemCollection(1000000);
  dc->pool3 = new CSMemCollection();
  dc->bitmapPool = new CSMemCollection();
  dc->copyCount = 1;
}

PageJob::~PageJob() {
  if (auto* page = static_cast<DDIPage*>(data->currentPage)) {
    // The page goes first, while the context, pools and driver data it may use still exist. The
    // bands follow, then the pools, and the raw records last.
    page->DestroyPage(dc, 1);
    delete page;
  }
  for (void* band : {dc->blackBand, dc->colourBand}) delete static_cast<BITMAP_OBJ*>(band);
  delete dc->pool1;
  delete dc->pool2;
  delete dc->pool3;
  delete dc->bitmapPool;
  std::free(data);
  std::free(job);
  std::free(dc);
}

// Slots other than these six keep what they held. Binding a second recorder redirects the jobs
// already bound, since they share the one global.
void BindFakeEngine(PageJob& job, FakeEngine* engine) {
  g_engine = engine;
  void** e = job.data->entryPoints;
  e[kRBOpenPage] = Address(&RBOpenPage);
  e[kRBClosePage] = Address(&RBClosePage);
  e[kRLOpenPage] = Address(&RLOpenPage);
  e[kRLRenderRPL] = Address(&RLRenderRPL);
  e[kRLClosePage] = Address(&RLClosePage);
  e[kRLCompact] = Address(&RLCompact);
}

namespace {

BITMAP_OBJ* Band(BITMAP_OBJ* b) { return b; }
// An absent band counts as height 0, which lets the callers below log it and add it without a
// check.
uint16_t Height(BITMAP_OBJ* b) { return b ? b->Header()->height : 0; }

}  // namespace

LONG RecordingCore::StartPage(VirtualPrinter*, DeviceContext*, PUBLICPAGEDATA*, USHORT pageNumber, int firstRender,
                              USHORT lowY, USHORT devX, USHORT devY) {
  calls.push_back(Text("StartPage page=%u first=%d low=%u dev=%ux%u", pageNumber, firstRender, lowY, devX, devY));
  return 0;
}

LONG RecordingCore::TopOfPage(VirtualPrinter*, DeviceContext*, PUBLICPAGEDATA*) {
  calls.push_back("TopOfPage");
  return 0;
}

LONG RecordingCore::SetGraphicsMode(VirtualPrinter*, DeviceContext*, PUBLICPAGEDATA*, BITMAP_OBJ* colour, USHORT cx,
                                    USHORT cy, BITMAP_OBJ* black, USHORT kx, USHORT ky) {
  calls.push_back(Text("SetGraphicsMode colour=%s %ux%u black=%s %ux%u", colour ? "band" : "none", cx, cy,
                       black ? "band" : "none", kx, ky));
  return 0;
}

LONG RecordingCore::ReceiveBitmaps(VirtualPrinter*, DeviceContext*, PUBLICPAGEDATA*, short, short cLine,
                                   BITMAP_OBJ* colour, USHORT, USHORT cy, short, short kLine, BITMAP_OBJ* black,
                                   USHORT, USHORT ky, short* outA, short* outB) {
  calls.push_back(Text("ReceiveBitmaps colour=%d+%u black=%d+%u", cLine, Height(Band(colour)), kLine,
                       Height(Band(black))));
  ++bitmapsSeen;
  if (black) {
    const _tagQZBITMAP* h = black->Header();
    const auto* bits = static_cast<const uint8_t*>(h->bits);
    const size_t size = size_t(h->height) * h->planes * h->widthBytes;
    // Size covers all planes, so the second corner is the last byte of the last plane. The band
    // must not be empty, or size - 1 would wrap.
    blackCorners.emplace_back(bits[0], bits[size - 1]);
    int ink = 0;
    // Counts bytes, not pixels: a byte with a single black dot adds as much as a solid one.
    for (size_t i = 0; i < size; ++i) ink += bits[i] != 0xFF;
    blackInk.push_back(ink);
  }
  // With failBitmapsAt at 0 no call is singled out. The chosen call is still recorded, but it
  // returns before the two outputs are written.
  if (failBitmapsAt && bitmapsSeen == failBitmapsAt) return bitmapsAnswer;
  // Black sets the progress when there is no colour band, or when ky is not above cy. The second
  // output is then the line after that band: kLine 100 with a height of 50 gives 150.
  const bool refBlack = !colour || (black && ky <= cy);
  *outA = 0;
  *outB = short(refBlack ? kLine + Height(black) : cLine + Height(colour));
  return 0;
}

LONG RecordingCore::ReceiveBlankBand(VirtualPrinter*, DeviceContext*, long amount) {
  calls.push_back(Text("ReceiveBlankBand %ld", amount));
  return 0;
}

LONG RecordingCore::EndPage(VirtualPrinter*, DeviceContext*, long* savedPage, ULONG* savedInfo) {
  calls.push_back("EndPage");
  *savedPage = 0;
  *savedInfo = 0;
  return 0;
}

LONG RecordingCore::PageScanComplete(DeviceContext*, const WCHAR*, PUBLICPAGEDATA*) {
  calls.push_back("PageScanComplete");
  return 0;
}

LONG RecordingCore::SetCopyCount(Document*, USHORT copies) {
  calls.push_back(Text("SetCopyCount %u", copies));
  return 0;
}

// Takes over the page. In render mode the page is deleted before this returns, so the caller must
// not touch it again. Otherwise the pointer is only kept in registered, and the test has to
// dispose of it.
LONG RecordingCore::RegisterPage(Document*, DeviceContext* dc, Page* page) {
  calls.push_back("RegisterPage");
  if (!renderOnRegister) {
    registered.push_back(page);
    return 0;
  }
  const LONG result = page->Render(dc, 1, 1);
  page->DestroyPage(dc, 0);
  delete page;
  return result;
}

LONG RecordingCore::GetCapabilities(DeviceContext*, unsigned query, const void* in, void* out) {
  if (query == 4) {
    // Copies the whole vector, 126 bytes unless a test resizes it, so out must have room for that.
    std::memcpy(out, printMode.data(), printMode.size());
    return 0;
  }
  if (query == 3) {
    const auto* request = static_cast<const uint8_t*>(in);
    uint16_t res[2];
    // The two resolutions sit at byte 8 of the request. At 300 by 300 the default answer is 2400
    // by 3300, which paperFormat may change before it is copied out. Queries other than 3 and 4
    // succeed and leave out untouched.
    std::memcpy(res, request + 8, sizeof res);
    uint16_t words[12] = {};
    words[0] = uint16_t(8 * res[0]);
    words[1] = uint16_t(11 * res[1]);
    if (paperFormat) paperFormat(res, words);
    std::memcpy(out, words, sizeof words);
    return 0;
  }
  return 0;
}

// Sizes are in device dots, 2400 by 3300 at 300 dpi. They are stored in 16 bits, so the height
// fits only up to 5957 dpi.
void LetterPage(PUBLICPAGEDATA& d, uint16_t dpi) {
  d.orientation = 1;
  d.gdiRes[0] = d.gdiRes[1] = dpi;
  std::memset(d.gdiFormat, 0, sizeof d.gdiFormat);
  d.gdiFormat[0] = uint16_t(8 * dpi);
  d.gdiFormat[1] = uint16_t(11 * dpi);
  d.gdiFormat[11] = 90;
}

void SetPlane(DDIPage& page, bool black, uint16_t xRes, uint16_t yRes, int16_t width, int16_t height,
              uint16_t bands, uint16_t bandHeight, uint16_t lastHeight) {
  PAGESTUFFtag& s = black ? page.blackStuff : page.colourStuff;
  s = PAGESTUFFtag{};
  s.xResolution = xRes;
  s.yResolution = yRes;
  s.printableWidth = s.bandWidth = width;
  s.printableHeight = s.bandWidthRotated = height;
  s.bands = bands;
  s.bandHeight = bandHeight;
  s.lastBandHeight = lastHeight;
  s.hundred = 100;
  s.planeCode = black ? kPlaneBlack : kPlaneColour;
  // The band count belongs to the page, not to the plane, so when both planes are set up the last
  // call decides it.
  page.bandCount = bands;
  if (black) {
    page.blackIndex = 0;
    page.blackBitsPerPixel = 1;
    page.blackPlanes = 1;
    page.blackRenderer = 0;
  } else {
    page.colourIndex = 3;
    page.colourBitsPerPixel = 8;
    page.colourPlanes = 3;
    page.colourRenderer = 15;
  }
}

EngineJob::EngineJob() {
  core.renderOnRegister = true;
  EXPECT_EQ(LoadAndSetupRBPA(job.dc), 0);
  // The core poses as the document, which works because RecordingCore ignores its Document
  // argument and never reads through it.
  job.dc->document = reinterpret_cast<Document*>(&core);
  LONG r = 0;
  first = std::make_unique<DDIPage>(job.dc, 0, nullptr, &r);
  // Filled in before the second page is built, because that page takes its public data from this
  // one.
  LetterPage(first->data);
  DdiMakeCurrent(job.dc, new DDIPage(job.dc, 1, first.get(), &r));
}

// The current page has to be destroyed while the engine is still loaded, so the unload comes last.
void EngineJob::End() {
  DDIPage* next = DdiCurrentPage(job.dc);
  next->DestroyPage(job.dc, 1);
  delete next;
  UnloadBandEngine(job.dc);
}

}  // namespace ddi_page_test
