#include "cap_database.h"

#include <gtest/gtest.h>

#include "cap_image.h"

using namespace captest;

namespace {

constexpr const char* kPath = "C:\\caps.qzc";
constexpr const char16_t* kWidePath = u"C:\\caps.qzc";

Bytes Sized(size_t size, uint32_t count = 0) {
  Bytes b = {'m', 'd', 'g', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (size >= 16) Add32(b, count);
  b.resize(size, 0);
  return b;
}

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
  EXPECT_TRUE(db.Read(4, 0, out, 3));
  EXPECT_EQ(out[2], 20);
  EXPECT_FALSE(db.Read(4, 0, out, 100));
  EXPECT_EQ(db.GetError(), -4);
  EXPECT_FALSE(db.Read(7, 0, nullptr, 1));
}

TEST(CapDatabase, RecordOffsetOutsideFile) {
  Bytes image = Image({{2, {1, 2, 3, 4}}});
  image[16] = 0xF0;  // offset of the body far past the end
  image[17] = 0xFF;
  WriteFile(kPath, image);
  CapDatabase db(kWidePath);
  ASSERT_TRUE(db.IsValid());
  uint8_t out[4];
  EXPECT_FALSE(db.Read(2, 0, out, 4));
  EXPECT_EQ(db.GetError(), -4);
  CapStreamBase* s = db.SubStream(2, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->IsValid());
  EXPECT_EQ(s->TakeError(), -4);
  delete s;
}

}  // namespace
