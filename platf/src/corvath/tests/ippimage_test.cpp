/*
 * Checks the image format library at the level of bytes: row layout for the three organisations,
 * default planes, exact file contents, refusal of damaged headers and access through a moving
 * strip. Most tests create an image, write rows through the pointers it hands out, save it, and
 * open the file again or compare its raw bytes. The strip argument selects the mode, with 0
 * holding the image whole and a positive count keeping only part in memory, and the number of
 * temporary files shows which one is active.
 */
#include "ippimage.h"

#include <gtest/gtest.h>
#include <nt/kernel.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened and an empty file both give an empty vector, so callers compare
// contents or size afterwards.
std::vector<uint8_t> ReadFileBytes(const char* name) {
  OFSTRUCT info{};
  const HFILE f = OpenFile(name, &info, OF_READ);
  if (f == HFILE_ERROR) return {};
  std::vector<uint8_t> bytes;
  uint8_t buf[4096];
  // _lread reports failure as the largest UINT, which would pass a plain test for more than zero,
  // so it is excluded by name.
  for (UINT n; (n = _lread(f, buf, sizeof buf)) > 0 && n != static_cast<UINT>(HFILE_ERROR);) bytes.insert(bytes.end(), buf, buf + n);
  _lclose(f);
  return bytes;
}

// OF_CREATE replaces an existing file, which lets the header tests reuse one name for each damaged
// variant.
void WriteFileBytes(const char* name, const std::vector<uint8_t>& bytes) {
  OFSTRUCT info{};
  const HFILE f = OpenFile(name, &info, OF_CREATE | OF_WRITE);
  ASSERT_NE(f, HFILE_ERROR);
  ASSERT_EQ(_lwrite(f, reinterpret_cast<const char*>(bytes.data()), static_cast<UINT>(bytes.size())), bytes.size());
  _lclose(f);
}

// Each created image that is not held whole has one backing file under this pattern, so the count
// tells the storage mode and whether images were released.
int CountTempFiles() {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(u"C:\\TEMP\\~IPP*.tmp", &data);
  if (h == INVALID_HANDLE_VALUE) return 0;
  // Starts at one because FindFirstFileW has already delivered the first match.
  int n = 1;
  while (FindNextFileW(h, &data)) ++n;
  FindClose(h);
  return n;
}

struct ImageDeleter {
  void operator()(IppImage* im) const { IppFree(im); }
};
using Image = std::unique_ptr<IppImage, ImageDeleter>;

TEST(IppLayout, RowBytesAndPlaneRows) {
  // Row bytes are the samples times bits per sample, rounded up to a byte and then to a multiple
  // of four. Bit planes count one bit per sample and add bit rows instead, so 4 levels keep 640
  // bytes but need two rows. Three levels need 2 bits, and one such sample still takes 4 bytes.
  struct Case {
    uint32_t org, levels, xRes, width, rowBytes, bitRows;
  } cases[] = {
      {kIppPackedPlanes, 2, 600, 5100, 640, 1},  // 638 rounded up
      {kIppBitPlanes, 2, 600, 5100, 640, 1},
      {kIppBitPlanes, 4, 600, 5100, 640, 2},     // two bit rows of a bit each
      {kIppPackedPlanes, 4, 600, 5100, 1276, 1}, // 1275 rounded up
      {kIppPackedPlanes, 256, 300, 2550, 2552, 1},
      {kIppPackedPlanes, 3, 300, 1, 4, 1},
  };
  for (const Case& c : cases) {
    IppPlaneDesc plane{c.levels, c.xRes, c.xRes, 4, 100};
    Image im(IppCreate(c.width, 10, c.org, 0, 1, &plane, 0, nullptr, 0, 0, nullptr));
    ASSERT_TRUE(im) << c.org << " " << c.levels;
    EXPECT_EQ(IppPlaneRowBytes(im.get(), 0), c.rowBytes) << c.org << " " << c.levels << " " << c.width;
    EXPECT_EQ(IppPlaneBitRows(im.get(), 0), c.bitRows);
  }
}

