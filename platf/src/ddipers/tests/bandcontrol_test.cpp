// The first-band page set-up, NEXTBAND through a page's three passes, and
// the band-engine callbacks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <crossinstancestore.h>
#include <nt/file.h>
#include <plat/root.h>

#include "ddi_bandcontrol.h"
#include "ddi_bandengine.h"
#include "ddi_driverwords.h"
#include "ddi_page.h"
#include "ddi_seams.h"
#include "page_fixture.h"

using namespace ddi_page_test;

namespace {

using Calls = std::vector<std::string>;

// Print-mode fields.
constexpr uint32_t kBlackRes = 4, kBlackDepth = 8, kColourRes = 10, kColourDepth = 14, kBands = 16,
                   kRendering = 18, kBlackKind = 22;

// Sets a switch that the page set-up reads, such as External24. A failed ASSERT here leaves only
// this helper, not the test that called it.
void StoreCommon(const char16_t* key, uint16_t value) {
  CISErr err = CISErrOK;
  CrossInstanceStore store(&err, u"Common", 0, CISTypeStatmon, u"");
  ASSERT_EQ(err, CISErrOK);
  store.StoreWord(key, value);
}

bool FileExists(const WCHAR* name) { return GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES; }

// Collects the codes instead of passing them on to PqxHandleError, so that a test can check which
// errors are reported and which are only answered.
struct ReportingSeams : ddi::DdiSeams {
  std::vector<LONG> reported;
  void ReportError(LONG code, const WCHAR*) override { reported.push_back(code); }
};

// A job at page 1 with a 600-dpi black and a 300-dpi 24-bit colour mode.
struct SetupFixture : ::testing::Test {
  FakeEngine engine;
  RecordingCore core;
  CoreScope scope{&core};
  ReportingSeams seams;
  PageJob job;
  DDIPage* page = nullptr;

  void SetUp() override {
    ddi::DdiInstallSeams(&seams, nullptr);
    BindFakeEngine(job, &engine);
    job.dc->document = reinterpret_cast<Document*>(&core);  // never looked into by the fake core
    LONG r = 0;
    // The Letter data goes into a page 0 first, so that page 1 takes it over from its predecessor,
    // as the later pages of a job do.
    DDIPage first(job.dc, 0, nullptr, &r);
    LetterPage(first.data);
    page = new DDIPage(job.dc, 1, &first, &r);
    DdiMakeCurrent(job.dc, page);
    Mode(600, 600, 1, 300, 300, 64, 10);
  }
  // The installed seams are a member of the fixture and die with it, so the defaults must be back
  // before that.
  void TearDown() override { ddi::DdiInstallSeams(nullptr, nullptr); }

