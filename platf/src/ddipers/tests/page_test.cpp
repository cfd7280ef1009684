// The page object: band sizes, renderer ids, the band loop into the core,
// flipped pages, engine failures, renderings of copies and clean-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nt/file.h>
#include <pagescan.h>

#include "ddi_driverwords.h"
#include "ddi_page.h"
#include "page_fixture.h"

using namespace ddi_page_test;

namespace {

using Calls = std::vector<std::string>;

// The first row goes in, the second is what must come out.
struct Sizes {
  uint16_t lines, granularity, asked;
  uint16_t bands, height, last;
};

// For 3300 lines in 10 bands, 330 rounds up to 336, a multiple of 8; nine full bands take 3024
// lines and leave 276 for the last. Asking 200 bands of 100 lines gives height 8, so 13 bands
// suffice and the last has 4 lines. Zero lines or zero bands still yield one band, and granularity
// 0 counts as 1.
TEST(ComputeRPLSizes, BandsOfTheGranularityAndNeverADivisionByZero) {
  const Sizes cases[] = {
      {3300, 8, 10, 10, 336, 276},  // the documented example
      {3300, 8, 1, 1, 3304, 3300},  {168 * 4, 8, 4, 4, 168, 168}, {100, 8, 200, 13, 8, 4},
      {0, 8, 10, 1, 8, 0},          {50, 8, 0, 1, 56, 50},     {50, 0, 5, 5, 10, 10},
  };
  for (const Sizes& c : cases) {
    // The band count goes in as the wish and comes back as the number really needed.
    uint16_t bands = c.asked, height = 0, last = 0;
    DDIPage::ComputeRPLSizes(c.lines, c.granularity, &bands, &height, &last);
    EXPECT_EQ(bands, c.bands) << c.lines << "/" << c.asked;
    EXPECT_EQ(height, c.height) << c.lines << "/" << c.asked;
    EXPECT_EQ(last, c.last) << c.lines << "/" << c.asked;
    EXPECT_GE(height, c.granularity ? c.granularity : 1);
  }
}

// Plain ids come back unchanged, but for the external renderer the same return value carries a
// pointer to a file name. Callers have to check the id before they use the result as a number.
TEST(GetRendID, NamesTheExternalRendererByItsFile) {
  for (uint32_t id : {0u, 4u, 10u, 15u, 7u}) EXPECT_EQ(DDIPage::GetRendID(id), id);
  const auto* name = reinterpret_cast<const char16_t*>(DDIPage::GetRendID(kRendExternal24));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"render24.dll");
}

// A page with a 600-dpi black plane of 40 lines in bands of 16 and a
// 300-dpi colour plane of 20 lines in bands of 8 (last 4).
struct RenderFixture : ::testing::Test {
  FakeEngine engine;
  RecordingCore core;
  // Members are destroyed in reverse order, so the job goes first, then this scope, and last the
  // core it points to.
  CoreScope scope{&core};
  PageJob job;
  DDIPage* page = nullptr;

  void SetUp() override {
    BindFakeEngine(job, &engine);
    LONG r = 0;
    page = new DDIPage(job.dc, 0, nullptr, &r);
    LetterPage(page->data);
    // The bands add up to the plane: 16 + 16 + 8 = 40 black lines and 8 + 8 + 4 = 20 colour lines.
    // Sixteen lines at 600 dpi are as high as eight at 300, so the two planes step down the page
    // together.
    SetPlane(*page, true, 600, 600, 64, 40, 3, 16, 8);
    SetPlane(*page, false, 300, 300, 32, 20, 3, 8, 4);
    // Different offsets let the recorded calls show which plane's spool data was opened.
    page->blackSpoolOffset = 100;
    page->colourSpoolOffset = 200;
    DdiMakeCurrent(job.dc, page);
  }
};

