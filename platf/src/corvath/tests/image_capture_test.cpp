/*
 * Checks the capture of print data into image files, from the stage settings down to the bytes
 * read back. The settings are written into a shared store before a capture object is built, bands
 * or halftoned row groups of computable content are fed through page start, stage calls and page
 * end, and the resulting files are opened again and compared. Lower tests drive the band and row
 * writers directly, where layout is taken first, data is added next and finishing writes the file.
 * The last tests cover where files may be placed and how an existing file is replaced.
 */
#include "image_capture.h"

#include <bitmapobj.h>
#include <crossinstancestore.h>
#include <gtest/gtest.h>
#include <nt/kernel.h>
#include <plat/root.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture_folder.h"

namespace {

// The assertions here return from this helper only, so a failed store marks the test as failed but
// the caller still runs on.
void StoreWord(const char16_t* key, uint16_t value) {
  CISErr e = CISErrOK;
  CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u"");
  ASSERT_EQ(e, CISErrOK);
  ASSERT_EQ(s.StoreWord(key, value), CISErrOK);
}

// Kept apart from the stage words so that a test can switch stages on while leaving the path
// unset.
void StorePath(const char16_t* value) {
  CISErr e = CISErrOK;
  CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u"");
  ASSERT_EQ(s.StoreStr(u"IPP_Path", value), CISErrOK);
}