  // Changes the mode that the recording core serves. It takes effect at a page's first band, so a
  // test that has already called NextBand must call InitPage before the new mode counts.
  void Mode(uint16_t kx, uint16_t ky, uint16_t kDepth, uint16_t cx, uint16_t cy, uint16_t cDepth, uint16_t bands) {
    core.SetMode16(kBlackRes, kx);
    core.SetMode16(kBlackRes + 2, ky);
    core.SetMode16(kBlackDepth, kDepth);
    core.SetMode16(kColourRes, cx);
    core.SetMode16(kColourRes + 2, cy);
    core.SetMode16(kColourDepth, cDepth);
    core.SetMode16(kBands, bands);
    core.SetMode32(kRendering, 6);
    core.SetMode32(kBlackKind, 3);
  }
  // Takes one NEXTBAND step without asking for position or rectangle. The answer is unsigned;
  // tests cast it to int16_t to compare negative codes.
  uint16_t Answer() { return ControlNEXTBAND(job.dc, nullptr, nullptr); }
  // What the page end does to the recording pages, without the page end.
  LONG ClosePlaneHandles() {
    // The loop goes over the addresses of the two handles, so that clearing *rb clears the page's
    // own field.
    for (void** rb : {&page->blackRB, &page->colourRB}) {
      if (*rb) EngRBClosePage(job.dc, *rb);
      DdiGeneralFree(job.dc, *rb);
      *rb = nullptr;
    }
    return 0;
  }
};

// An even split of 3300 lines into 10 bands would be 330, which is taken up to 336. Nine such
// bands cover 3024 lines and leave 276 for the last.
TEST_F(SetupFixture, PlanesAndBandsFollowThePrintMode) {
  ASSERT_EQ(page->NextBand(job.dc), 0);
  const PUBLICPAGEDATA& d = page->data;
  EXPECT_EQ(d.blackRes[0], 600);
  EXPECT_EQ(d.colourRes[1], 300);
  EXPECT_EQ(+d.separateBlack, 1u);
  EXPECT_EQ(+d.colourRendering, 6u);  // automatic colour takes the mode's rendering
  EXPECT_EQ(d.pens, 22);
  EXPECT_EQ(d.colourClass, 10);
  // 3300 colour lines asked in 10 bands: 10 bands of 336, the last of 276.
  EXPECT_EQ(page->bandCount, 10);
  EXPECT_EQ(page->colourStuff.bandHeight, 336);
  EXPECT_EQ(page->colourStuff.lastBandHeight, 276);
  EXPECT_EQ(page->colourStuff.printableWidth, 2400);
  EXPECT_EQ(page->colourStuff.planeCode, kPlaneColour);
  EXPECT_EQ(page->colourStuff.xPatternFactor, 2);  // (300 + 75) / 150
  // The black plane keeps the colour bands, in its own lines.
  EXPECT_EQ(page->blackStuff.bands, 10);
  // Black has twice the colour resolution, so a band of 336 colour lines is 672 black ones, and
  // the last goes from 276 to 552.
  EXPECT_EQ(page->blackStuff.bandHeight, 672);
  EXPECT_EQ(page->blackStuff.lastBandHeight, 552);
  // The same sum as for colour, in whole numbers: (600 + 75) / 150 is 4.
  EXPECT_EQ(page->blackStuff.xPatternFactor, 4);
  // Black is opened before colour. Other tests rely on this order when they read
  // engine.renderers[1] as the colour plane's, or expect one open after a failure.
  EXPECT_EQ(engine.calls, (Calls{"RBOpenPage plane=1 budget=500000", "RBOpenPage plane=2 budget=500000"}));
  EXPECT_EQ(page->openCount, 2);
  EXPECT_NE(page->blackRB, nullptr);
  EXPECT_NE(page->colourRB, nullptr);
  EXPECT_EQ(job.data->blackPlaneKind, 1);
  EXPECT_EQ(job.data->colourPlaneKind, 4);
}

// 3300 lines in 20 bands are 165 each, taken up to 168. The last black band is checked as a ratio,
// since both planes must end at the same place on the paper.
TEST_F(SetupFixture, BlackBandsScaleFromColourBandsOf168) {
  Mode(600, 600, 1, 300, 300, 1, 20);
  ASSERT_EQ(page->NextBand(job.dc), 0);
  EXPECT_EQ(page->colourStuff.bandHeight, 168);
  EXPECT_EQ(page->blackStuff.bandHeight, 336);
  EXPECT_EQ(page->blackStuff.lastBandHeight, 2 * page->colourStuff.lastBandHeight);
}

// A colour mode of 300 by 300 is replaced by the device's 600 by 600, while 300 by 600 is kept as
// asked. Only the full pair has the special meaning.
TEST_F(SetupFixture, ThreeHundredByThreeHundredMeansTheDeviceResolution) {
  LetterPage(page->data, 600);
  Mode(0, 600, 1, 300, 300, 1, 10);
  ASSERT_EQ(page->NextBand(job.dc), 0);
  EXPECT_EQ(page->data.colourRes[0], 600);
  EXPECT_EQ(page->data.colourRes[1], 600);
  EXPECT_EQ(page->data.blackRes[0], 600);  // a zero word also takes the device's
  Mode(600, 600, 1, 300, 600, 1, 10);
  // InitPage makes the next call a first band again, so that the changed mode is read.
  page->InitPage(job.dc, 1, nullptr);
  ASSERT_EQ(page->NextBand(job.dc), 0);
  EXPECT_EQ(page->data.colourRes[0], 300);
  EXPECT_EQ(page->data.colourRes[1], 600);
}

// One row of the depth table: the two depth codes and the External24 switch go in, and the other
// fields are what the calculation must leave behind.
struct Depth {
  uint16_t colourCode, blackCode, external24;
  LONG result;
  int16_t colourIndex;
  uint16_t bits, planes;
  uint32_t renderer;
  int32_t kind;
  int16_t blackIndex;
};

// The two failing rows show the order of work. Colour code 5 stops before black is looked at, so
// both indexes stay at -1. Black code 2 fails after the colour side is done, so colour index 1 and
// its renderer are already set.
TEST_F(SetupFixture, DepthCodesChooseTheRenderers) {
  const Depth cases[] = {
      {0, 1, 1, 0, -1, 0, 0, 0, 0, 0},
      {1, 1, 1, 0, 1, 1, 3, 4, 2, 0},
      {2, 0, 1, 0, 2, 8, 1, 10, 3, -1},
      {64, 1, 1, 0, 3, 8, 3, kRendExternal24, 4, 0},
      {64, 1, 0, 0, 3, 8, 3, 15, 4, 0},
      {5, 1, 1, -1600, -1, 0, 0, 0, 0, -1},
      {1, 2, 1, -1600, 1, 1, 3, 4, 2, -1},
  };
  for (const Depth& c : cases) {
    StoreCommon(u"External24", c.external24);
    // These fields are reset for each row because a failing calculation leaves the later ones
    // alone. The plane kind is not reset here: the row with colour code 5 expects 0 right after a
    // row that gave 4, so the calculation must clear it itself.
    page->blackIndex = page->colourIndex = -1;
    page->colourBitsPerPixel = page->colourPlanes = 0;
    page->colourRenderer = 0;
    // The codes go into the page's own print mode, as the calculation is called directly and
    // nothing fetches the core's mode first.
    page->data.printMode[kColourDepth] = uint8_t(c.colourCode);
    page->data.printMode[kBlackDepth] = uint8_t(c.blackCode);
    EXPECT_EQ(page->NBResBitDepthRenderCalc(job.dc), c.result) << c.colourCode << "/" << c.blackCode;
    EXPECT_EQ(page->colourIndex, c.colourIndex) << c.colourCode;
    EXPECT_EQ(page->colourBitsPerPixel, c.bits) << c.colourCode;
    EXPECT_EQ(page->colourPlanes, c.planes) << c.colourCode;
    EXPECT_EQ(page->colourRenderer, c.renderer) << c.colourCode;
    EXPECT_EQ(job.data->colourPlaneKind, c.kind) << c.colourCode;
    EXPECT_EQ(page->blackIndex, c.blackIndex) << c.blackCode;
  }
}

// The engine takes the renderer as one value that is either a number or the address of a file
// name. With External24 on, the colour plane gets a name, hence the cast; with it off, the same
// place holds 15.
TEST_F(SetupFixture, External24NamesRender24ToTheEngine) {
  ASSERT_EQ(page->NextBand(job.dc), 0);
  ASSERT_EQ(engine.renderers.size(), 2u);
  EXPECT_EQ(engine.renderers[0], 0u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(engine.renderers[1])), u"render24.dll");
  StoreCommon(u"External24", 0);
  page->DestroyPage(job.dc, 0);
  page->InitPage(job.dc, 1, nullptr);
  // Without this, index 1 would still be the colour plane of the first set-up.
  engine.renderers.clear();
  ASSERT_EQ(page->NextBand(job.dc), 0);
  EXPECT_EQ(engine.renderers[1], 15u);
}