TEST_F(RenderFixture, BandsGoToTheCoreWithTheColourPlaneAsReference) {
  engine.bandAnswers[2] = 0;  // something drawn in band 2 only
  // The last argument 1 marks the final copy, after which the playback handles and band buffers
  // must be gone. Blank heights are reported in 1/2400 inch: 4 lines at 300 dpi are 4 * 2400 / 300
  // = 32.
  EXPECT_EQ(page->Render(job.dc, 1, 1), 0);
  EXPECT_EQ(core.calls, (Calls{
                            "StartPage page=1 first=0 low=300 dev=300x300",
                            "TopOfPage",
                            "SetGraphicsMode colour=band 300x300 black=band 600x600",
                            "ReceiveBitmaps colour=0+8 black=0+16",  // the first band, although blank
                            "ReceiveBitmaps colour=8+8 black=16+16",
                            "ReceiveBlankBand 32",  // 4 colour lines at 300 dpi
                            "EndPage",
                        }));
  // Both playbacks open before the first band, and within a band black is rendered ahead of
  // colour. Band 3 is rendered too, since its blankness is known only from the engine's answer.
  EXPECT_EQ(engine.calls, (Calls{
                              "RLOpenPage plane=1 offset=100",
                              "RLOpenPage plane=2 offset=200",
                              "RLRenderRPL band=1 rows=16 width=64",
                              "RLRenderRPL band=1 rows=8 width=32",
                              "RLRenderRPL band=2 rows=16 width=64",
                              "RLRenderRPL band=2 rows=8 width=32",
                              "RLRenderRPL band=3 rows=8 width=64",
                              "RLRenderRPL band=3 rows=4 width=32",
                              "RLClosePage",
                              "RLClosePage",
                          }));
  EXPECT_EQ(page->blackRL, nullptr);
  EXPECT_EQ(page->colourRL, nullptr);
  EXPECT_EQ(static_cast<void*>(job.dc->blackBand), nullptr);
  EXPECT_EQ(static_cast<void*>(job.dc->colourBand), nullptr);
  // Unary plus makes a plain value of the field, so the macro does not have to bind a reference to
  // it.
  EXPECT_EQ(+page->data.renderPending, 0u);
}

TEST_F(RenderFixture, BlackAloneMeasuresBlankBandsInBlackLines) {
  // Without a colour plane the low resolution rises to 600, and blank heights follow the black
  // lines: 16 * 2400 / 600 = 64, then 8 * 2400 / 600 = 32.
  page->colourIndex = -1;
  EXPECT_EQ(page->Render(job.dc, 2, 1), 0);
  EXPECT_EQ(core.calls, (Calls{
                            "StartPage page=2 first=0 low=600 dev=300x300",
                            "TopOfPage",
                            "SetGraphicsMode colour=none 0x0 black=band 600x600",
                            "ReceiveBitmaps colour=0+0 black=0+16",
                            "ReceiveBlankBand 64",  // 16 lines at 600 dpi
                            "ReceiveBlankBand 32",
                            "EndPage",
                        }));
}

