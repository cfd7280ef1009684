// The driver against the real band engine: binding by name, a page recorded,
// spooled into its own file and played back band by band into the core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <drawmode.h>
#include <nt/file.h>
#include <plat/root.h>

#include "ddi_bandcontrol.h"
#include "ddi_bandengine.h"
#include "ddi_page.h"
#include "page_fixture.h"

using namespace ddi_page_test;

namespace {

using Calls = std::vector<std::string>;

// The engine's solid brush and a point, as the engine reads them.
#pragma pack(push, 2)
struct EngineBrush {
  uint16_t style;
  // At offset 2, not 4, because of the two-byte packing. With natural alignment the engine would
  // read the wrong bytes.
  uint32_t colour;
  uint16_t hatch;
  uint32_t background;
  const void* pattern;
};
struct EnginePoint {
  int16_t x, y;
};
#pragma pack(pop)

// A job whose page 1 has a 300-dpi black plane and three one-bit colour
// planes in 10 bands, bound to the real engine.
struct EngineJob {
  // The core is declared first and so destroyed last: both the scope and the job's document
  // pointer refer to it.
  RecordingCore core;
  CoreScope scope{&core};
  PageJob job;

  EngineJob() {
    // The page is played back as soon as it is registered, within the same ControlNEXTBAND call.
    core.renderOnRegister = true;
    job.dc->document = reinterpret_cast<Document*>(&core);
    LONG r = 0;
    // Page 0 is only a template that carries the page data. Page 1 is built from it and becomes
    // current, and the template ends with this constructor.
    DDIPage first(job.dc, 0, nullptr, &r);
    LetterPage(first.data);
    DdiMakeCurrent(job.dc, new DDIPage(job.dc, 1, &first, &r));
    core.SetMode16(4, 300);
    core.SetMode16(6, 300);
    core.SetMode16(8, 1);
    core.SetMode16(10, 300);
    core.SetMode16(12, 300);
    core.SetMode16(14, 1);
    // Ten bands on 3300 lines: nine of 336 lines and a last one of 276.
    core.SetMode16(16, 10);
  }
  ~EngineJob() {
    // Playback may have moved on to another page, so the one that is current now is destroyed,
    // before the engine is unloaded.
    if (DDIPage* next = DdiCurrentPage(job.dc)) {
      next->DestroyPage(job.dc, 1);
      delete next;
    }
    UnloadBandEngine(job.dc);
  }
};

TEST(BandEngine, LoadAndSetupBindsEveryEntryAndTheCallbacks) {
  PageJob job;
  ASSERT_EQ(LoadAndSetupRBPA(job.dc), 0);
  EXPECT_NE(job.data->bandEngine, 0u);
  for (int e = 0; e < kBandEntryCount; ++e) EXPECT_NE(job.data->entryPoints[e], nullptr) << kBandEntryNames[e];
  // Spot checks at slots 0, 5 and 7 pin the order of the callback table, since the engine knows
  // the callbacks by position.
  EXPECT_EQ(job.data->callbacks[0], reinterpret_cast<void*>(&RBPAGlobalAlloc));
  EXPECT_EQ(job.data->callbacks[5], reinterpret_cast<void*>(&RBPAWriteSpool));
  EXPECT_EQ(job.data->callbacks[7], reinterpret_cast<void*>(&RBPARLCompactAll));
  UnloadBandEngine(job.dc);
  EXPECT_EQ(job.data->bandEngine, 0u);
  EXPECT_EQ(job.data->entryPoints[kRBOpenPage], nullptr);
}

TEST(BandEngine, AMissingEngineFailsWithTheLibraryCode) {
  PageJob job;
  const std::string empty = plat::root::Folder("nomodules");
  // Has to be set before loading, so that the search for the engine looks in an empty folder.
  ASSERT_TRUE(plat::machine::Set("ModuleDir", empty));
  EXPECT_EQ(LoadAndSetupRBPA(job.dc), -2800);
  EXPECT_EQ(job.data->bandEngine, 0u);
  // Text is accepted without an engine; other calls fail.
  EXPECT_EQ(EngRBNTTextOut(job.dc, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_LT(EngRBOutput(job.dc, nullptr, 6, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(BandEngine, ABlankPageGoesThroughRecordingSpoolAndPlayback) {
  EngineJob e;
  DeviceContext* dc = e.job.dc;
  ASSERT_EQ(LoadAndSetupRBPA(dc), 0);
  EXPECT_EQ(ControlNEXTBAND(dc, nullptr, nullptr), 1);
  EXPECT_EQ(ControlNEXTBAND(dc, nullptr, nullptr), 1);
  // Copied now, because the next call finishes this page and makes page 2 current. The name is
  // needed later to see that the file is gone.
  const std::u16string spool = DdiCurrentPage(dc)->spoolName;
  ASSERT_FALSE(spool.empty());
  // The third call ends recording. The page is registered and played into the core, and page 2
  // takes its place.
  EXPECT_EQ(ControlNEXTBAND(dc, nullptr, nullptr), 1);
  Calls expected = {"PageScanComplete",
                    "SetCopyCount 1",
                    "RegisterPage",
                    "StartPage page=1 first=0 low=300 dev=300x300",
                    "TopOfPage",
                    "SetGraphicsMode colour=band 300x300 black=band 300x300",
                    "ReceiveBitmaps colour=0+336 black=0+336"};
  // 2688 is 336 * 8 and 2208 is 276 * 8, so the shorter count belongs to the last band.
  for (int band = 2; band < 10; ++band) expected.push_back("ReceiveBlankBand 2688");
  expected.push_back("ReceiveBlankBand 2208");
  expected.push_back("EndPage");
  EXPECT_EQ(e.core.calls, expected);
  EXPECT_EQ(GetFileAttributesW(spool.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(DdiStickyError(dc), 0);
  ASSERT_NE(DdiCurrentPage(dc), nullptr);
  EXPECT_EQ(DdiCurrentPage(dc)->pageNumber, 2);
  // Nothing of the page's engine memory is left.
  EXPECT_EQ(dc->pool1->GetAmountAllocated(), 0u);
  EXPECT_EQ(dc->pool2->GetAmountAllocated(), 0u);
  EXPECT_EQ(dc->pool3->GetAmountAllocated(), 0u);
}

TEST(BandEngine, ARecordedRectangleComesBackInItsBand) {
  EngineJob e;
  DeviceContext* dc = e.job.dc;
  ASSERT_EQ(LoadAndSetupRBPA(dc), 0);
  EXPECT_EQ(ControlNEXTBAND(dc, nullptr, nullptr), 1);
  EXPECT_EQ(ControlNEXTBAND(dc, nullptr, nullptr), 1);
  DDIPage* page = DdiCurrentPage(dc);
  const EngineBrush black{0, 0x000000, 0, 0xFFFFFF, nullptr};
  // Without an output buffer the call returns the size needed. The second call, with a buffer of
  // that size, fills it in.
  const int16_t size = EngRBRealizeObject(dc, page->blackRB, 2, &black, nullptr);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> brush(static_cast<size_t>(size));
  ASSERT_EQ(EngRBRealizeObject(dc, page->blackRB, 2, &black, brush.data()), size);
  DRAWMODE mode{};
  // 13 is the copy operation: the black brush replaces what is on the page.
  mode.Rop2 = 13;
  mode.bkMode = 1;
  mode.bkColor = mode.LbkColor = 0xFFFFFF;
  // Lines 700 to 719: the third band of 336 lines.
  const EnginePoint corners[2] = {{80, 700}, {160, 720}};
  EXPECT_EQ(EngRBOutput(dc, page->blackRB, 6, 2, corners, nullptr, brush.data(), &mode, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(ControlNEXTBAND(dc, nullptr, nullptr), 1);
  ASSERT_EQ(e.core.blackInk.size(), 2u);
  EXPECT_EQ(e.core.blackInk[0], 0);  // the first band always goes, blank
  // The right and bottom edges are excluded: 160 - 80 is 80 pixels, or 10 bytes, on each of 720 -
  // 700 = 20 lines.
  EXPECT_EQ(e.core.blackInk[1], 20 * 10);  // 20 lines of 80 pixels
  EXPECT_EQ(e.core.calls[7], "ReceiveBlankBand 2688");
  EXPECT_EQ(e.core.calls[8], "ReceiveBitmaps colour=672+336 black=672+336");
  EXPECT_EQ(DdiStickyError(dc), 0);
  // A negative kind releases the brush. This needs the engine, so it comes before the fixture
  // unloads it.
  EngRBRealizeObject(dc, nullptr, -2, brush.data(), brush.data());
}

TEST(BandEngine, CopiesPlayTheSameListsBackUntilTheLast) {
  EngineJob e;
  // Registering now only hands the page over, and the test plays it back itself, once for each
  // copy.
  e.core.renderOnRegister = false;
  DeviceContext* dc = e.job.dc;
  ASSERT_EQ(LoadAndSetupRBPA(dc), 0);
  EXPECT_EQ(ControlNEXTBAND(dc, nullptr, nullptr), 1);
  EXPECT_EQ(ControlNEXTBAND(dc, nullptr, nullptr), 1);
  // Kept because the third ControlNEXTBAND makes another page current, while this one is still to
  // be rendered and finally deleted here.
  DDIPage* page = DdiCurrentPage(dc);
  const EngineBrush black{0, 0x000000, 0, 0xFFFFFF, nullptr};
  std::vector<uint8_t> brush(static_cast<size_t>(EngRBRealizeObject(dc, page->blackRB, 2, &black, nullptr)));
  EngRBRealizeObject(dc, page->blackRB, 2, &black, brush.data());
  DRAWMODE mode{};
  mode.Rop2 = 13;
  mode.bkMode = 1;
  const EnginePoint corners[2] = {{0, 3000}, {8, 3010}};
  EXPECT_EQ(EngRBOutput(dc, page->blackRB, 6, 2, corners, nullptr, brush.data(), &mode, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(ControlNEXTBAND(dc, nullptr, nullptr), 1);
  ASSERT_EQ(e.core.registered.size(), 1u);
  DDIPage* next = DdiCurrentPage(dc);
  // The document's copies: final 0, InitPage, final 1.
  e.core.calls.clear();
  // The last argument 0 says that more copies follow, so the recorded lists must survive this
  // playback.
  EXPECT_EQ(page->Render(dc, 1, 0), 0);
  const Calls first = e.core.calls;
  const std::vector<int> firstInk = e.core.blackInk;
  EXPECT_EQ(page->InitPage(dc, 1, nullptr), 0);
  e.core.calls.clear();
  // Emptied so that the second copy's ink can be compared with the first copy's from the start.
  e.core.blackInk.clear();
  EXPECT_EQ(page->Render(dc, 1, 1), 0);
  ASSERT_EQ(first.size(), e.core.calls.size());
  // Starts at 1: the text of the first call is not compared, only that both copies made the same
  // number of calls.
  for (size_t i = 1; i < first.size(); ++i) EXPECT_EQ(first[i], e.core.calls[i]);
  EXPECT_EQ(firstInk, e.core.blackInk);
  EXPECT_EQ(firstInk.back(), 10);  // 10 lines of 8 pixels in the last band
  // The final playback gives up the spool file, so the page no longer carries a name for it.
  EXPECT_EQ(std::u16string(page->spoolName), u"");
  // Rendering an older page must leave the page now being recorded as the current one.
  EXPECT_EQ(DdiCurrentPage(dc), next);
  EXPECT_EQ(page->DestroyPage(dc, 0), 0);
  delete page;
  EngRBRealizeObject(dc, nullptr, -2, brush.data(), brush.data());
  EXPECT_EQ(DdiStickyError(dc), 0);
}

}  // namespace