// Two pages of one job are live at once, and destroying the second must remove its own file and
// folder and leave the first page's file in place. The names are copied beforehand, so the checks
// do not depend on what DestroyPage leaves in the page.
TEST_F(SetupFixture, EachPageSpoolsIntoItsOwnPrivateFile) {
  ASSERT_EQ(page->NextBand(job.dc), 0);
  ASSERT_NE(page->spoolFile, nullptr);
  const std::u16string first = page->spoolName;
  EXPECT_EQ(first.rfind(u"C:\\TEMP\\qz", 0), 0u);
  EXPECT_TRUE(FileExists(first.c_str()));
  LONG r = 0;
  DDIPage other(job.dc, 2, page, &r);
  DdiMakeCurrent(job.dc, &other);
  ASSERT_EQ(other.NextBand(job.dc), 0);
  const std::u16string second = other.spoolName;
  EXPECT_NE(first, second);
  EXPECT_TRUE(FileExists(second.c_str()));
  other.DestroyPage(job.dc, 0);
  EXPECT_FALSE(FileExists(second.c_str()));
  EXPECT_TRUE(FileExists(first.c_str()));
  // The page's folder goes with its file.
  EXPECT_FALSE(FileExists(second.substr(0, second.rfind(u'\\')).c_str()));
  DdiMakeCurrent(job.dc, page);
  page->DestroyPage(job.dc, 0);
  EXPECT_FALSE(FileExists(first.c_str()));
}