TEST(IppLayout, CoarserPlanesShareRowGroups) {
  // Black at 600 dpi over colour at 300: two black sample rows per row group.
  IppPlaneDesc planes[] = {{2, 600, 600, 4, 100}, {2, 300, 300, 5, 100}};
  Image im(IppCreate(5100, 100, kIppPackedPlanes, 0, 2, planes, 0, nullptr, 0, 0, nullptr));
  ASSERT_TRUE(im);
  // The ratio of the finest vertical resolution to the coarsest, 600 / 300, is the number of
  // full-resolution rows in one group.
  EXPECT_EQ(IppYRatio(im.get()), 2u);
  EXPECT_EQ(IppRowGroups(im.get()), 50u);
  EXPECT_EQ(IppPlaneRows(im.get(), 0), 2u);
  EXPECT_EQ(IppPlaneRows(im.get(), 1), 1u);
  EXPECT_EQ(IppPlaneRowBytes(im.get(), 1), 320u);  // 2550 samples
  // Bytes of one row group: both fine rows, then the coarse one, 1600 in all.
  const uint32_t group = 2 * 640 + 320;
  // Taken once for the offset checks below, which works because the image is held whole and no
  // strip moves under the pointer.
  uint8_t* base = IppRow(im.get(), 0, 0, 0);
  // Row 5 of the fine plane is its sample row 1 of row group 2.
  EXPECT_EQ(IppRow(im.get(), 5, 0, 0), base + 2 * group + 640);
  // Row 4 opens group 2, so it lies exactly two groups, 3200 bytes, from the base.
  EXPECT_EQ(IppRow(im.get(), 4, 0, 0), base + 2 * group);
  // Rows 4 and 5 share the coarse plane's single sample row.
  EXPECT_EQ(IppRow(im.get(), 5, 1, 0), base + 2 * group + 2 * 640);
  EXPECT_EQ(IppRow(im.get(), 4, 1, 0), IppRow(im.get(), 5, 1, 0));
  // The row index counts full-resolution rows, so 99 is the last valid one here and not 49. A
  // plane or bit row past the end gives null as well.
  EXPECT_EQ(IppRow(im.get(), 100, 0, 0), nullptr);
  EXPECT_EQ(IppRow(im.get(), 0, 2, 0), nullptr);
  EXPECT_EQ(IppRow(im.get(), 0, 0, 1), nullptr);
}

TEST(IppLayout, PackedPixelMasksAndWidths) {
  IppPlaneDesc planes[] = {{2, 300, 300, 1, 100}, {4, 300, 300, 2, 100}, {3, 300, 300, 3, 100}};
  Image im(IppCreate(10, 2, kIppPackedPixels, 0, 3, planes, 0, nullptr, 0, 0, nullptr));
  ASSERT_TRUE(im);
  // The planes need 1, 2 and 2 bits. The five sit at the low end of an 8-bit pixel, with the first
  // plane highest.
  EXPECT_EQ(IppPlaneMask(im.get(), 0), 0x10u);
  EXPECT_EQ(IppPlaneMask(im.get(), 1), 0x0Cu);
  EXPECT_EQ(IppPlaneMask(im.get(), 2), 0x03u);
  EXPECT_EQ(IppPlaneRowBytes(im.get(), 0), 12u);  // 10 pixels of 8 bits

  struct Case {
    std::vector<uint32_t> levels;
    // Pixel bits are rounded up to a supported width before the row is padded to four bytes: 100
    // pixels of 4 bits are 50 bytes, then 52. Five planes needing 33 bits exceed the widest pixel
    // of 32.
    uint32_t rowBytesFor100;  // 0: cannot be created
  } cases[] = {
      {{2}, 16},               // 1 bit
      {{2, 2}, 52},            // 2 -> 4
      {{2, 2, 2, 2}, 52},      // 4
      {{256, 256, 256}, 400},  // 24 -> 32
      {{256, 256, 256, 256, 2}, 0},
  };
  for (const Case& c : cases) {
    std::vector<IppPlaneDesc> p;
    for (uint32_t l : c.levels) p.push_back({l, 300, 300, 0, 100});
    Image img(IppCreate(100, 1, kIppPackedPixels, 0, static_cast<uint32_t>(p.size()), p.data(), 0, nullptr, 0, 0,
                        nullptr));
    if (c.rowBytesFor100 == 0) {
      EXPECT_FALSE(img);
    } else {
      ASSERT_TRUE(img);
      EXPECT_EQ(IppPlaneRowBytes(img.get(), 0), c.rowBytesFor100) << c.levels.size();
    }
  }
  // Mixed resolutions cannot be packed into one pixel.
  IppPlaneDesc mixed[] = {{2, 600, 600, 4, 100}, {2, 300, 300, 5, 100}};
  EXPECT_FALSE(Image(IppCreate(10, 2, kIppPackedPixels, 0, 2, mixed, 0, nullptr, 0, 0, nullptr)));
}