TEST_F(RenderFixture, APageWithoutPlanesOnlyStartsAndEnds) {
  // With both indices at -1 there is nothing to play back, so the engine must not be called, yet
  // the core still gets a complete page from start to end.
  page->blackIndex = page->colourIndex = -1;
  EXPECT_EQ(page->Render(job.dc, 1, 1), 0);
  EXPECT_EQ(core.calls, (Calls{"StartPage page=1 first=0 low=300 dev=300x300", "TopOfPage",
                               "SetGraphicsMode colour=none 0x0 black=none 0x0", "EndPage"}));
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(RenderFixture, AFlippedPageRunsFromTheLastBandTurningEach) {
  page->colourIndex = -1;
  page->data.orientation = 2;
  page->data.gdiFormat[10] = 0;
  page->data.gdiFormat[11] = 270;
  // Rotated: lines run along the printable width (40), bands are 64 wide.
  SetPlane(*page, true, 300, 600, 40, 64, 3, 16, 8);
  // Answer 0 means the band has content, so all three reach the core as bitmaps and none is turned
  // into a blank band.
  engine.bandAnswers = {{1, 0}, {2, 0}, {3, 0}};
  engine.markFirstByte = true;
  EXPECT_EQ(page->Render(job.dc, 1, 1), 0);
  EXPECT_EQ(engine.renderedBands, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(core.calls, (Calls{
                            "StartPage page=1 first=0 low=300 dev=300x300",
                            "TopOfPage",
                            "SetGraphicsMode colour=none 0x0 black=band 600x300",
                            "ReceiveBitmaps colour=0+0 black=0+8",  // the short band at the top
                            "ReceiveBitmaps colour=0+0 black=8+16",
                            "ReceiveBitmaps colour=0+0 black=24+16",
                            "EndPage",
                        }));
  // The mark the engine drew at the start of row 0 ends the band's last row.
  ASSERT_EQ(core.blackCorners.size(), 3u);
  // In what the core receives, 0x00 is the mark and 0xFF an untouched corner. A band sent without
  // being turned would show them the other way round.
  for (const auto& [first, last] : core.blackCorners) {
    EXPECT_EQ(first, 0xFF);
    EXPECT_EQ(last, 0x00);
  }
}

// An engine answer for a band, and the error that Render must both return and store for it.
struct Mapping {
  int16_t engine;
  LONG sticky;
};

TEST_F(RenderFixture, EngineFailuresBecomeTheStickyError) {
  const Mapping cases[] = {{-7, -3}, {-5, -14}, {-4, -14}, {-3, -14}, {-1, -14}, {-6, -1605}, {-2, -1605}, {-9, -1605}};
  for (const Mapping& c : cases) {
    // A stored error wins over a new one, so without this reset each case would see the error of
    // the case before.
    DdiSetStickyError(job.dc, 0);
    engine.calls.clear();
    // The failure comes in band 2, when band 1 has already gone through and both playbacks are
    // open.
    engine.bandAnswers = {{2, c.engine}};
    EXPECT_EQ(page->Render(job.dc, 1, 0), c.sticky) << c.engine;
    EXPECT_EQ(DdiStickyError(job.dc), c.sticky) << c.engine;
    // Playback handles are closed on the failure's way out.
    EXPECT_EQ(engine.calls.back(), "RLClosePage");
    EXPECT_EQ(page->blackRL, nullptr);
    EXPECT_EQ(page->colourRL, nullptr);
    // Prepares the page for the next case, as is done between copies.
    page->InitPage(job.dc, 1, nullptr);
  }
  // A sticky error already there wins over the engine's.
  DdiSetStickyError(job.dc, -10);
  engine.bandAnswers = {{1, -7}};
  EXPECT_EQ(page->Render(job.dc, 1, 1), -10);
  EXPECT_EQ(DdiStickyError(job.dc), -10);
}

// The core's -6 is handed back to the caller but not stored, so later pages can still print.
// Another failure such as -1402 is both returned and stored.
TEST_F(RenderFixture, ACancelFromTheCoreEndsThePageWithoutStickingButOtherFailuresStick) {
  core.failBitmapsAt = 1;
  core.bitmapsAnswer = -6;
  EXPECT_EQ(page->Render(job.dc, 1, 0), -6);
  EXPECT_EQ(DdiStickyError(job.dc), 0);
  // Nothing follows the refused band, not even EndPage.
  EXPECT_EQ(core.calls.back(), "ReceiveBitmaps colour=0+8 black=0+16");
  // The core counts the bitmaps it has seen, so the count restarts for the failure to strike at
  // the first one again.
  core.bitmapsSeen = 0;
  core.bitmapsAnswer = -1402;
  page->InitPage(job.dc, 1, nullptr);
  EXPECT_EQ(page->Render(job.dc, 1, 1), -1402);
  EXPECT_EQ(DdiStickyError(job.dc), -1402);
}

// Passing 0 as the last argument means more copies follow. The recorded first= value goes with
// that argument and not with the copy's place: it is 1 here and 0 for the last copy, and also 0
// for a page rendered just once.
TEST_F(RenderFixture, CopiesRenderAgainAfterInitPageAndTheLastReleasesTheBands) {
  engine.bandAnswers[2] = 0;
  EXPECT_EQ(page->Render(job.dc, 1, 0), 0);
  const Calls first = core.calls;
  EXPECT_EQ(first.front(), "StartPage page=1 first=1 low=300 dev=300x300");
  // Bands stay for the next copy; the page data say it still has to print.
  EXPECT_NE(static_cast<void*>(job.dc->blackBand), nullptr);
  EXPECT_NE(static_cast<void*>(job.dc->colourBand), nullptr);
  EXPECT_EQ(page->InitPage(job.dc, 1, nullptr), 0);
  EXPECT_EQ(+page->data.renderPending, 1u);
  // InitPage leaves the choice of planes alone, so the second copy prints the same planes without
  // setting them up again.
  EXPECT_EQ(page->blackIndex, 0);
  EXPECT_EQ(page->colourIndex, 3);
  core.calls.clear();
  engine.spoolOffsets.clear();
  EXPECT_EQ(page->Render(job.dc, 1, 1), 0);
  Calls expected = first;
  expected.front() = "StartPage page=1 first=0 low=300 dev=300x300";
  EXPECT_EQ(core.calls, expected);
  // Each copy has to open the spool data at the same places, or it would print something else.
  EXPECT_EQ(engine.spoolOffsets, (std::vector<uint32_t>{100, 200}));
  EXPECT_EQ(static_cast<void*>(job.dc->blackBand), nullptr);
  EXPECT_EQ(static_cast<void*>(job.dc->colourBand), nullptr);
}

// The black plane's open fails, so colour is not tried, but the close still runs. The -3 comes
// back as it is, whereas the same number from a band would become -14.
TEST_F(RenderFixture, AFailedPlaybackOpenEndsTheRendering) {
  engine.rlOpenAnswer = -3;
  EXPECT_EQ(page->Render(job.dc, 1, 1), -3);
  EXPECT_EQ(core.calls.back(), "SetGraphicsMode colour=band 300x300 black=band 600x600");
  EXPECT_EQ(engine.calls, (Calls{"RLOpenPage plane=1 offset=100", "RLClosePage"}));
  // The failed rendering must leave no memory behind in the general pool.
  EXPECT_EQ(job.dc->pool3->GetAmountAllocated(), 0u);
}

TEST(PageInit, ANewPageCarriesThePreviousPageDataButNotItsScanRecord) {
  PageJob job;
  // Starting at -1 shows that the constructor itself writes the 0.
  LONG r = -1;
  DDIPage first(job.dc, 0, nullptr, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(first.scanInfo, 0u);
  LetterPage(first.data);
  first.data.media = 7;
  // A made-up handle in the old page's data. Were it carried over, two pages would share one scan
  // record and both would release it.
  first.data.scanInfo = 1234;
  // With 1 as the second argument the page makes its own scan record; the first page, made with 0,
  // has none.
  DDIPage second(job.dc, 1, &first, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(second.data.media, 7);
  EXPECT_NE(second.scanInfo, 0u);
  EXPECT_NE(second.scanInfo, 1234u);
  EXPECT_EQ(second.data.scanInfo, second.scanInfo);
  EXPECT_NE(PageScanInfo::FromHandle(second.scanInfo), nullptr);
  EXPECT_EQ(second.blackIndex, -1);
  EXPECT_EQ(second.colourIndex, -1);
  EXPECT_EQ(second.firstRender, 1);
  // The handle is kept aside because DestroyPage zeroes the field, and the lookup afterwards needs
  // the old value.
  const ULONG handle = second.scanInfo;
  EXPECT_EQ(second.DestroyPage(job.dc, 1), 0);
  EXPECT_EQ(PageScanInfo::FromHandle(handle), nullptr);
  EXPECT_EQ(second.data.scanInfo, 0u);
  EXPECT_EQ(job.data->currentPage, nullptr);
}

}  // namespace

namespace {

// A new page can be recorded while an earlier one prints. Rendering or destroying the printed page
// must not move the context's current page or its page data pointer.
TEST_F(RenderFixture, TheDocumentsPagesLeaveTheRecordingPageCurrent) {
  LONG r = 0;
  DDIPage recording(job.dc, 0, nullptr, &r);
  DdiMakeCurrent(job.dc, &recording);
  EXPECT_EQ(page->Render(job.dc, 1, 1), 0);
  EXPECT_EQ(DdiCurrentPage(job.dc), &recording);
  EXPECT_EQ(page->DestroyPage(job.dc, 1), 0);
  EXPECT_EQ(DdiCurrentPage(job.dc), &recording);
  EXPECT_EQ(+job.dc->pageData, &recording.data);
  // The recording page is a local, so the context is pointed back at the fixture's page before the
  // local goes out of scope.
  DdiMakeCurrent(job.dc, page);
}

}  // namespace