TEST_F(SetupFixture, AJobWithoutOutputMakesNoSpoolFile) {
  job.dc->jobFlags = 1;
  ASSERT_EQ(page->NextBand(job.dc), 0);
  EXPECT_EQ(page->spoolFile, nullptr);
  char bytes[8] = {};
  // A marker value: without a spool file the callback answers 1, as if it had written, and leaves
  // the caller's offset at 77.
  uint32_t offset = 77;
  EXPECT_EQ(RBPAWriteSpool(reinterpret_cast<void*>(uintptr_t(1)), job.dc, bytes, 8, &offset), 1);
  EXPECT_EQ(offset, 77u);
  EXPECT_EQ(page->spoolBytes, 0u);
}

// The black open fails with -7, which becomes -10. One open in the count shows that colour was not
// tried, and the empty pool3 shows that the memory for the handle was given back.
TEST_F(SetupFixture, AFailedRecordingOpenFreesItsHandleAndSticks) {
  engine.rbOpenAnswer = -7;
  EXPECT_EQ(page->NextBand(job.dc), -10);
  EXPECT_EQ(page->blackRB, nullptr);
  EXPECT_EQ(page->openCount, 1);
  EXPECT_EQ(DdiStickyError(job.dc), -10);
  EXPECT_EQ(job.dc->pool3->GetAmountAllocated(), 0u);
}

// Checks the mapping from the engine's codes to the driver's results. Codes -1 to -8 have their
// own results; -9 lies outside that run and comes out as -16.
TEST(RecordingOpen, EngineCodesAreMapped) {
  const std::pair<int16_t, LONG> cases[] = {{-8, -12}, {-7, -10}, {-6, -11}, {-5, -13}, {-4, -3},
                                            {-3, -5},  {-2, -14}, {-1, -8},  {-9, -16}};
  for (const auto& [code, mapped] : cases) {
    // Each code gets a new job, because the sticky error left by one would still be set for the
    // next.
    FakeEngine engine;
    PageJob job;
    BindFakeEngine(job, &engine);
    engine.rbOpenAnswer = code;
    LONG r = 0;
    DDIPage page(job.dc, 0, nullptr, &r);
    void* handle = nullptr;
    EXPECT_EQ(page.NBOpenRBPage(job.dc, &page.blackStuff, &handle, 0), mapped) << code;
    EXPECT_EQ(DdiStickyError(job.dc), mapped) << code;
    EXPECT_EQ(handle, nullptr);
  }
}