TEST(IppCreate, DefaultPlanesAndRefusals) {
  struct Case {
    uint32_t type;
    std::vector<uint32_t> ids;
  } cases[] = {{kIppBlack, {4}}, {kIppRGB, {1, 2, 3}}, {kIppCMY, {5, 6, 7}}, {kIppKCMY, {4, 5, 6, 7}},
               {kIppPaletteIndex, {8}}};
  for (const Case& c : cases) {
    // With no plane table given, the type decides the planes and the count of 99 is ignored.
    Image im(IppCreate(8, 1, kIppPackedPlanes, c.type, 99, nullptr, 0, nullptr, 0, 0, nullptr));
    ASSERT_TRUE(im);
    ASSERT_EQ(IppPlaneCount(im.get()), c.ids.size());
    for (uint32_t p = 0; p < c.ids.size(); ++p) {
      EXPECT_EQ(IppPlaneId(im.get(), p), c.ids[p]);
      EXPECT_EQ(IppPlaneLevels(im.get(), p), 2u);
      EXPECT_EQ(IppPlaneXRes(im.get(), p), 300u);
      EXPECT_EQ(IppPlaneFifth(im.get(), p), 100u);
    }
  }
  // The valid organisations are 1 to 3, so the values just outside at both ends are tried.
  EXPECT_FALSE(Image(IppCreate(8, 1, 4, kIppBlack, 0, nullptr, 0, nullptr, 0, 0, nullptr)));
  EXPECT_FALSE(Image(IppCreate(8, 1, 0, kIppBlack, 0, nullptr, 0, nullptr, 0, 0, nullptr)));
  // Type 0 has no default planes, so it cannot be created without a table.
  EXPECT_FALSE(Image(IppCreate(8, 1, kIppPackedPlanes, 0, 0, nullptr, 0, nullptr, 0, 0, nullptr)));
  // A zero resolution would become a divisor when the sample counts are worked out.
  IppPlaneDesc zero{2, 0, 300, 4, 100};
  EXPECT_FALSE(Image(IppCreate(8, 1, kIppPackedPlanes, 0, 1, &zero, 0, nullptr, 0, 0, nullptr)));
  // A pixel area past what a file can address.
  EXPECT_FALSE(Image(IppCreate(0xFFFFFFFF, 0xFFFFFFFF, kIppPackedPlanes, kIppBlack, 0, nullptr, 0, nullptr, 1, 0,
                               nullptr)));
}