// Gives an empty set for a missing folder as well as an empty one. Subfolders and links are listed
// like files, and the set makes comparisons independent of the order in which the system
// enumerates.
std::set<std::u16string> FilesIn(const char16_t* folder) {
  std::set<std::u16string> names;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((std::u16string(folder) + u"\\*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    // The two self entries come back for a real folder even when it is empty, so they must go or
    // no folder would compare as empty.
    const std::u16string n = data.cFileName;
    if (n != u"." && n != u"..") names.insert(n);
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return names;
}

// Needed where a test uses std::filesystem or a stream, which take host paths and not drive-letter
// paths.
std::string Host(const char16_t* win) {
  std::string host;
  EXPECT_EQ(plat::path::ToHost(win, &host), 0u);
  return host;
}

struct ImageDeleter {
  void operator()(IppImage* im) const { IppFree(im); }
};
using Image = std::unique_ptr<IppImage, ImageDeleter>;

// The fill value lets a test tell bands apart by one byte without calling Pattern, as the capacity
// test does with 0x0F and 0xF0.
std::unique_ptr<BITMAP_OBJ> Band(USHORT w, USHORT h, USHORT planes, USHORT bits, uint8_t fill = 0) {
  LONG result = 0;
  auto b = std::make_unique<BITMAP_OBJ>(nullptr, w, h, planes, bits, 0, &result, fill, 1);
  EXPECT_EQ(result, 0);
  return b;
}

// Every byte of a band tells its line, plane and column.
void Pattern(BITMAP_OBJ& b, uint8_t seed) {
  const _tagQZBITMAP* h = b.Header();
  // GetScanlinePtr takes only a plane and works on the current scan, so the cursor has to start at
  // the top and step once per line.
  b.GotoScan(0);
  for (uint32_t line = 0; line < h->height; ++line, b.NextScan()) {
    for (uint32_t p = 0; p < h->planes; ++p) {
      uint8_t* row = b.GetScanlinePtr(static_cast<USHORT>(p));
      for (uint32_t i = 0; i < h->widthBytes; ++i) row[i] = static_cast<uint8_t>(seed + line * 7 + p * 31 + i);
    }
  }
  // Rewinds again, since the loop leaves the cursor past the last line and callers expect a band
  // as if untouched.
  b.GotoScan(0);
}

// A halftoned raster: row slots plane after plane, sample row after sample
// row, bit row after bit row; slot s of row group g holds bytes g * 16 + s.
struct Raster {
  // q points into planes and rows, and rows point into bytes. None of the three vectors may be
  // resized after this, and a copied Raster would still point at the buffers of its source.
  Raster(std::vector<PlaneDescriptor> p, uint16_t slotBytes, uint16_t minX, uint16_t minY) : planes(std::move(p)) {
    size_t slots = 0;
    for (const PlaneDescriptor& d : planes) {
      // Finds the smallest bit count whose range covers the levels, never less than one: 2 levels
      // need 1 bit, 3 or 4 need 2.
      uint32_t bits = 1;
      while ((1u << bits) < d.levels) ++bits;
      // Sample rows per group times bits per sample. Over a minimum of 300, a two-level plane at
      // 600 dpi takes 2 * 1 slots and a four-level plane at 300 dpi takes 1 * 2.
      slots += d.yRes / minY * bits;
    }
    bytes.assign(slots, std::vector<uint8_t>(slotBytes));
    // Must follow the sizing of bytes, because the row entries keep raw pointers to the slot
    // buffers.
    for (auto& b : bytes) rows.push_back({b.data(), slotBytes, 0, slotBytes, 0});
    q = {planes.data(), rows.data(), static_cast<uint16_t>(slots), static_cast<uint16_t>(planes.size()), minX, minY};
  }
  // Refills the same buffers and returns the same pointer each time, so a group has to be consumed
  // before the next is requested.
  const QZRaster* Group(uint32_t g) {
    for (size_t s = 0; s < bytes.size(); ++s) std::fill(bytes[s].begin(), bytes[s].end(), uint8_t(g * 16 + s));
    return &q;
  }
  std::vector<PlaneDescriptor> planes;
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<RasterRow> rows;
  QZRaster q;
};

// CreateDirectoryW fails on an existing folder, so the setup assertion also demands that every
// test starts on a file system without C:\CAPTURE.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectoryW(u"C:\\CAPTURE", nullptr)); }
  // A job of one page with one halftoned black row group.
  static void OneRowPage(const char16_t* path, uint32_t group) {
    On(0, 0, 1, 0);
    StorePath(path);
    ImageCapture capture;
    Raster raster({{0, 2, 300, 300}}, 8, 300, 300);
    capture.StartPage(nullptr, nullptr, nullptr, nullptr);
    capture.CapturePostHalftone(raster.Group(group));
    capture.EndPage();
  }
  // Stores all five words on each call, so no stage keeps a value from an earlier call. The path
  // is not touched.
  static void On(uint16_t frontEnd, uint16_t preHt, uint16_t postHt, uint16_t preDe) {
    StoreWord(u"ImageProfile", 1);
    StoreWord(u"IPP_FrontEnd", frontEnd);
    StoreWord(u"IPP_PreHalftone", preHt);
    StoreWord(u"IPP_PostHalftone", postHt);
    StoreWord(u"IPP_PreEncapsulate", preDe);
  }
};

TEST_F(CaptureTest, SettingsChooseTheStages) {
  {
    // Built while the store holds none of the words, so this shows the defaults.
    ImageCapture off;
    EXPECT_FALSE(off.on());
    EXPECT_EQ(off.stages(), 0);
  }
  On(1, 1, 1, 1);
  {
    ImageCapture noPath;  // every stage flag needs "IPP_Path"
    EXPECT_TRUE(noPath.on());
    EXPECT_EQ(noPath.stages(), 0);
    // A real band goes through a whole page here, to show that the zero stage mask also keeps the
    // calls from writing.
    auto black = Band(64, 8, 1, 1);
    noPath.StartPage(black.get(), nullptr, nullptr, nullptr);
    noPath.CaptureFrontEnd(black.get(), nullptr);
    noPath.EndPage();
    EXPECT_TRUE(FilesIn(u"C:\\CAPTURE").empty());
  }
  StorePath(u"C:\\CAPTURE\\");
  // Clearing one of four set words shows that each stage has its own bit: the other three remain.
  StoreWord(u"IPP_PreHalftone", 0);
  ImageCapture some;
  EXPECT_EQ(some.stages(), kCaptureFrontEnd | kCapturePostHalftone | kCapturePreEncapsulate);
}

// Calls every stage on every page with just one enabled, so each of the other calls has to be
// harmless.
TEST_F(CaptureTest, OnlyPostHalftoneWritesOneFilePerPage) {
  On(0, 0, 1, 0);
  StorePath(u"C:\\CAPTURE\\");
  ImageCapture capture;
  Raster raster({{0, 2, 300, 300}}, 8, 300, 300);
  auto black = Band(64, 4, 1, 1);
  auto colour = Band(64, 4, 3, 8);
  // Three pages through one object show that the page number in the file name advances with
  // StartPage and that each page gets a fresh image.
  for (int page = 0; page < 3; ++page) {
    capture.StartPage(black.get(), nullptr, colour.get(), nullptr);
    capture.CaptureFrontEnd(black.get(), colour.get());
    capture.CapturePreHalftone(black.get(), nullptr, colour.get());
    for (uint32_t g = 0; g < 5; ++g) {
      capture.CapturePostHalftone(raster.Group(g));
      capture.CapturePreEncapsulate(raster.Group(g));
    }
    capture.EndPage();
  }
  EXPECT_EQ(FilesIn(u"C:\\CAPTURE"), (std::set<std::u16string>{u"PstHT1.ipp", u"PstHT2.ipp", u"PstHT3.ipp"}));
  // Opens the middle page, which would show rows carried over from page 1 or lost to page 3.
  Image im(IppOpen("C:\\CAPTURE\\PstHT2.ipp", 0));
  ASSERT_TRUE(im);
  EXPECT_EQ(IppType(im.get()), kIppBlack);
  EXPECT_EQ(IppRowGroups(im.get()), 5u);
  // Group 4, slot 0 holds 4 * 16 + 0 = 64, so the last group landed in the last row.
  EXPECT_EQ(IppRow(im.get(), 4, 0, 0)[0], 4 * 16);
}

TEST_F(CaptureTest, FileNamesJoinPathPrefixAndPage) {
  On(1, 1, 0, 0);
  // There is no closing backslash, so the last part of the path is a prefix of the file name and
  // not a folder.
  StorePath(u"C:\\CAPTURE\\run-");
  ImageCapture capture;
  auto black = Band(64, 4, 1, 1);
  auto kbits = Band(64, 4, 1, 1);
  capture.StartPage(black.get(), kbits.get(), nullptr, nullptr);  // no colour band
  // The name can be asked for even though no colour band was given and this file is not written.
  EXPECT_EQ(capture.FileName(u"FErgb"), u"C:\\CAPTURE\\run-FErgb1.ipp");
  capture.CaptureFrontEnd(black.get(), nullptr);
  capture.CapturePreHalftone(black.get(), kbits.get(), nullptr);
  capture.EndPage();
  capture.StartPage(nullptr, nullptr, nullptr, nullptr);  // an empty page writes nothing
  capture.EndPage();
  // The empty page counts all the same, so numbers in file names follow pages and not files.
  EXPECT_EQ(capture.page(), 2);
  // Front end gives one black file, pre-halftone gives the black band and the black bitmap
  // separately, and the null colour band gives neither of the two colour files.
  EXPECT_EQ(FilesIn(u"C:\\CAPTURE"),
            (std::set<std::u16string>{u"run-FE_k_1.ipp", u"run-HT_k_1.ipp", u"run-HTk2_1.ipp"}));
}

// Each stage of a page read back: the black band inverted, the black bitmap
// and the colour band as they are, with the palette for a palette band.
TEST_F(CaptureTest, BandsReadBackAsCaptured) {
  On(1, 1, 0, 0);
  StorePath(u"C:\\CAPTURE\\");
  ImageCapture capture;
  auto black = Band(100, 6, 1, 1);
  auto kbits = Band(100, 6, 1, 1);
  // One plane of 8 bits is what makes the image a palette image; the three-plane bands elsewhere
  // become RGB.
  auto colour = Band(50, 6, 1, 8);  // palette indices
  std::vector<uint32_t> palette(256);
  for (uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010101u;
  capture.StartPage(black.get(), kbits.get(), colour.get(), palette.data());
  // Seeds differ by one between the two bands, so rows 6 to 11 of each file can be told from rows
  // 0 to 5.
  for (uint8_t band = 0; band < 2; ++band) {
    Pattern(*black, band);
    Pattern(*kbits, static_cast<uint8_t>(band + 100));
    Pattern(*colour, static_cast<uint8_t>(band + 50));
    // Moved off the top on purpose: the capture must still take the band from its first scan, and
    // the position must survive the call.
    black->GotoScan(3);
    capture.CaptureFrontEnd(black.get(), colour.get());
    EXPECT_EQ(black->Line(), 3);  // the cursor is restored
    capture.CapturePreHalftone(black.get(), kbits.get(), colour.get());
  }
  capture.EndPage();

  // The seed is that of the first band. The levels, dpi and id columns describe plane 0, the one
  // plane in each of these files.
  struct Case {
    const char* file;
    uint32_t type, levels, dpi, id;
    uint8_t seed;
    bool inverted;
    BITMAP_OBJ* band;
  } cases[] = {
      {"C:\\CAPTURE\\FE_k_1.ipp", kIppBlack, 2, 600, 4, 0, true, black.get()},
      {"C:\\CAPTURE\\HT_k_1.ipp", kIppBlack, 2, 600, 4, 0, true, black.get()},
      {"C:\\CAPTURE\\HTk2_1.ipp", kIppBlack, 2, 600, 4, 100, false, kbits.get()},
      {"C:\\CAPTURE\\FErgb1.ipp", kIppPaletteIndex, 256, 300, 8, 50, false, colour.get()},
      {"C:\\CAPTURE\\HTrgb1.ipp", kIppPaletteIndex, 256, 300, 8, 50, false, colour.get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Image im(IppOpen(c.file, 0));
    ASSERT_TRUE(im);
    EXPECT_EQ(IppType(im.get()), c.type);
    EXPECT_EQ(IppOrganisationOf(im.get()), kIppPackedPlanes);
    EXPECT_EQ(IppWidth(im.get()), c.band->Header()->width);
    EXPECT_EQ(IppRowGroups(im.get()), 12u);  // trimmed to the two bands
    EXPECT_EQ(IppPlaneLevels(im.get(), 0), c.levels);
    // The resolution follows the kind of band, 600 for black and 300 for colour, since no caller
    // passes one in.
    EXPECT_EQ(IppPlaneXRes(im.get(), 0), c.dpi);
    EXPECT_EQ(IppPlaneId(im.get(), 0), c.id);
    EXPECT_EQ(IppPaletteCount(im.get()), c.type == kIppPaletteIndex ? 256u : 0u);
    // Band rows and image rows may be padded to different lengths, so only the bytes both have are
    // compared.
    const uint32_t n = std::min<uint32_t>(IppPlaneRowBytes(im.get(), 0), c.band->Header()->widthBytes);
    for (uint32_t row = 0; row < 12; ++row) {
      const uint8_t* got = IppRow(im.get(), row, 0, 0);
      for (uint32_t i = 0; i < n; ++i) {
        // row / 6 adds the band number to the seed and row % 6 is the line in that band. Row 8,
        // byte 2 of the black bitmap is 100 + 1 + 14 + 2 = 117; in an inverted file with seed 0 it
        // is the complement of 17, which is 238.
        const uint8_t want = static_cast<uint8_t>(c.seed + row / 6 + (row % 6) * 7 + i);
        ASSERT_EQ(got[i], c.inverted ? uint8_t(~want) : want) << "row " << row << " byte " << i;
      }
    }
  }
  Image pal(IppOpen("C:\\CAPTURE\\FErgb1.ipp", 0));
  // The last entry, 0xFFFFFF, shows that the palette was stored to its end.
  EXPECT_EQ(IppPalette(pal.get())[255], 255 * 0x010101u);
}

// Needs no capture folder, because the image is inspected through the writer and Finish is not
// called.
TEST(BandCaptureTest, RgbBandKeepsItsPlanes) {
  auto colour = Band(30, 3, 3, 8);
  Pattern(*colour, 9);
  BandCapture w;
  ASSERT_TRUE(w.Init(colour.get(), nullptr));
  EXPECT_EQ(IppType(w.image()), kIppRGB);
  for (uint32_t p = 0; p < 3; ++p) {
    // RGB planes take ids 1 to 3 in band order.
    EXPECT_EQ(IppPlaneId(w.image(), p), p + 1);
    EXPECT_EQ(IppPlaneLevels(w.image(), p), 256u);
  }
  auto other = Band(30, 3, 1, 8);
  // A refused band must leave no rows behind: the next band is then expected to start at row 0.
  EXPECT_FALSE(w.AddBand(other.get(), false));  // another plane count
  ASSERT_TRUE(w.AddBand(colour.get(), true));    // invert counts for black only
  EXPECT_EQ(IppRow(w.image(), 2, 1, 0)[4], uint8_t(9 + 2 * 7 + 31 + 4));
}

// 14 inches: 8400 rows at 600 dpi, 4200 at 300 dpi; a band that does not
// fit is dropped, one that fills the capacity exactly is kept.
TEST_F(CaptureTest, CapacityIsFourteenInches) {
  auto colour = Band(16, 100, 3, 8);
  BandCapture rgb;
  ASSERT_TRUE(rgb.Init(colour.get(), nullptr));
  // Full height is reserved at Init, before a band has been added, because the number of bands to
  // come is unknown.
  EXPECT_EQ(IppRowGroups(rgb.image()), 4200u);

  auto black = Band(64, 1000, 1, 1, 0x0F);
  auto tail = Band(64, 400, 1, 1, 0xF0);
  BandCapture w;
  ASSERT_TRUE(w.Init(black.get(), nullptr));
  EXPECT_EQ(IppRowGroups(w.image()), 8400u);
  // Eight bands of 1000 rows reach 8000. A ninth would need 9000 of the 8400, so it is refused
  // whole and not cut to the 400 rows left.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(w.AddBand(black.get(), false));
  EXPECT_FALSE(w.AddBand(black.get(), false));
  // The refusal has not moved the row count, which is why a smaller band can still follow.
  EXPECT_EQ(w.rowsCaptured(), 8000u);
  // 8000 + 400 meets the capacity exactly; the same band once more then finds no room.
  ASSERT_TRUE(w.AddBand(tail.get(), false));
  EXPECT_FALSE(w.AddBand(tail.get(), false));
  // A bare file name is taken relative to the capture folder.
  ASSERT_TRUE(w.Finish(u"full.ipp"));
  // The strip argument of 64 reads the tall image through a moving window in place of holding it
  // whole.
  Image im(IppOpen("C:\\CAPTURE\\full.ipp", 64));
  ASSERT_TRUE(im);
  EXPECT_EQ(IppRowGroups(im.get()), 8400u);
  // Row 7999 is the last of the eight large bands and 8399 the last of the tail, so both edges are
  // checked.
  EXPECT_EQ(IppRow(im.get(), 7999, 0, 0)[0], 0x0F);
  EXPECT_EQ(IppRow(im.get(), 8399, 0, 0)[0], 0xF0);
}

TEST_F(CaptureTest, FinishTrimsToTheCapturedRows) {
  auto black = Band(64, 10, 1, 1);
  BandCapture w;
  EXPECT_FALSE(w.Finish(u"none.ipp"));  // not ready
  ASSERT_TRUE(w.Init(black.get(), nullptr));
  // Finishing with no rows fails but leaves the writer usable: bands are added below without
  // another Init.
  EXPECT_FALSE(w.Finish(u"none.ipp"));  // nothing captured
  for (uint8_t b = 0; b < 3; ++b) {
    Pattern(*black, static_cast<uint8_t>(b * 40));
    ASSERT_TRUE(w.AddBand(black.get(), false));
  }
  ASSERT_TRUE(w.Finish(u"trim.ipp"));
  // Neither refused Finish left a file, and no temporary file remains beside the good one.
  EXPECT_EQ(FilesIn(u"C:\\CAPTURE"), (std::set<std::u16string>{u"trim.ipp"}));
  // The size on the host proves that the unused capacity was cut from the file itself: 46 + 20 +
  // 240 = 306 bytes.
  const auto size = std::filesystem::file_size(Host(u"C:\\CAPTURE\\trim.ipp"));
  EXPECT_EQ(size, 46u + 20u + 30u * 8u);  // header, one plane, 30 rows of 8 bytes
  Image im(IppOpen("C:\\CAPTURE\\trim.ipp", 0));
  ASSERT_TRUE(im);
  EXPECT_EQ(IppRowGroups(im.get()), 30u);
  EXPECT_EQ(IppRow(im.get(), 29, 0, 0)[7], uint8_t(80 + 9 * 7 + 7));
}

// Plane order and image type by the colour codes of the planes.
TEST_F(CaptureTest, RowWriterOrdersPlanesByColour) {
  // The order column maps image plane to raster plane. For codes 4, 0, 6, 2 the image wants 0, 2,
  // 4, 6, found at raster positions 1, 3, 0, 2.
  struct Case {
    std::vector<uint32_t> codes;
    uint32_t type;
    std::vector<uint32_t> order;  // raster planes in image order
  } cases[] = {
      {{0}, kIppBlack, {0}},
      {{6, 4, 2}, kIppCMY, {2, 1, 0}},
      {{4, 0, 6, 2}, kIppKCMY, {1, 3, 0, 2}},
      {{6, 5, 4, 0, 3, 2}, 0, {3, 5, 4, 2, 1, 0}},
      {{2, 0}, 0, {0, 1}},  // any other: as given
  };
  for (const Case& c : cases) {
    std::vector<PlaneDescriptor> planes;
    for (uint32_t code : c.codes) planes.push_back({code, 2, 300, 300});
    Raster raster(planes, 8, 300, 300);
    RowCapture w;
    // Init takes only the layout from the raster. The rows of group 0 enter with the first
    // AddRows, so group p ends up in row p.
    ASSERT_TRUE(w.Init(raster.Group(0)));
    EXPECT_EQ(IppType(w.image()), c.type);
    ASSERT_EQ(IppPlaneCount(w.image()), c.codes.size());
    for (uint32_t p = 0; p < c.order.size(); ++p) {
      // The integer division puts a code pair on one id: 2 and 3 give 5, 4 and 5 give 6, while 0
      // gives 4 and 6 gives 7.
      EXPECT_EQ(IppPlaneId(w.image(), p), 4 + c.codes[c.order[p]] / 2);
      ASSERT_TRUE(w.AddRows(raster.Group(p)));
      // Every plane here has one slot, so the slot number equals the raster plane number. Codes 4,
      // 0, 6, 2 with p = 1 give 16 + 3 = 19.
      EXPECT_EQ(IppRow(w.image(), p, p, 0)[0], uint8_t(p * 16 + c.order[p])) << "plane " << p;
    }
  }
}

// The six-plane raster of a two-cyan, two-magenta pen set with a 600-dpi
// black and 2-bit colours: stored as type 0 in colour-code order, each plane
// taking its own slots, and read back through the reading side.
TEST_F(CaptureTest, SixPlaneRasterReadBack) {
  std::vector<PlaneDescriptor> planes = {{6, 4, 300, 300}, {4, 4, 300, 300}, {2, 4, 300, 300},
                                         {0, 2, 600, 600}, {3, 4, 300, 300}, {5, 4, 300, 300}};
  // Slots as the renderer lays them: yellow 0-1, magenta 2-3, cyan 4-5,
  // black 6-7 (two sample rows), second cyan 8-9, second magenta 10-11.
  Raster raster(planes, 20, 300, 300);
  // Five colours of two bit rows plus black with two sample rows of one bit: 5 * 2 + 2 = 12.
  ASSERT_EQ(int{raster.q.slotCount}, 12);
  StorePath(u"C:\\CAPTURE\\");
  On(0, 0, 1, 0);
  ImageCapture capture;
  capture.StartPage(nullptr, nullptr, nullptr, nullptr);
  for (uint32_t g = 0; g < 4; ++g) capture.CapturePostHalftone(raster.Group(g));
  capture.EndPage();

  RowCapture reader;
  // Opened by full path, with the same class that writes rows now serving as reader.
  ASSERT_TRUE(reader.OpenForReading("C:\\CAPTURE\\PstHT1.ipp"));
  IppImage* im = reader.image();
  EXPECT_EQ(IppType(im), 0u);
  EXPECT_EQ(IppOrganisationOf(im), kIppBitPlanes);
  // Width counts samples at the finest resolution: a 20-byte slot is 160 samples at 300 dpi, hence
  // 320 at 600.
  EXPECT_EQ(IppWidth(im), 20u * 8 * 600 / 300);
  EXPECT_EQ(IppRowGroups(im), 4u);
  // Fetched once, before the first row. ReadRow then renews the row data behind this same
  // descriptor, so the pointer has to stay valid through the loop.
  const QZRaster* d = reader.ReadDescriptor();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(int{d->planeCount}, 6);
  // The codes are not those passed in, because they come back from the plane ids. Codes 2 and 3
  // were both stored as id 5, and id 5 reads back as 3.
  const uint32_t codes[] = {1, 3, 3, 5, 5, 7};  // black, cyan, cyan, magenta, magenta, yellow
  for (int p = 0; p < 6; ++p) EXPECT_EQ(uint32_t{d->planes[p].colourCode}, codes[p]);
  EXPECT_EQ(int{d->planes[0].yRes}, 600);
  EXPECT_EQ(int{d->minYRes}, 300);
  ASSERT_EQ(int{d->slotCount}, 12);
  // Image slot order: black 6,7; cyan 4,5; cyan 8,9; magenta 2,3; magenta 10,11; yellow 0,1.
  const int source[] = {6, 7, 4, 5, 8, 9, 2, 3, 10, 11, 0, 1};
  for (uint32_t g = 0; g < 4; ++g) {
    ASSERT_TRUE(reader.ReadRow());
    for (int s = 0; s < 12; ++s) {
      const RasterRow& r = d->rows[s];
      // Black rows are 80 bytes wide in the image, the 20 of the slot then zero.
      EXPECT_EQ(r.data[0], uint8_t(g * 16 + source[s])) << "group " << g << " slot " << s;
      // A colour row of 160 samples fills 20 bytes exactly, so its last byte still comes from the
      // slot; only slots 0 and 1, the black ones, end in padding.
      EXPECT_EQ(r.data[r.length - 1], s < 2 ? 0 : uint8_t(g * 16 + source[s]));
    }
  }
  // The end of the image is reported as false after the fourth group.
  EXPECT_FALSE(reader.ReadRow());
}

TEST_F(CaptureTest, NamesStayInsideTheCaptureFolder) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\CAPTURE\\sub", nullptr));
  // The outside folder has to exist, or a name leading there would fail for want of a folder and
  // prove nothing.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\OTHER", nullptr));
  std::filesystem::create_directory_symlink(Host(u"C:\\OTHER"), Host(u"C:\\CAPTURE\\out"));
  // Accepted names give the resolved path: the drive letter is raised to upper case and the rest
  // keeps its spelling, so the folder matches without regard to case. C:\CAPTUREx shares only
  // leading characters with the folder, and the folder's own name is no file in it.
  struct Case {
    const char16_t* name;
    const char16_t* full;  // null: refused
  } cases[] = {
      {u"C:\\CAPTURE\\FErgb1.ipp", u"C:\\CAPTURE\\FErgb1.ipp"},
      {u"c:\\capture\\sub\\x1.ipp", u"C:\\capture\\sub\\x1.ipp"},
      {u"sub\\PstHT1.ipp", u"C:\\CAPTURE\\sub\\PstHT1.ipp"},  // relative: from the folder
      {u"pre-PstHT1.ipp", u"C:\\CAPTURE\\pre-PstHT1.ipp"},
      {u"C:\\CAPTURE\\..\\OTHER\\x.ipp", nullptr},
      {u"..\\x.ipp", nullptr},
      {u"sub\\..\\..\\x.ipp", nullptr},
      {u"C:\\CAPTUREx\\y.ipp", nullptr},
      {u"C:\\OTHER\\y.ipp", nullptr},
      {u"\\y.ipp", nullptr},
      {u"C:\\CAPTURE", nullptr},
      {u"out\\y.ipp", nullptr},  // a link out of the folder
  };
  for (const Case& c : cases) {
    std::u16string full;
    const bool ok = CaptureTarget(c.name, &full);
    // Narrowing each character is enough for the message, since the names in the table are plain
    // ASCII.
    EXPECT_EQ(ok, c.full != nullptr) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    if (ok && c.full) {
      EXPECT_EQ(full, c.full);
    }
  }

  // A stage whose path leaves the folder captures nothing.
  OneRowPage(u"C:\\CAPTURE\\..\\OTHER\\", 0);
  EXPECT_TRUE(FilesIn(u"C:\\OTHER").empty());
  // The folder still holds just the link and the subfolder made above, so the refused page left no
  // temporary file either.
  EXPECT_EQ(FilesIn(u"C:\\CAPTURE"), (std::set<std::u16string>{u"out", u"sub"}));
}

TEST_F(CaptureTest, ReplacesTheFileAtomicallyWithoutFollowingALink) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\OTHER", nullptr));
  const std::string victim = Host(u"C:\\OTHER\\keep.txt");
  // The stream is a temporary, closed at the end of the statement, so the four bytes are on disk
  // before the capture runs.
  std::ofstream(victim) << "keep";
  // The link takes the very name that page 1 of the stage will use. Writing through it would
  // overwrite the outside file.
  std::filesystem::create_symlink(victim, Host(u"C:\\CAPTURE\\PstHT1.ipp"));

  OneRowPage(u"C:\\CAPTURE\\", 3);

  // Still the length of "keep", so the link target was not written.
  EXPECT_EQ(std::filesystem::file_size(victim), 4u);
  EXPECT_FALSE(std::filesystem::is_symlink(Host(u"C:\\CAPTURE\\PstHT1.ipp")));
  EXPECT_EQ(FilesIn(u"C:\\CAPTURE"), (std::set<std::u16string>{u"PstHT1.ipp"}));  // no temporary file left
  Image im(IppOpen("C:\\CAPTURE\\PstHT1.ipp", 0));
  ASSERT_TRUE(im);
  // 48 is the byte of group 3, which shows that the file now under this name is the new capture.
  EXPECT_EQ(IppRow(im.get(), 0, 0, 0)[0], 3 * 16);
}

TEST_F(CaptureTest, TheCaptureFolderIsConfigurable) {
  ASSERT_TRUE(plat::machine::Set("CaptureDir", "C:\\TEMP\\caps\\"));
  // The trailing backslash of the setting is dropped, giving one form to compare and join with.
  EXPECT_EQ(CaptureFolder(), u"C:\\TEMP\\caps");
  auto black = Band(64, 2, 1, 1);
  for (const char16_t* name : {u"C:\\CAPTURE\\a.ipp", u"b.ipp"}) {
    // A new writer for each name, since Finish ends the use of the previous one whether or not it
    // succeeded.
    BandCapture w;
    ASSERT_TRUE(w.Init(black.get(), nullptr));
    ASSERT_TRUE(w.AddBand(black.get(), false));
    // The old folder is refused; the new one is made on demand.
    EXPECT_EQ(w.Finish(name), name[0] == u'b');
    EXPECT_EQ(w.state(), 0);
  }
  EXPECT_EQ(FilesIn(u"C:\\TEMP\\caps"), (std::set<std::u16string>{u"b.ipp"}));
}

}  // namespace