// Three calls take a page to its end. The first sets the page up and starts the prescan in phase
// 1; the second ends the prescan and starts the drawing in phase 2; the third closes the
// recordings, registers the page and makes page 2 current, back in phase 0.
TEST_F(SetupFixture, NextBandTakesThePageThroughItsPasses) {
  // The bytes start as 1, so that a zero afterwards proves the position was written.
  char position[4] = {1, 1, 1, 1};
  char rect[8] = {};
  EXPECT_EQ(ControlNEXTBAND(job.dc, position, rect), 1);
  EXPECT_EQ(DdiPageCounter(job.dc), 1);
  EXPECT_EQ(job.data->prescan, 1);
  EXPECT_EQ(job.data->pagePhase, 1);
  EXPECT_EQ(position[0], 0);
  // The rectangle holds 16-bit words, low byte first, so 2400 arrives as 0x60, 0x09. It covers the
  // whole printable page in colour pixels, not a single band.
  EXPECT_EQ(uint8_t(rect[4]) | uint8_t(rect[5]) << 8, 2400);
  EXPECT_EQ(uint8_t(rect[6]) | uint8_t(rect[7]) << 8, 3300);

  EXPECT_EQ(Answer(), 1);
  EXPECT_EQ(job.data->prescan, 0);
  EXPECT_EQ(job.data->pagePhase, 2);
  EXPECT_EQ(core.calls, (Calls{"PageScanComplete"}));
  const std::u16string spool = page->spoolName;

  // The copy count is set before the third call because the page end passes it to the core, ahead
  // of the registration.
  job.dc->copyCount = 3;
  EXPECT_EQ(Answer(), 1);
  EXPECT_EQ(core.calls, (Calls{"PageScanComplete", "SetCopyCount 3", "RegisterPage"}));
  EXPECT_EQ(engine.calls.back(), "RBClosePage");
  ASSERT_EQ(core.registered.size(), 1u);
  EXPECT_EQ(core.registered[0], page);
  EXPECT_EQ(page->blackRB, nullptr);
  EXPECT_EQ(page->colourRB, nullptr);
  // The registered page keeps its lists for the document.
  EXPECT_TRUE(FileExists(spool.c_str()));
  DDIPage* next = DdiCurrentPage(job.dc);
  ASSERT_NE(next, page);
  EXPECT_EQ(next->pageNumber, 2);
  EXPECT_EQ(static_cast<void*>(job.dc->currentPage), next);
  EXPECT_EQ(job.data->pagePhase, 0);
  EXPECT_EQ(job.data->paletteTaken, 2);
  EXPECT_EQ(+next->data.palette[1], 0x010000u);
  EXPECT_EQ(next->data.media, page->data.media);
  // The recording core only notes the registered page, so the test destroys and deletes it. The
  // spool file must last until then.
  page->DestroyPage(job.dc, 0);
  delete page;
  EXPECT_FALSE(FileExists(spool.c_str()));
  DdiMakeCurrent(job.dc, next);
}

// The same three steps, but the page end neither sets a copy count nor registers the page. A next
// page is still made, and the checks after the third answer look at that one and not at the old
// pointer.
TEST_F(SetupFixture, APageOfAJobWithoutOutputIsDestroyedAtItsEnd) {
  job.dc->jobFlags = 1;
  EXPECT_EQ(Answer(), 1);
  EXPECT_EQ(Answer(), 1);
  EXPECT_EQ(Answer(), 1);
  EXPECT_EQ(core.calls, (Calls{"PageScanComplete"}));
  EXPECT_TRUE(core.registered.empty());
  EXPECT_NE(DdiCurrentPage(job.dc), nullptr);
  EXPECT_EQ(DdiCurrentPage(job.dc)->pageNumber, 2);
}

// A cancel state is answered before the page is touched, -3 for state 2 and -1 for state 1. A
// sticky -10 gives -4 and is reported once; with oldSpooler set the answer is the same but no
// second report is made.
TEST_F(SetupFixture, CancelAndStickyErrorsAnswerByTheTable) {
  DdiSetCancelState(job.dc, 2);
  EXPECT_EQ(int16_t(Answer()), -3);
  EXPECT_EQ(int16_t(Answer()), -3);
  EXPECT_EQ(job.data->pagePhase, 0);  // the page is not touched
  DdiSetCancelState(job.dc, 1);
  EXPECT_EQ(int16_t(Answer()), -1);
  DdiSetCancelState(job.dc, 0);
  DdiSetStickyError(job.dc, -10);
  EXPECT_EQ(int16_t(Answer()), -4);
  EXPECT_EQ(seams.reported, (std::vector<LONG>{-10}));
  job.dc->oldSpooler = 1;
  EXPECT_EQ(int16_t(Answer()), -4);
  EXPECT_EQ(seams.reported.size(), 1u);
}