TEST(IppSave, InMemoryImageFileBytes) {
  const uint8_t extra[] = {0xE1, 0xE2, 0xE3};
  const uint32_t palette[] = {0x00112233, 0xAABBCCDD};
  Image im(IppCreate(16, 2, kIppPackedPlanes, kIppBlack, 0, nullptr, 3, extra, 0, 2, palette));
  ASSERT_TRUE(im);
  EXPECT_EQ(CountTempFiles(), 0);  // held whole: no backing file
  // One byte at the start of row 0 and one inside row 1 make a wrong row step visible in the
  // expected bytes.
  IppRow(im.get(), 0, 0, 0)[0] = 0x81;
  IppRow(im.get(), 1, 0, 0)[1] = 0x7E;
  CreateDirectoryA("C:\\cap", nullptr);
  ASSERT_TRUE(IppSave(im.get(), "C:\\cap\\a.ipp"));
  const std::vector<uint8_t> b = ReadFileBytes("C:\\cap\\a.ipp");
  // All numbers are stored low byte first. The blocks follow each other without gaps: header to
  // 46, plane table to 66, extra to 69, palette to 77, then 8 bytes of pixels.
  const std::vector<uint8_t> expected = {
      0xCD, 0xAB,              // magic
      16, 0, 0, 0,             // width
      2, 0, 0, 0,              // height
      1, 0, 0, 0,              // type
      1, 0, 0, 0,              // planes
      46, 0, 0, 0,             // plane table
      2, 0, 0, 0,              // organisation
      77, 0, 0, 0,             // pixels: 46 + 20 + 3 + 8
      3, 0, 0, 0,  66, 0, 0, 0,  // extra block
      2, 0, 0, 0,  69, 0, 0, 0,  // palette
      2, 0, 0, 0, 0x2C, 1, 0, 0, 0x2C, 1, 0, 0, 4, 0, 0, 0, 100, 0, 0, 0,  // plane
      0xE1, 0xE2, 0xE3,
      0x33, 0x22, 0x11, 0x00, 0xDD, 0xCC, 0xBB, 0xAA,
      0x81, 0, 0, 0,           // row 0 (16 samples -> 2 bytes -> 4)
      0, 0x7E, 0, 0,           // row 1
  };
  EXPECT_EQ(b, expected);

  Image back(IppOpen("C:\\cap\\a.ipp", 0));
  ASSERT_TRUE(back);
  EXPECT_EQ(IppPaletteCount(back.get()), 2u);
  EXPECT_EQ(IppPalette(back.get())[1], 0xAABBCCDDu);
  // Compares the whole block, so both its length and its bytes have to survive the round trip.
  EXPECT_EQ(back->extra, std::vector<uint8_t>(extra, extra + 3));
  EXPECT_EQ(IppRow(back.get(), 1, 0, 0)[1], 0x7E);
}

