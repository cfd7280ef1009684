// The renderer's page calls over a fake engine and a recording encapsulator.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <nt/kernel.h>

#include "bitmapobj.h"
#include "crossinstancestore.h"
#include "cap_format.h"
#include "csmemblk.h"
#include "null_encapsulator.h"
#include "page_data.h"
#include "printmode.h"
#include "render_mode.h"
#include "vp_renderer.h"
#include "vpcaps_records.h"

namespace {

// Kept outside the engine, because the renderer owns the engine and destroys it, and endJob is
// read after that.
struct EngineLog {
  int startJob = 0, endJob = 0, startPage = 0, endPage = 0, skipped = 0;
};

// Counts the calls and answers 0 to each. Halftoning changes nothing, so what reaches the
// encapsulator depends only on the renderer and on the bits a test puts in the bands.
class FakeEngine : public RendererEngine {
 public:
  explicit FakeEngine(EngineLog* log) : log_(log) {}
  LONG StartJob(void*) override { return ++log_->startJob, 0; }
  LONG EndJob(void*) override { return ++log_->endJob, 0; }
  LONG StartPage(void*) override { return ++log_->startPage, 0; }
  LONG EndPage(void*) override { return ++log_->endPage, 0; }
  LONG SetConfiguration(const HalftoneConfig*, void*) override { return 0; }
  LONG HalfToneBand(int, void*) override { return 0; }
  LONG SkipWhiteSpace(int rows, void*) override { return log_->skipped += rows, 0; }

 private:
  EngineLog* log_;
};

// Keeps copies of what the renderer hands over, since the pointers need not stay valid after the
// call. Calls it does not override go to the null encapsulator.
class Recorder : public NullEncapsulator {
 public:
  explicit Recorder(long* err)
      : NullEncapsulator(nullptr, const_cast<WCHAR*>(u"LPT1:"), const_cast<WCHAR*>(u"P"), err) {}
  LONG SetupPage(USHORT x, USHORT y, ULONG word) override {
    setup = {x, y, USHORT(word)};
    return 0;
  }
  LONG SetGraphicsMode(GraphicsModeRecord* r, int) override {
    std::memcpy(&record, r, sizeof(record));
    return 0;
  }
  LONG BeginRasterRow(int slots, int, int* last, ULONG flags) override {
    // In these tests the second number is -1 for a row without ink, 0 for ink in a single plane
    // and 3 for ink in the black plane of four.
    rows.push_back({slots, *last, int(flags)});
    return 0;
  }
  LONG EndPage() override { return ++ended, 0; }
  LONG SendText(const TEXTLISTELM* e) override {
    text = *e;
    // An unusual result, so that a test can see ReceiveText pass it on.
    return 7;
  }
  TEXTLISTELM text{};
  std::vector<USHORT> setup;
  GraphicsModeRecord record{};
  std::vector<std::vector<int>> rows;
  int ended = 0;
};

using rendertest::ModePlane;

// Holds a renderer over the fake engine, with the page data and format it works from. A test calls
// Mode, Start and SetGraphicsMode in that order before it sends bands, and EndPage to finish.
struct Renderer : testing::Test {
  void Mode(std::initializer_list<ModePlane> planes, uint16_t source, uint32_t treatment = 0) {
    rendertest::WriteMode(page, planes, source, treatment);
  }
  // The fill has to be the blank value of the mode in use: BlackOnlyPage fills with 0 and sets a
  // bit for ink, while the tests with colour planes fill with 0xFF and clear one.
  std::unique_ptr<BITMAP_OBJ> Band(USHORT w, USHORT h, USHORT planes, USHORT bits, uint8_t fill) {
    LONG result = 1;
    auto b = std::make_unique<BITMAP_OBJ>(nullptr, w, h, planes, bits, 0, &result, fill, 1);
    EXPECT_EQ(result, 0);
    return b;
  }
  LONG Start(BITMAP_OBJ* black, BITMAP_OBJ* colour) {
    // The last three words reach SetupPage as x 600, y 300 and word 7.
    const USHORT words[5] = {1, 2, 7, 600, 300};
    return renderer->StartPage(enc.get(), &pool, &page, black, colour, &format, 5, nullptr, words);
  }