// Only 0 answers 1; even a positive result such as 5 becomes -1. The list of reported codes shows
// that the results answered with -4 or -5 are reported and the others are not.
TEST_F(SetupFixture, AnswersForInternalResults) {
  const std::pair<LONG, int16_t> cases[] = {{0, 1},    {-503, -5}, {-502, -4}, {-10, -4},   {-501, -3},
                                            {-500, -2}, {-6, -2},   {-1600, -1}, {-1604, -1}, {5, -1}};
  for (const auto& [result, answer] : cases) EXPECT_EQ(NextBandAnswer(job.dc, result), answer) << result;
  EXPECT_EQ(seams.reported, (std::vector<LONG>{-503, -502, -10}));
}

// The fields are first set to values a fresh job would not have, so that the checks show the reset
// itself and not values left from the start.
TEST_F(SetupFixture, ResetDriverDataStartsTheJobAgain) {
  DdiSetPageCounter(job.dc, 5);
  DdiSetCancelState(job.dc, 2);
  page->data.jobFlags = 9;
  job.data->paletteTaken = 70;
  job.data->forcedColour = 1;
  EXPECT_EQ(ResetDriverData(job.dc), 0);
  EXPECT_EQ(DdiPageCounter(job.dc), 0);
  EXPECT_EQ(DdiCancelState(job.dc), 0);
  EXPECT_EQ(page->data.jobFlags, 0);
  EXPECT_EQ(job.data->paletteTaken, 2);
  EXPECT_EQ(job.data->paletteTop, 1);
  EXPECT_EQ(job.data->forcedColour, 0);
  EXPECT_EQ(job.data->paletteCollection, 1);
  EXPECT_EQ(+page->data.palette[0], 0u);
  EXPECT_EQ(+page->data.palette[255], 0xFFFFFFu);
  EXPECT_EQ(+page->data.palette[254], 0xFEFFFFu);
  // An unused entry holds a value wider than 24 bits, so it cannot match a real colour.
  EXPECT_EQ(+page->data.palette[100], 0xFFFFFFFFu);
}

// The same mode gives colour class 10 without this paper bit; with it, colour is forced and the
// class is 12.
TEST_F(SetupFixture, BannerPaperIsAlwaysColour) {
  page->data.paperBits[0] = 0x20000;
  ASSERT_EQ(page->NextBand(job.dc), 0);
  EXPECT_EQ(job.data->forcedColour, 1);
  EXPECT_EQ(page->data.colourClass, 12);
}

// --- Callbacks --------------------------------------------------------------

struct CallbackFixture : ::testing::Test {
  FakeEngine engine;
  PageJob job;
  DDIPage* page = nullptr;

  // The callbacks find the page through the job, so a current page is enough here and no print
  // mode or band set-up is needed.
  void SetUp() override {
    BindFakeEngine(job, &engine);
    LONG r = 0;
    page = new DDIPage(job.dc, 0, nullptr, &r);
    DdiMakeCurrent(job.dc, page);
  }
};

// A null page argument means recording and draws on pool1; a page means playback and draws on
// pool2. Recording memory must come zeroed. The free call is not told the pool, yet both pools
// must end at 0.
TEST_F(CallbackFixture, RecordingMemoryComesFromTheFirstPoolAndPlaybackFromTheSecond) {
  const uintptr_t recording = RBPAGlobalAlloc(job.dc, nullptr, 0, 100);
  ASSERT_NE(recording, 0u);
  EXPECT_GE(job.dc->pool1->GetAmountAllocated(), 100u);
  EXPECT_EQ(job.dc->pool2->GetAmountAllocated(), 0u);
  const auto* bytes = static_cast<const uint8_t*>(RBPAGlobalLock(job.dc, recording));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(bytes[i], 0);
  RBPAGlobalUnLock(job.dc, recording);
  const uintptr_t playback = RBPAGlobalAlloc(job.dc, page, 0, 200);
  ASSERT_NE(playback, 0u);
  EXPECT_GE(job.dc->pool2->GetAmountAllocated(), 200u);
  // Growing the block from 200 to 400 bytes must keep the handle, since the engine may go on using
  // the old value.
  EXPECT_EQ(RBPAGlobalReAlloc(job.dc, nullptr, playback, 400, 0), playback);
  EXPECT_EQ(RBPAGlobalFree(job.dc, recording, nullptr), 0u);
  EXPECT_EQ(RBPAGlobalFree(job.dc, playback, nullptr), 0u);
  EXPECT_EQ(job.dc->pool1->GetAmountAllocated(), 0u);
  EXPECT_EQ(job.dc->pool2->GetAmountAllocated(), 0u);
}