TEST(IppOpen, BigEndianFileReadsSwappedAndSavesBigEndian) {
  // The magic bytes in reverse order are what marks the file as big-endian.
  std::vector<uint8_t> b = {0xAB, 0xCD};
  auto be = [&](uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // In order: width, height, type, plane count, plane table offset, organisation, pixel offset,
  // size and offset of the extra block, count and offset of the palette. The palette follows the
  // single plane entry at 46 + 20 = 66, and the pixels follow its one entry at 70.
  for (uint32_t v : {8u, 1u, 5u, 1u, 46u, 2u, 70u, 0u, 0u, 1u, 66u}) be(v);
  for (uint32_t v : {256u, 300u, 300u, 8u, 100u}) be(v);
  be(0x01020304);
  // Eight samples of 8 bits make one row of 8 bytes. They are single bytes, so swapping does not
  // apply to them.
  b.insert(b.end(), {9, 8, 7, 6, 5, 4, 3, 2});
  WriteFileBytes("C:\\be.ipp", b);

  Image im(IppOpen("C:\\be.ipp", 0));
  ASSERT_TRUE(im);
  EXPECT_EQ(IppWidth(im.get()), 8u);
  EXPECT_EQ(IppType(im.get()), kIppPaletteIndex);
  EXPECT_EQ(IppPlaneLevels(im.get(), 0), 256u);
  EXPECT_EQ(IppPlaneId(im.get(), 0), 8u);
  EXPECT_EQ(IppPalette(im.get())[0], 0x01020304u);
  EXPECT_EQ(IppRow(im.get(), 0, 0, 0)[0], 9);
  ASSERT_TRUE(IppSave(im.get(), "C:\\be2.ipp"));
  // The byte order of the source is kept on saving, so the copy is identical and not converted.
  EXPECT_EQ(ReadFileBytes("C:\\be2.ipp"), b);
}

TEST(IppOpen, RefusesCorruptHeaders) {
  // Three planes and a palette of one entry give the file every kind of block except the extra
  // one, which a case below fakes.
  Image im(IppCreate(16, 4, kIppPackedPlanes, kIppRGB, 0, nullptr, 0, nullptr, 0, 1, std::vector<uint32_t>{7}.data()));
  ASSERT_TRUE(im);
  ASSERT_TRUE(IppSave(im.get(), "C:\\good.ipp"));
  const std::vector<uint8_t> good = ReadFileBytes("C:\\good.ipp");
  // Header 46, three plane entries of 20, one palette entry of 4 and 3 * 4 rows of 4 bytes: 158.
  ASSERT_EQ(good.size(), 46u + 60 + 4 + 3 * 4 * 4);
  // The undamaged file must open first, or the refusals below could have another cause.
  ASSERT_TRUE(Image(IppOpen("C:\\good.ipp", 0)));

  // Takes the bytes by value, so each case differs from the good file only in the fields it names.
  // Calls can be nested to alter two fields.
  auto set32 = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  // Each case breaks one rule. For the extra block, 100 bytes from offset 60 end at 160, just past
  // the 158 bytes of the file. Plane entries start at 46 and are 20 bytes long, so 46 + 20 + 8 is
  // the vertical resolution of the second plane.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"bad magic", [&] { auto b = good; b[0] = 0x12; return b; }()},
      {"empty", {}},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 45)},
      {"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"no planes", set32(good, 14, 0)},
      {"many planes", set32(good, 14, 0x40000000)},
      {"plane table past end", set32(good, 18, 0xFFFFFFF0)},
      {"organisation 4", set32(good, 22, 4)},
      {"organisation 0", set32(good, 22, 0)},
      {"huge height", set32(good, 6, 0xFFFFFFFF)},
      {"huge width", set32(good, 2, 0x7FFFFFFF)},
      {"pixels past end", set32(good, 26, 0x7FFFFFF0)},
      {"extra past end", set32(set32(good, 30, 100), 34, 60)},
      {"palette past end", set32(good, 38, 0x40000000)},
      {"zero x resolution", set32(good, 46 + 4, 0)},
      {"zero y resolution", set32(good, 46 + 20 + 8, 0)},
      {"zero levels", set32(good, 46, 0)},
  };
  for (const Case& c : cases) {
    WriteFileBytes("C:\\bad.ipp", c.bytes);
    EXPECT_FALSE(Image(IppOpen("C:\\bad.ipp", 0))) << c.what;
    // Repeated with a strip because that mode does not load the whole file, yet has to find the
    // same faults on opening.
    EXPECT_FALSE(Image(IppOpen("C:\\bad.ipp", 1))) << c.what;
  }
  EXPECT_FALSE(Image(IppOpen("C:\\missing.ipp", 0)));
}

