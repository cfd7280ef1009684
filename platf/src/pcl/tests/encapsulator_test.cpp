#include <gtest/gtest.h>

#include <nt/module.h>
#include <nt/profile.h>

#include <string>

#include <pagescan.h>

#include "encapsulator_fixture.h"

namespace {

using pcltest::EncapsulatorTest;
using pcltest::M;
using pcltest::Scan;
using pcltest::TestEncapsulator;

// What a page of two rows looks like with the default options.
TEST_F(EncapsulatorTest, GoldenJob) {
  auto e = Make();
  ASSERT_EQ(BeginJob(*e), 0);
  EXPECT_EQ(e->stream, std::string(600, '\0') + M(7) + M(1) + M(0) + M(2));
  e->stream.clear();
  ASSERT_EQ(e->BeginPage(&page, 1, &dc), 0);
  ASSERT_EQ(e->SetupPage(300, 300, 300), 0);
  EXPECT_EQ(e->stream, M(4) + M(34) + M(15) + M(38) + M(39) + M(45) + M(69) + M(58) +
                           std::string("\x1b*o5W\x07\x08\x00\x00\x01", 10) + M(65) + "\x1b&u300D");
  e->stream.clear();
  PAPERFORMAT f{};
  ASSERT_EQ(caps->GetPaperFormat(&f, page.paperBits[0], 0, 300, 300, 1, 0, 0), 0);
  ASSERT_EQ(e->TopOfPage(), 0);
  EXPECT_EQ(e->stream, "\x1b*p" + std::to_string(f.words[6] - f.words[2]) + "X\x1b*p" +
                           std::to_string(f.words[8] - f.words[4]) + "Y");

  uint8_t record[pcl::kRasterFormatBytes] = {};
  pcl::RasterFormat format;
  format.count = 1;
  format.components[0] = {300, 300, 1};
  pcl::WriteRasterFormat(format, record);
  e->stream.clear();
  ASSERT_EQ(e->SetGraphicsMode(reinterpret_cast<GraphicsModeRecord*>(record), 0), 0);
  std::vector<uint8_t> row(300, 0);
  row[10] = 0xAA;
  for (int y = 0; y < 2; ++y) {
    int last = 0;
    ASSERT_EQ(e->BeginRasterRow(1, 1, &last, 0), 0);
    std::vector<uint8_t> copy = row;
    ASSERT_EQ(e->SendPlaneRow(copy.data(), 300, 1, 0), 0);
  }
  ASSERT_EQ(e->EndPage(), 0);
  std::string raster = e->stream;
  EXPECT_EQ(raster.substr(0, 13), std::string("\x1b*g8W\x02\x01\x01\x2c\x01\x2c\x00\x02", 13));
  const std::string end = std::string("0Y") + "\x1b*rC" + M(5) + M(6);
  EXPECT_EQ(raster.substr(raster.size() - end.size()), end);
  pclstream::StreamCapture capture;
  ASSERT_TRUE(pcltest::Decode(raster, capture).ok());
  ASSERT_EQ(capture.pages.size(), 1u);
  ASSERT_EQ(capture.pages[0].rows.size(), 2u);
  EXPECT_EQ(capture.pages[0].rows[1].planes[0], row);

  e->stream.clear();
  ASSERT_EQ(e->FinishPage(), 0);
  std::string* out = &e->stream;
  ASSERT_EQ(e->EndJob(0), 0);
  EXPECT_EQ(*out, M(3) + M(1));
}

TEST_F(EncapsulatorTest, RowResolutionFailsAfterTheOrientation) {
  auto e = Make();
  ASSERT_EQ(BeginJob(*e), 0);
  ASSERT_EQ(e->BeginPage(&page, 1, &dc), 0);
  e->stream.clear();
  page.blackRes[1] = 200;
  EXPECT_EQ(e->SetupPage(300, 300, 200), pcl::kBadRowResolution);
  EXPECT_EQ(e->stream, M(4) + M(34) + M(15) + M(38) + M(39) + M(45) + M(69));
  page.blackRes[1] = 300;
  page.quality = 3;
  e->stream.clear();
  EXPECT_EQ(e->SetupPage(300, 300, 300), pcl::kBadQuality);
  EXPECT_EQ(e->stream.substr(e->stream.size() - M(58).size()), M(58));
  e->EndJob(1);
  // Both failures went to the error record; the last one stays.
  WCHAR value[64];
  GetPrivateProfileStringW(u"Common", u"0ErrorGlobalReturn", u"", value, 64, u"statmon.INI");
  EXPECT_EQ(std::u16string(value), u"-1208");
  GetPrivateProfileStringW(u"Common", u"0ErrorSourceFile", u"", value, 64, u"statmon.INI");
  EXPECT_EQ(std::u16string(value), u"pcldencp");
}

TEST_F(EncapsulatorTest, BannerPaperEntries) {
  auto e = Make();
  ASSERT_EQ(BeginJob(*e), 0);
  page.paperSize = 271;
  page.media = 4;
  ASSERT_EQ(e->BeginPage(&page, 1, &dc), 0);
  e->stream.clear();
  ASSERT_EQ(e->EncapsulatePick(&page, &dc), 0);
  EXPECT_EQ(e->stream, M(4) + M(36) + M(16) + M(42));
  e->stream.clear();
  ASSERT_EQ(e->EndPage(), 0);
  EXPECT_EQ(e->stream, "\x1b*rC" + M(6));
  std::string* out = &e->stream;
  out->clear();
  ASSERT_EQ(e->EndJob(0), 0);
  EXPECT_EQ(*out, M(37) + M(3) + M(1));
}

// The trailer's failure comes first, then the close's.
TEST_F(EncapsulatorTest, EndJobResult) {
  {
    auto e = Make();
    e->closeResult = kPathCloseWithoutOpen;
    ASSERT_EQ(BeginJob(*e), 0);
    EXPECT_EQ(e->EndJob(0), kPathCloseWithoutOpen);
    // The path is gone: a second end has nothing to close.
    EXPECT_EQ(e->EndJob(0), 0);
  }
  {
    auto e = Make();
    e->closeResult = kPathCloseWithoutOpen;
    ASSERT_EQ(BeginJob(*e), 0);
    e->path->failWrites = true;
    EXPECT_EQ(e->EndJob(0), kPathSpoolerWriteFailed);
  }
  {
    auto e = Make();
    ASSERT_EQ(BeginJob(*e), 0);
    ASSERT_EQ(e->BeginPage(&page, 1, &dc), 0);
    // Abort: the job header again, then the close result.
    e->stream.clear();
    std::string* out = &e->stream;
    EXPECT_EQ(e->EndJob(1), 0);
    EXPECT_EQ(*out, std::string(600, '\0') + M(7));
  }
}

TEST_F(EncapsulatorTest, OptionByteZeroSendsNoOptionalEntry) {
  auto e = Make();
  ASSERT_EQ(e->SetOptions(0), 0);
  ASSERT_EQ(BeginJob(*e), 0);
  EXPECT_EQ(e->stream, M(7));
  ASSERT_EQ(e->BeginPage(&page, 1, &dc), 0);
  e->stream.clear();
  ASSERT_EQ(e->EndPage(), 0);
  EXPECT_EQ(e->stream, "\x1b*rC" + M(6));
  std::string* out = &e->stream;
  out->clear();
  ASSERT_EQ(e->EndJob(0), 0);
  EXPECT_EQ(*out, "");
}

// 90 degrees sends entry 72; 180 sends no orientation and keeps the state,
// so the rotated moves of the page before still apply.
TEST_F(EncapsulatorTest, RotationByPage) {
  auto e = Make();
  ASSERT_EQ(BeginJob(*e), 0);
  ASSERT_EQ(e->BeginPage(&page, 1, &dc), 0);
  page.gdiFormat[10] = 90;
  e->stream.clear();
  ASSERT_EQ(e->SetupPage(300, 300, 300), 0);
  EXPECT_NE(e->stream.find(M(45) + M(72) + M(58)), std::string::npos);
  page.gdiFormat[10] = 180;
  e->stream.clear();
  ASSERT_EQ(e->SetupPage(300, 300, 300), 0);
  EXPECT_NE(e->stream.find(M(45) + M(58)), std::string::npos);
  uint8_t record[pcl::kRasterFormatBytes] = {};
  pcl::RasterFormat format;
  format.count = 1;
  format.components[0] = {300, 300, 1};
  pcl::WriteRasterFormat(format, record);
  ASSERT_EQ(e->SetGraphicsMode(reinterpret_cast<GraphicsModeRecord*>(record), 0), 0);
  e->stream.clear();
  ASSERT_EQ(e->SkipVertical(0, 80), 0);
  EXPECT_EQ(e->stream, "\x1b*p+10X");
  e->EndJob(1);
}

// With a page scan the pick names a black-only page for plain media
// without colour, else a colour page.
TEST_F(EncapsulatorTest, PickByPageColour) {
  auto e = Make();
  Scan scan;
  e->scan = &scan;
  ASSERT_EQ(BeginJob(*e), 0);
  struct Case {
    bool colour;
    uint16_t media;
    int entry;
  } cases[] = {{false, 0, 78}, {false, 1, 78}, {true, 0, 77}, {false, 2, 77}};
  for (const Case& c : cases) {
    scan.colour = c.colour;
    page.media = c.media;
    e->stream.clear();
    ASSERT_EQ(e->EncapsulatePick(&page, &dc), 0);
    const std::string head = M(4) + M(34) + M(c.entry) + M(15);
    EXPECT_EQ(e->stream.substr(0, head.size()), head);
  }
  e->EndJob(1);
}

// The page's own scan record, as the graphics driver made and filled it,
// decides the pick; a page without one, or whose record is gone, picks
// without a colour entry.
TEST_F(EncapsulatorTest, PickAsksThePagesScanRecord) {
  auto e = Make();
  ASSERT_EQ(BeginJob(*e), 0);
  page.gdiFormat[0] = 2550;
  page.gdiFormat[1] = 3300;
  auto pick = [&](ULONG handle) {
    page.scanInfo = handle;
    e->stream.clear();
    EXPECT_EQ(e->EncapsulatePick(&page, &dc), 0);
    return e->stream.substr(0, (M(4) + M(34) + M(78)).size());
  };
  ULONG handle = 0;
  ASSERT_EQ(PSICreate(&dc, &page, &handle), 0);
  PSObject text{100, 100, 400, 140, {1, 0, 0, 0, 0, 0}};
  ASSERT_EQ(PSIRegisterObject(handle, &text, &dc, &page), 0);
  EXPECT_EQ(pick(handle), M(4) + M(34) + M(78));
  PSObject photo{100, 1000, 900, 1600, {0, 1, 0, 0, 0, 0}};
  ASSERT_EQ(PSIRegisterObject(handle, &photo, &dc, &page), 0);
  EXPECT_EQ(pick(handle), M(4) + M(34) + M(77));
  ASSERT_EQ(PSIDestroy(&dc, handle), 0);
  EXPECT_EQ(pick(handle), M(4) + M(34) + M(15));
  EXPECT_EQ(pick(0), M(4) + M(34) + M(15));
  e->EndJob(1);
}

// The scan counts pixels at the device resolution (600 here), the raster
// rows at the row resolution (300): an area reaches the raster writer in
// rows, as the rows that lie wholly inside it.
TEST_F(EncapsulatorTest, BlackAreasComeInRasterRows) {
  auto e = Make();
  ASSERT_EQ(BeginJob(*e), 0);
  page.gdiRes[0] = page.gdiRes[1] = 600;
  page.gdiFormat[0] = 2400;  // small enough for 8-pixel cells
  page.gdiFormat[1] = 3000;
  ULONG handle = 0;
  ASSERT_EQ(PSICreate(&dc, &page, &handle), 0);
  page.scanInfo = handle;
  PSObject text{100, 300, 800, 400, {1, 0, 0, 0, 0, 0}};
  PSObject photo{100, 1000, 900, 1600, {0, 1, 0, 0, 0, 0}};
  ASSERT_EQ(PSIRegisterObject(handle, &text, &dc, &page), 0);
  ASSERT_EQ(PSIRegisterObject(handle, &photo, &dc, &page), 0);
  // In scan pixels: from the text's first cell row (296, the text grown by
  // 4) to the last blank cell row above the photo (984).
  USHORT first = 0, last = 0;
  ASSERT_EQ(PSIGetNextKArea(handle, &page, 0, &first, &last), 0);
  ASSERT_EQ(first, 296);
  ASSERT_EQ(last, 984);
  ASSERT_EQ(e->BeginPage(&page, 1, &dc), 0);
  ASSERT_EQ(e->SetupPage(300, 300, 300), 0);
  pcl::BlackAreaSource* scan = e->OwnScan(&page);
  ASSERT_NE(scan, nullptr);
  uint16_t rowFirst = 0, rowLast = 0;
  scan->GetNextKArea(0, &rowFirst, &rowLast);
  EXPECT_EQ(rowFirst, 148);
  EXPECT_EQ(rowLast, 492);
  scan->GetNextKArea(492, &rowFirst, &rowLast);
  EXPECT_EQ(rowFirst, pcl::kNoArea);
  EXPECT_EQ(rowLast, pcl::kNoArea);
  EXPECT_EQ(PSIDestroy(&dc, handle), 0);
  page.scanInfo = 0;
  e->EndJob(1);
}

// The media commands after the pick: entry 75 for special media, then the
// print mode's media command, none for types 3 and 5 on a first page, else
// the default entry 45.
TEST_F(EncapsulatorTest, MediaCommands) {
  auto e = Make();
  ASSERT_EQ(BeginJob(*e), 0);
  ASSERT_EQ(e->BeginPage(&page, 1, &dc), 0);
  page.printMode[30] = 2;  // media-command index
  struct Case {
    uint16_t media, quality;
    uint32_t modelOption;
    std::string commands;
  } cases[] = {
      {2, 1, 0, M(46) + M(69)},        {4, 0, 1, M(75) + M(46) + M(69)},
      {3, 1, 0, M(69)},                {0, 2, 1, M(45) + M(69)},
      {1, 0, 0, M(45) + M(69)},
  };
  for (const Case& c : cases) {
    page.media = c.media;
    page.quality = c.quality;
    page.modelOption = c.modelOption;
    e->stream.clear();
    ASSERT_EQ(e->SetupPage(300, 300, 300), 0);
    const std::string pick = M(4) + M(34) + M(15) + M(38);
    size_t at = e->stream.find(pick);
    ASSERT_EQ(at, 0u);
    std::string after = e->stream.substr(pick.size() + M(39).size());
    EXPECT_EQ(after.substr(0, c.commands.size()), c.commands) << "media " << c.media;
  }
  e->EndJob(1);
}

TEST_F(EncapsulatorTest, WritesWithoutAPathFail) {
  auto e = Make();
  EXPECT_EQ(e->WriteData("x", 1), kPathDeviceNotOpen);
  EXPECT_EQ(e->SendJobHeader(), 0);
  EXPECT_EQ(e->StatusLevel(), 0);
  ASSERT_EQ(BeginJob(*e), 0);
  e->stream.clear();
  EXPECT_EQ(e->WriteRaw("ab", 2), 0);
  EXPECT_EQ(e->WriteData(nullptr, 3), -4);
  EXPECT_EQ(e->stream, "ab");
  EXPECT_EQ(e->SendCannedJob(pcltest::JobId(1), nullptr), pcl::kJobPathOpen);
  e->EndJob(0);
}

TEST_F(EncapsulatorTest, LoadEncapsulatorThroughThePlugIn) {
  HMODULE plugin = LoadLibraryW(u"pcldencp.DLL");
  ASSERT_NE(plugin, nullptr);
  auto load = reinterpret_cast<LoadEncapsulatorFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(plugin, kLoadEncapsulatorName)));
  ASSERT_NE(load, nullptr);
  VPDataEncapsulator* encapsulator = nullptr;
  ASSERT_EQ(load(&encapsulator, caps.get(), const_cast<WCHAR*>(u"LPT1:"), const_cast<WCHAR*>(u"Brevant 1400C")), 0);
  ASSERT_NE(encapsulator, nullptr);
  EXPECT_EQ(encapsulator->StatusLevel(), 0);
  EXPECT_EQ(encapsulator->TopOfPage(), kPathDeviceNotOpen);
  delete encapsulator;
  EXPECT_TRUE(FreeLibrary(plugin));
}

}  // namespace