// The filler takes up pool2 so that 5000 bytes do not fit at first. Both planes are compacted,
// colour before black, even though the colour step alone frees the room, and the second try then
// succeeds in pool2.
TEST_F(CallbackFixture, AFullSecondPoolCompactsColourThenBlackAndTriesAgain) {
  CSMemBlock* filler = nullptr;
  ASSERT_GE(job.dc->pool2->NewBlockA(999000, 0, &filler, __FILE__, __LINE__), 0);
  int colourTag = 0, blackTag = 0;
  // The addresses of two locals serve as handles; the fake engine only compares them.
  page->colourRL = &colourTag;
  page->blackRL = &blackTag;
  engine.onCompact = [&](void* handle) {
    if (handle == &colourTag && filler) {
      delete filler;
      filler = nullptr;
    }
  };
  const uintptr_t block = RBPAGlobalAlloc(job.dc, page, 0, 5000);
  ASSERT_NE(block, 0u);
  EXPECT_EQ(engine.compacted, (std::vector<void*>{&colourTag, &blackTag}));
  EXPECT_EQ(job.dc->pool2->GetAmountAllocated(), RBPAGlobalLock(job.dc, block) ? 5000u : 0u);
  RBPAGlobalFree(job.dc, block, nullptr);
  // The tags are locals of this test, so the page must not keep their addresses.
  page->colourRL = page->blackRL = nullptr;
}

// After a sticky error the engine is not called for compaction. The allocation still succeeds, and
// pool2 staying at 999000 shows that the block came from elsewhere; RBPAGlobalFree has to take
// such a block too.
TEST_F(CallbackFixture, WithAStickyErrorNothingIsCompactedAndTheHeapServes) {
  CSMemBlock* filler = nullptr;
  ASSERT_GE(job.dc->pool2->NewBlockA(999000, 0, &filler, __FILE__, __LINE__), 0);
  int colourTag = 0;
  page->colourRL = &colourTag;
  DdiSetStickyError(job.dc, -3);
  EXPECT_EQ(RBPARLCompactAll(job.dc, nullptr, 100), 0u);
  const uintptr_t block = RBPAGlobalAlloc(job.dc, page, 0, 5000);
  ASSERT_NE(block, 0u);
  EXPECT_TRUE(engine.compacted.empty());
  EXPECT_EQ(job.dc->pool2->GetAmountAllocated(), 999000u);
  RBPAGlobalFree(job.dc, block, nullptr);
  delete filler;
  page->colourRL = nullptr;
}