// A 367-byte file whose second plane has 100,000,000 rows to the first
// one's one: one row group of 400 MB, and an image of one row, so not even
// one whole group. It is refused before any of that memory is taken; an
// empty image of the same planes opens without taking it either.
TEST(IppOpen, RefusesARowGroupingTallerThanTheImage) {
  std::vector<uint8_t> b = {0xCD, 0xAB};
  auto le = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // The pixel offset is 86, right after the header and two plane entries of 20 bytes.
  for (uint32_t v : {8u, 1u, 0u, 2u, 46u, uint32_t{kIppPackedPlanes}, 86u, 0u, 0u, 0u, 0u}) le(v);
  // Two entries of levels, horizontal and vertical resolution, id and a fifth value. The vertical
  // ones are 1 and 100000000.
  for (uint32_t v : {2u, 300u, 1u, 4u, 100u, 2u, 300u, 100000000u, 5u, 100u}) le(v);
  b.resize(367, 0);
  WriteFileBytes("C:\\tall.ipp", b);
  EXPECT_FALSE(Image(IppOpen("C:\\tall.ipp", 0)));
  EXPECT_FALSE(Image(IppOpen("C:\\tall.ipp", 1)));

  // Offset 6 is the low byte of the little-endian height, so the value 1 becomes 0.
  b[6] = 0;  // height 0
  WriteFileBytes("C:\\tall.ipp", b);
  Image empty(IppOpen("C:\\tall.ipp", 0));
  ASSERT_TRUE(empty);
  EXPECT_EQ(IppRowGroups(empty.get()), 0u);
  EXPECT_EQ(IppRow(empty.get(), 0, 0, 0), nullptr);
  // No strip buffer is allocated for an image without row groups, although the size of one group
  // would be 400 MB.
  EXPECT_EQ(empty->strip.size(), 0u);
}

TEST(IppStrip, FileBackedImageMovesStripAndSaves) {
  const uint32_t rows = 37;
  // Four planes of 64 one-bit samples take 8 bytes each per row. A strip of 4 against 37 rows
  // forces many moves and leaves an uneven last strip.
  Image im(IppCreate(64, rows, kIppBitPlanes, kIppKCMY, 0, nullptr, 0, nullptr, 4, 0, nullptr));
  ASSERT_TRUE(im);
  EXPECT_EQ(CountTempFiles(), 1);
  // Write every row out of order, so the strip moves back and forth.
  for (uint32_t i = 0; i < rows; ++i) {
    // 11 and 37 share no factor, so the 37 steps visit each row once: 0, 11, 22, 33, 7 and so on.
    const uint32_t row = (i * 11) % rows;
    for (uint32_t p = 0; p < 4; ++p) {
      uint8_t* r = IppRow(im.get(), row, p, 0);
      ASSERT_NE(r, nullptr);
      // The value is unique for each row and plane and peaks at 36 * 4 + 3 = 147, so it fits a
      // byte.
      std::memset(r, static_cast<int>(row * 4 + p), 8);
    }
  }
  // Reading every row back only after all writes proves that changed strips were stored before
  // they moved on.
  for (uint32_t row = 0; row < rows; ++row)
    for (uint32_t p = 0; p < 4; ++p) ASSERT_EQ(IppRow(im.get(), row, p, 0)[7], row * 4 + p) << row;
  ASSERT_TRUE(IppSave(im.get(), "C:\\strip.ipp"));
  // The image stays usable after a save.
  IppRow(im.get(), 0, 0, 0)[0] = 0xEE;
  ASSERT_TRUE(IppSave(im.get(), "C:\\strip2.ipp"));

  for (int32_t strip : {0, 1, 5}) {
    Image back(IppOpen("C:\\strip.ipp", strip));
    ASSERT_TRUE(back);
    // Runs from the last row to the first, against the direction of a natural read. The decrement
    // in the condition lets the unsigned index include row 0.
    for (uint32_t row = rows; row-- > 0;)
      for (uint32_t p = 0; p < 4; ++p) ASSERT_EQ(IppRow(back.get(), row, p, 0)[3], row * 4 + p) << strip << " " << row;
  }
  Image second(IppOpen("C:\\strip2.ipp", 0));
  ASSERT_TRUE(second);
  EXPECT_EQ(IppRow(second.get(), 0, 0, 0)[0], 0xEE);
  EXPECT_EQ(IppRow(second.get(), 36, 3, 0)[0], 36 * 4 + 3);

  // An opened file-backed image never writes to its file.
  const std::vector<uint8_t> before = ReadFileBytes("C:\\strip.ipp");
  {
    Image reader(IppOpen("C:\\strip.ipp", 2));
    // Changes the row in memory only.
    IppRow(reader.get(), 0, 0, 0)[0] = 0x55;
    // Reaching row 30 with a strip of 2 moves the window away from the changed row, the moment at
    // which a writable image would store it.
    IppRow(reader.get(), 30, 0, 0);
    // The target is the very file the image reads from, and the save must report success without
    // damaging it.
    EXPECT_TRUE(IppSave(reader.get(), "C:\\strip.ipp"));
  }
  EXPECT_EQ(ReadFileBytes("C:\\strip.ipp"), before);

  // Releasing the image is what removes its backing file.
  im.reset();
  EXPECT_EQ(CountTempFiles(), 0);
}

