/*
 * Checks how CapDatabase judges a capability file and serves its records. A test builds an image
 * in memory, writes it under the machine root, opens the database over it and compares validity
 * and error code. In the cases here, -805 marks a bad size, magic or record extent, and -4 a read
 * or index that leaves the file. The last test cuts a real model file at many lengths and expects
 * a refusal for each cut.
 */
#include "cap_database.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "cap_image.h"

using namespace captest;

namespace {

constexpr const char* kPath = "C:\\caps.qzc";
constexpr const char16_t* kWidePath = u"C:\\caps.qzc";

// Builds the magic, a count when there is room for it, and zeros up to size. The final resize also
// cuts, so 11 yields a header one byte short.
Bytes Sized(size_t size, uint32_t count = 0) {
  Bytes b = {'m', 'd', 'g', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (size >= 16) Add32(b, count);
  b.resize(size, 0);
  return b;
}

// The count ends at byte 16, so 12 to 15 bytes pass the size check but fail with -4 on reading it.
TEST(CapDatabase, FileSizeLimits) {
  struct Case {
    size_t size;
    bool valid;
    int32_t error;
  } cases[] = {
      {11, false, -805}, {12, false, -4}, {15, false, -4},
      {16, true, 0},     {65534, true, 0}, {65535, false, -805},
  };
  for (const Case& c : cases) {
    Bytes b = Sized(c.size);
    if (c.size < 16) b.resize(c.size);
    WriteFile(kPath, b);
    CapDatabase db(kWidePath);
    EXPECT_EQ(db.IsValid(), c.valid) << c.size;
    EXPECT_EQ(db.GetError(), c.error) << c.size;
  }
}

TEST(CapDatabase, EmptyIndexFindsNothing) {
  WriteFile(kPath, Sized(16));
  CapDatabase db(kWidePath);
  ASSERT_TRUE(db.IsValid());
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_FALSE(db.Has(2));
  EXPECT_EQ(db.Size(2), 0);
  EXPECT_FALSE(db.Read(2, 0, out, 4));
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(db.SubStream(2, 0), nullptr);
  // An absent type is an ordinary answer and sets no error.
  EXPECT_EQ(db.GetError(), 0);
}

TEST(CapDatabase, MagicAndOpenFailures) {
  Bytes b = Sized(16);
  b[3] = 1;
  WriteFile(kPath, b);
  EXPECT_EQ(CapDatabase(kWidePath).GetError(), -805);
  b = Sized(16);
  b[0] = 'M';
  WriteFile(kPath, b);
  EXPECT_EQ(CapDatabase(kWidePath).GetError(), -805);
  CapDatabase missing(u"C:\\nothere.qzc");
  EXPECT_FALSE(missing.IsValid());
  EXPECT_EQ(missing.GetError(), -11);
  // Size tells the two failures apart: -1 for an unusable database, 0 for a type the index lacks.
  EXPECT_EQ(missing.Size(2), -1);
}

TEST(CapDatabase, IndexPastFileIsRange) {
  // One entry promised, none present; then a count that would overflow.
  for (uint32_t count : {1u, 0x20000000u, 0xFFFFFFFFu}) {
    WriteFile(kPath, Sized(16, count));
    CapDatabase db(kWidePath);
    EXPECT_FALSE(db.IsValid());
    EXPECT_EQ(db.GetError(), -4);
    EXPECT_EQ(db.Size(1), -1);
  }
}

TEST(CapDatabase, RecordsByTypeFirstEntryWins) {
  Bytes image = Image({{7, {1, 2, 3}}, {4, {10, 11}}, {7, {20, 21, 22, 23}}});
  // Hand-checked: count 3, first entry offset 4 + 36 = 40, size 3, type 7.
  const uint8_t head[] = {'m', 'd', 'g', 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0};
  ASSERT_TRUE(std::equal(std::begin(head), std::end(head), image.begin()));
  WriteFile(kPath, image);
  CapDatabase db(kWidePath);
  ASSERT_TRUE(db.IsValid());
  EXPECT_TRUE(db.Has(7));
  EXPECT_EQ(db.Size(7), 3);
  uint8_t out[3] = {};
  ASSERT_TRUE(db.Read(7, 1, out, 2));
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 3);
  // The size field does not bound a read; the file does.
  ASSERT_TRUE(db.Read(7, 0, out, 3));
  // Type 4 holds only 10 and 11; the third byte is the start of the next body.
  EXPECT_TRUE(db.Read(4, 0, out, 3));
  EXPECT_EQ(out[2], 20);
  // The body starts at file offset 55 of 61, so 100 bytes cannot fit.
  EXPECT_FALSE(db.Read(4, 0, out, 100));
  EXPECT_EQ(db.GetError(), -4);
  EXPECT_FALSE(db.Read(7, 0, nullptr, 1));
}

TEST(CapDatabase, RecordOffsetOutsideFile) {
  // A body that starts far past the end, or runs one byte past it, is a
  // corrupt file: refused at load.
  for (uint32_t size : {4u, 5u}) {
    Bytes image = Image({{2, {1, 2, 3, 4}}});
    // Byte 20 is the low byte of the size. The body starts at 28 in a 32-byte file, so size 5 ends
    // at 33.
    image[20] = uint8_t(size);
    // Raises the offset from 0x0010 to 0xFF10, far beyond the file.
    if (size == 4) image[17] = 0xFF;
    WriteFile(kPath, image);
    CapDatabase db(kWidePath);
    EXPECT_FALSE(db.IsValid()) << size;
    EXPECT_EQ(db.GetError(), -805) << size;
    EXPECT_EQ(db.Size(2), -1) << size;
  }
  // Inside the file, a read or stream that leaves it still fails with -4.
  WriteFile(kPath, Image({{2, {1, 2, 3, 4}}}));
  CapDatabase db(kWidePath);
  ASSERT_TRUE(db.IsValid());
  uint8_t out[4];
  EXPECT_FALSE(db.Read(2, 0x100, out, 4));
  EXPECT_EQ(db.GetError(), -4);
  // For a known type the stream object comes back even when its start is out of bounds; it carries
  // the error itself, and the caller deletes it.
  CapStreamBase* s = db.SubStream(2, 0x100);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->IsValid());
  EXPECT_EQ(s->TakeError(), -4);
  delete s;
}