// The offset handed back is where the write began: 10 bytes at 0, then 6 at 10. Each plane
// remembers the start of its own latest write, while spoolBytes counts both planes together.
TEST_F(CallbackFixture, SpoolWritesRecordEachPlanesOffset) {
  page->spoolFile = CreateFileW(u"C:\\TEMP\\spooltest.tmp", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(page->spoolFile, INVALID_HANDLE_VALUE);
  std::u16string name = u"C:\\TEMP\\spooltest.tmp";
  std::copy(name.begin(), name.end(), page->spoolName);
  char bytes[16] = {};
  uint32_t offset = 99;
  EXPECT_EQ(RBPAWriteSpool(reinterpret_cast<void*>(uintptr_t(1)), job.dc, bytes, 10, &offset), 1);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(RBPAWriteSpool(reinterpret_cast<void*>(uintptr_t(2)), job.dc, bytes, 6, &offset), 1);
  EXPECT_EQ(offset, 10u);
  EXPECT_EQ(page->blackSpoolOffset, 0u);
  EXPECT_EQ(page->colourSpoolOffset, 10u);
  EXPECT_EQ(page->spoolBytes, 16u);
  EXPECT_EQ(GetFileSize(page->spoolFile, nullptr), 16u);
  // A write after a playback's read (which moves the file pointer) still
  // goes to the end.
  LONG high = 0;
  SetFilePointer(page->spoolFile, 4, &high, FILE_BEGIN);
  EXPECT_EQ(RBPAWriteSpool(reinterpret_cast<void*>(uintptr_t(1)), job.dc, bytes, 5, &offset), 1);
  // The file pointer stood at 4, but the five bytes begin at 16 and bring the file to 21.
  EXPECT_EQ(offset, 16u);
  EXPECT_EQ(page->blackSpoolOffset, 16u);
  EXPECT_EQ(GetFileSize(page->spoolFile, nullptr), 21u);
}

TEST_F(CallbackFixture, AShortSpoolWriteDeletesTheFileAndSticks) {
  const std::u16string name = u"C:\\TEMP\\short.tmp";
  HANDLE made = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  // A handle that cannot write stands for a full disk.
  page->spoolFile = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(page->spoolFile, INVALID_HANDLE_VALUE);
  // The page needs the name as well as the handle, because the failed write must also delete the
  // file.
  std::copy(name.begin(), name.end(), page->spoolName);
  char bytes[16] = {};
  uint32_t offset = 0;
  EXPECT_EQ(RBPAWriteSpool(reinterpret_cast<void*>(uintptr_t(1)), job.dc, bytes, 16, &offset), 0);
  EXPECT_EQ(DdiStickyError(job.dc), -10);
  EXPECT_EQ(page->spoolFile, nullptr);
  EXPECT_FALSE(FileExists(name.c_str()));
  // Once the job failed, nothing more is written.
  EXPECT_EQ(RBPAWriteSpool(reinterpret_cast<void*>(uintptr_t(1)), job.dc, bytes, 16, &offset), 0);
}

}  // namespace

namespace {

// The third call closes the recordings, black first. Its failure gives -1, clears the black
// handle, leaves colour open and keeps the page current and unregistered.
TEST_F(SetupFixture, AFailedRecordingCloseAnswersNoAndKeepsThePage) {
  EXPECT_EQ(Answer(), 1);
  EXPECT_EQ(Answer(), 1);
  engine.rbCloseAnswer = -2;
  EXPECT_EQ(int16_t(Answer()), -1);
  EXPECT_EQ(DdiCurrentPage(job.dc), page);
  EXPECT_EQ(page->blackRB, nullptr);
  EXPECT_NE(page->colourRB, nullptr);  // closed when the page is destroyed
  EXPECT_TRUE(core.registered.empty());
}

// Only the exact value "Yes" is acted on and then overwritten with "No", so that it does not fire
// on the next call. The lower-case "yes" is left as it was.
TEST_F(SetupFixture, TheTestHookFiresOnceOnAnExactYes) {
  for (const char16_t* value : {u"yes", u"Yes"}) {
    CISErr err = CISErrOK;
    CrossInstanceStore store(&err, u"TestAutomation", 9, CISTypeNamed, u"backdoor.ini");
    ASSERT_EQ(err, CISErrOK);
    store.StoreStr(u"TestAutoActive", value);
    EXPECT_EQ(page->NBDoTestAuto(job.dc), 0);
    WCHAR after[8] = {};
    store.RetrieveStr(u"TestAutoActive", after, 8);
    EXPECT_EQ(std::u16string(after), std::u16string(value) == u"Yes" ? u"No" : u"yes");
  }
}

TEST_F(SetupFixture, AFailedFinalRenderingStillDeletesTheSpoolFile) {
  ASSERT_EQ(page->NextBand(job.dc), 0);
  const std::u16string spool = page->spoolName;
  // The recordings are closed by hand, since this test goes straight to Render without the page
  // end.
  EXPECT_EQ(ClosePlaneHandles(), 0);
  engine.bandAnswers = {{1, -5}};
  // The engine's failure comes back as -14, and the clean-up must still run: the file is deleted,
  // its handle cleared and the band pointer null.
  EXPECT_EQ(page->Render(job.dc, 1, 1), -14);
  EXPECT_FALSE(FileExists(spool.c_str()));
  EXPECT_EQ(page->spoolFile, nullptr);
  EXPECT_EQ(static_cast<void*>(job.dc->blackBand), nullptr);
}

}  // namespace