TEST(IppFiles, TempNamesSkipTakenNames) {
  CreateDirectoryA("C:\\work", nullptr);
  char name[MAX_PATH];
  ASSERT_TRUE(IppTempName("C:\\work", "tmp", name, sizeof name));
  // Numbering starts at zero. The folder is accepted with or without a closing backslash, and only
  // one is put in.
  EXPECT_STREQ(name, "C:\\work\\~IPP0000.tmp");
  WriteFileBytes("C:\\work\\~IPP0000.tmp", {1});
  WriteFileBytes("C:\\work\\~IPP0001.tmp", {1});
  ASSERT_TRUE(IppTempName("C:\\work\\", "tmp", name, sizeof name));
  // Both lower numbers are taken, so the first free one is 2.
  EXPECT_STREQ(name, "C:\\work\\~IPP0002.tmp");
  EXPECT_FALSE(IppTempName("C:\\work", "tmp", name, 10));  // no room: refused, not cut

  // Large enough to need several reads whatever modest buffer the copy uses. The bytes repeat
  // every 256, so a lost or shifted chunk shows in the length or the values.
  std::vector<uint8_t> big(100000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  WriteFileBytes("C:\\work\\big", big);
  EXPECT_TRUE(IppCopyFile("C:\\work\\big", "C:\\work\\copy", FALSE));
  EXPECT_EQ(ReadFileBytes("C:\\work\\copy"), big);
  // The last argument set to TRUE forbids overwriting, and the copy exists by now.
  EXPECT_FALSE(IppCopyFile("C:\\work\\big", "C:\\work\\copy", TRUE));
  EXPECT_TRUE(IppDeleteFile("C:\\work\\copy"));
  // Deleting a file that is already gone is reported as a failure.
  EXPECT_FALSE(IppDeleteFile("C:\\work\\copy"));
}

TEST(CaptureImage, HolderFreesItsImage) {
  {
    CaptureImage cap;
    ASSERT_TRUE(cap.Create(32, 20, kIppPackedPlanes, kIppRGB, 0, nullptr, 0, nullptr, 2, 0, nullptr));
    // The strip of 2 makes this a file-backed image, so one temporary file exists.
    EXPECT_EQ(CountTempFiles(), 1);
    cap.Row(19, 2, 0)[0] = 0x42;
    ASSERT_TRUE(cap.Save("C:\\holder.ipp"));
    // Opening replaces the held image. The created one is freed by this, as the count of zero
    // temporary files shows.
    ASSERT_TRUE(cap.Open("C:\\holder.ipp", 0));
    EXPECT_EQ(CountTempFiles(), 0);
    EXPECT_EQ(cap.Row(19, 2, 0)[0], 0x42);
    // A failed open does not keep the previous image: the holder ends up empty.
    EXPECT_FALSE(cap.Open("C:\\nothing.ipp", 0));
    EXPECT_EQ(cap.image(), nullptr);
    // An empty holder answers a row request with null, so callers need to check the pointer and
    // not only the indices.
    EXPECT_EQ(cap.Row(0, 0, 0), nullptr);
  }
}

}  // namespace