Bytes ModelFile() {
  std::ifstream in(VPCORE_MODEL_FILE, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian read. The top byte is made unsigned first, since shifting it as an int could reach
// the sign bit.
uint32_t U32At(const Bytes& b, size_t at) {
  return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

TEST(CapDatabase, CutModelFileIsRefused) {
  const Bytes whole = ModelFile();
  ASSERT_GT(whole.size(), 2000u);
  const uint32_t count = U32At(whole, 12);
  ASSERT_EQ(count, 5u);
  const size_t indexEnd = 16 + 12 * count;  // 76
  const size_t mainAt = 12 + U32At(whole, 16), mainSize = U32At(whole, 20);
  ASSERT_EQ(mainAt, indexEnd);
  ASSERT_EQ(mainSize, 1578u);
  struct Case {
    size_t length;
    int32_t error;
  } cases[] = {
      {0, -805},
      {11, -805},
      {12, -4},                   // the record count is gone
      {40, -4},                   // inside the index
      {indexEnd - 1, -4},
      {indexEnd, -805},           // index whole, no bodies
      {mainAt + mainSize - 1, -805},
      {mainAt + mainSize, -805},  // main record whole, the rest gone
      {whole.size() / 2, -805},
      {whole.size() - 1, -805},
  };
  for (const Case& c : cases) {
    WriteFile(kPath, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(c.length)));
    CapDatabase db(kWidePath);
    EXPECT_FALSE(db.IsValid()) << c.length;
    EXPECT_EQ(db.GetError(), c.error) << c.length;
  }
  // Each record cut by one byte and cut away, and lengths spread over the
  // whole file between them.
  std::vector<size_t> lengths;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t end = 12 + U32At(whole, 16 + 12 * i) + U32At(whole, 20 + 12 * i);
    // A record that ends with the file is left out, because a cut at its end would be the whole,
    // valid file.
    if (end < whole.size()) lengths.insert(lengths.end(), {end - 1, end});
  }
  for (size_t length = 1; length < whole.size(); length += 53) lengths.push_back(length);
  for (size_t length : lengths) {
    WriteFile(kPath, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
    CapDatabase db(kWidePath);
    const int32_t e = db.GetError();
    ASSERT_FALSE(db.IsValid()) << length;
    ASSERT_TRUE(e == -805 || e == -4) << length << ": " << e;
  }
  WriteFile(kPath, whole);
  EXPECT_TRUE(CapDatabase(kWidePath).IsValid());
}

}  // namespace