  EngineLog log;
  long err = 1;
  // Declared after the log, so it is destroyed first and the engine can still count its EndJob.
  std::unique_ptr<VPRenderer> renderer = std::make_unique<VPRenderer>(std::make_unique<FakeEngine>(&log), err);
  long encErr = 0;
  std::unique_ptr<Recorder> enc = std::make_unique<Recorder>(&encErr);
  CSMemCollection pool;
  PUBLICPAGEDATA page{};
  PAPERFORMAT format{{2550, 3300, 30, 0, 40, 0, 75, 75, 90, 90, 0, 0}};
};

// Without an engine the constructor still completes, but reports kEngineNotLoaded.
TEST(RendererJob, NoEngineNoJob) {
  long err = 0;
  VPRenderer r(nullptr, err);
  EXPECT_EQ(err, kEngineNotLoaded);
}

TEST_F(Renderer, BlackOnlyPage) {
  ASSERT_EQ(err, 0);
  EXPECT_EQ(log.startJob, 1);
  Mode({{0, 600, 600, 2}}, 0);
  auto black = Band(64, 5, 1, 1, 0);
  ASSERT_EQ(Start(black.get(), nullptr), 0);
  EXPECT_EQ(enc->setup, (std::vector<USHORT>{600, 300, 7}));
  // The expected origins equal 75 - 30 = 45 and 90 - 40 = 50 of the numbers in format.
  EXPECT_EQ(renderer->TextXOrigin(), 45);
  EXPECT_EQ(renderer->TextYOrigin(), 50);
  EXPECT_EQ(log.startPage, 1);
  EXPECT_FALSE(renderer->HasFilter());
  ASSERT_EQ(renderer->SetGraphicsMode(&page, nullptr, 0, 0, black.get(), 600, 600), 0);
  EXPECT_EQ(+enc->record.planeCount, 1);
  EXPECT_EQ(+enc->record.entries[0].xRes, 600);
  EXPECT_EQ(+enc->record.entries[0].depthCode, 2u);
  EXPECT_EQ(renderer->BlackBitmap(), nullptr);  // black-band word 1 with source code 0

  // Inks the leftmost pixel of row 2; the other four rows stay blank.
  static_cast<uint8_t*>(black->Header()->bits)[2 * black->Header()->widthBytes] = 0x80;
  SHORT out1 = 0, out2 = 0;
  ASSERT_EQ(renderer->ReceiveBitmaps(&page, 1, 0, nullptr, 0, 0, 100, black.get(), 600, 600, &out1, &out2), 0);
  ASSERT_EQ(enc->rows.size(), 5u);
  EXPECT_EQ(enc->rows[0], (std::vector<int>{1, -1, 6}));  // flags word 1: mirrored rows
  EXPECT_EQ(enc->rows[2], (std::vector<int>{1, 0, 6}));
  // Both positions move on by the rows of the band, 100 + 5.
  EXPECT_EQ(out1, 105);
  EXPECT_EQ(out2, 105);

  // A blank band is given in 1/2400 inch and turned into rows at this resolution: 240 * 600 / 2400
  // = 60.
  page.blackRes[1] = 600;
  ASSERT_EQ(renderer->ReceiveBlankBand(240), 0);
  EXPECT_EQ(log.skipped, 60);
  ASSERT_EQ(renderer->EndPage(), 0);
  EXPECT_EQ(log.endPage, 1);
  EXPECT_EQ(enc->ended, 1);
  // The engine's job ends with the renderer, not with the page.
  renderer.reset();
  EXPECT_EQ(log.endJob, 1);
}

// With capture switched on, the renderer's own bands reach the capture
// folder: one front-end black file per page.
TEST_F(Renderer, CapturesTheBandsItReceives) {
  CISErr e = CISErrOK;
  {
    CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u"");
    ASSERT_EQ(e, CISErrOK);
    unsigned short on = 1;
    ASSERT_EQ(s.StoreWord(u"ImageProfile", on), CISErrOK);
    ASSERT_EQ(s.StoreWord(u"IPP_FrontEnd", on), CISErrOK);
    ASSERT_EQ(s.StoreStr(u"IPP_Path", u"C:\\CAPTURE\\"), CISErrOK);
  }
  ASSERT_TRUE(CreateDirectoryW(u"C:\\CAPTURE", nullptr));
  // The fixture's renderer was built before the capture words were stored, so a new one is made
  // now that they and the folder exist.
  renderer = std::make_unique<VPRenderer>(std::make_unique<FakeEngine>(&log), err);
  ASSERT_EQ(err, 0);
  Mode({{0, 600, 600, 2}}, 0);
  auto black = Band(64, 5, 1, 1, 0);
  ASSERT_EQ(Start(black.get(), nullptr), 0);
  ASSERT_EQ(renderer->SetGraphicsMode(&page, nullptr, 0, 0, black.get(), 600, 600), 0);
  SHORT out1 = 0, out2 = 0;
  ASSERT_EQ(renderer->ReceiveBitmaps(&page, 1, 0, nullptr, 0, 0, 100, black.get(), 600, 600, &out1, &out2), 0);
  ASSERT_EQ(renderer->EndPage(), 0);
  WIN32_FIND_DATAW data;
  // One match is enough here; neither the number of files nor their content is checked.
  HANDLE find = FindFirstFileW(u"C:\\CAPTURE\\*.ipp", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
}

TEST_F(Renderer, TextMovesByTheOriginAndTakesItsSize) {
  Mode({{0, 600, 600, 2}}, 0);
  auto black = Band(64, 5, 1, 1, 0);
  ASSERT_EQ(Start(black.get(), nullptr), 0);
  // The size of 99 is replaced: the last number, 3, is a divisor, giving 600 * 4 / 3 = 800. A
  // divisor of 0 gives size 0 instead of a division.
  const TEXTLISTELM element{10, 20, 99, 3};
  EXPECT_EQ(renderer->ReceiveText(&element), 7);
  EXPECT_EQ(enc->text.x, 10 + renderer->TextXOrigin());
  EXPECT_EQ(enc->text.y, 20 + renderer->TextYOrigin());
  EXPECT_EQ(enc->text.size, 600 * 4 / 3);
  const TEXTLISTELM noDivisor{0, 0, 99, 0};
  renderer->ReceiveText(&noDivisor);
  EXPECT_EQ(enc->text.size, 0);
  EXPECT_EQ(renderer->ReceiveText(nullptr), -4);
  renderer->EndPage();
}

// The filter needs colour planes as well as a treatment that asks for it. It keeps back the last
// row of a band, which goes out later.
TEST_F(Renderer, FilterOnlyWithColourPlanes) {
  auto colour = Band(64, 4, 3, 1, 0xFF);
  Mode({{0, 300, 300, 2}}, 0, 2);  // a treatment with the filter but no colour planes
  ASSERT_EQ(Start(nullptr, colour.get()), 0);
  EXPECT_FALSE(renderer->HasFilter());
  // Starting the page also wipes the treatment in the page data, so later readers of the mode do
  // not see a filter that is not running.
  EXPECT_EQ(PageMode(page).U32(capfmt::kModeBlackTreatment), 0u);
  renderer->EndPage();

  Mode({{0, 300, 300, 2}, {2, 300, 300, 1}, {4, 300, 300, 1}, {6, 300, 300, 1}}, 1, 4);
  ASSERT_EQ(Start(nullptr, colour.get()), 0);
  EXPECT_TRUE(renderer->HasFilter());
  ASSERT_EQ(renderer->SetGraphicsMode(&page, colour.get(), 300, 300, nullptr, 0, 0), 0);
  // No black band was passed in, so this bitmap is the renderer's own.
  ASSERT_NE(renderer->BlackBitmap(), nullptr);
  EXPECT_EQ(+enc->record.planeCount, 4);
  ASSERT_EQ(renderer->ReceiveBitmaps(&page, 0, 0, colour.get(), 300, 300, 0, nullptr, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(enc->rows.size(), 3u);  // the filter holds the band's last row
  EXPECT_EQ(enc->rows[0], (std::vector<int>{4, -1, 2}));
  ASSERT_EQ(renderer->EndPage(), 0);
  EXPECT_EQ(enc->rows.size(), 4u);  // sent at page end
}

// A blank band must first send the row the filter still holds, or that row would land below the
// gap.
TEST_F(Renderer, CarryRowsMeetTheFlushAtABlankBand) {
  Mode({{0, 300, 300, 2}, {2, 300, 300, 1}, {4, 300, 300, 1}, {6, 300, 300, 1}}, 1, 2);
  auto colour = Band(64, 2, 3, 1, 0xFF);
  auto black = Band(64, 2, 1, 1, 0xFF);  // 0 = ink
  ASSERT_EQ(Start(black.get(), colour.get()), 0);
  ASSERT_TRUE(renderer->HasFilter());
  ASSERT_EQ(renderer->SetGraphicsMode(&page, colour.get(), 300, 300, black.get(), 300, 300), 0);
  static_cast<uint8_t*>(black->Header()->bits)[black->Header()->widthBytes] = 0x7F;  // its last row
  ASSERT_EQ(renderer->ReceiveBitmaps(&page, 0, 0, colour.get(), 300, 300, 0, black.get(), 300, 300, nullptr,
                                     nullptr), 0);
  // Of the two rows one is sent and the other, with the ink, is held.
  ASSERT_EQ(enc->rows.size(), 1u);
  page.blackRes[1] = 300;
  ASSERT_EQ(renderer->ReceiveBlankBand(2400), 0);
  ASSERT_EQ(enc->rows.size(), 2u);
  EXPECT_EQ(enc->rows[1], (std::vector<int>{4, 3, 2}));  // the kept last black row has ink
  // 2400 * 300 / 2400 = 300 rows.
  EXPECT_EQ(log.skipped, 300);
  renderer->EndPage();
  EXPECT_EQ(enc->rows.size(), 2u);  // nothing held any more
}

// A mode without bands is accepted with a plane count of 0, and the depth of 16 is entered as code
// 1. A band that arrives all the same is refused with -1500 before any row is sent.
TEST_F(Renderer, NoBandsAndUnknownDepths) {
  Mode({{0, 600, 600, 16}}, 0);
  ASSERT_EQ(Start(nullptr, nullptr), 0);
  ASSERT_EQ(renderer->SetGraphicsMode(&page, nullptr, 300, 300, nullptr, 0, 0), 0);
  EXPECT_EQ(+enc->record.planeCount, 0);
  EXPECT_EQ(+enc->record.entries[0].xRes, 300);  // the colour pair stands first without a black band
  EXPECT_EQ(+enc->record.entries[1].depthCode, 1u);
  auto black = Band(64, 2, 1, 1, 0);
  EXPECT_EQ(renderer->ReceiveBitmaps(&page, 0, 0, nullptr, 0, 0, 0, black.get(), 600, 600, nullptr, nullptr),
            -1500);
  EXPECT_TRUE(enc->rows.empty());
  renderer->EndPage();
}

}  // namespace
