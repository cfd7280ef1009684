// The DIB band cache: bands of one image merged in both directions, what
// makes it record what it holds, and the clip rule.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <qzbitmap.h>

#include "ddi_bandcontrol.h"
#include "ddi_device.h"
#include "ddi_dibcache.h"
#include "ddi_driverwords.h"
#include "ddi_goobjects.h"
#include "page_job.h"

namespace {

using ddi_test::PageJob;

// One band of a 24-bit image, 16 pixels wide (48 bytes a row), every byte
// of the band equal to its number.
struct Band {
  Band(int rows, uint8_t fill, int bits = 24, int width = 16) {
    info.size = 40;
    info.width = width;
    info.height = rows;
    info.planes = 1;
    info.bitCount = uint16_t(bits);
    // Rows are padded to whole 32-bit words: 24 bits by 16 pixels is 384 bits, 12 words, 48 bytes.
    // One-bit rows of the same width take 4 bytes.
    size_t stride = (size_t(bits) * width + 31) / 32 * 4;
    data.assign(stride * rows, fill);
  }
  DdiBitmapInfo info{};
  // Must stay directly behind info. The colour table starts in the last entry of the header
  // record, so entry n is read from table[n - 1].
  uint32_t table[256] = {};
  std::vector<uint8_t> data;
};

struct CacheJob : PageJob {
  CacheJob() {
    Planes(true, 0);
    // Starts at 1 so that the zero check proves the constructor wrote a result.
    LONG result = 1;
    cache = std::make_unique<DIBCACHE>(dc(), kDibCacheSize, &result);
    EXPECT_EQ(result, 0);
    // Driver calls that get only the device context find the cache through this pointer, which
    // owns nothing.
    r.dd->dibCache = cache.get();
  }
  ~CacheJob() {
    // Destroying the cache records a held image, so it has to happen here, while the base class
    // still has its records. The raw pointer is cleared afterwards.
    cache.reset();
    r.dd->dibCache = nullptr;
  }
  // Returns the cache's answer: 1 when it holds the band, 0 when the caller has to record the band
  // itself. A dh of 0 means unscaled, the band's own height.
  int Send(Band& b, int16_t dy, int16_t dh = 0, uint32_t rop = 0x00CC0020, GOPBRUSH* brush = nullptr,
           const QZRECT* clip = nullptr, int16_t dx = 100) {
    int16_t h = int16_t(b.info.height);
    return cache->StretchDIBits(dc(), 0, dx, dy, 16, dh ? dh : h, 0, 0, 16, h, b.data.data(), &b.info, nullptr,
                                rop, brush, &mode, clip, 0);
  }
  DRAWMODE mode{};
  std::unique_ptr<DIBCACHE> cache;
};

TEST(DibCache, BandsSentTopToBottomMergeIntoOneImage) {
  CacheJob job;
  std::vector<Band> bands;
  for (int k = 0; k < 10; ++k) bands.emplace_back(32, uint8_t(k));
  // Tops run from 200 to 488 in steps of 32, so each band starts on the row where the one before
  // it ended.
  for (int k = 0; k < 10; ++k) ASSERT_EQ(job.Send(bands[k], int16_t(200 + 32 * k)), 1) << k;
  EXPECT_TRUE(job.calls.empty());
  EXPECT_EQ(job.cache->HeldRows(), 320);
  DdiFlushDibCache(job.dc());
  ASSERT_EQ(job.calls.size(), 1u);
  const auto& c = job.calls[0];
  EXPECT_EQ(c.handle, &job.blackHandle);
  EXPECT_EQ(c.dx, 100);
  EXPECT_EQ(c.dy, 200);
  EXPECT_EQ(c.dw, 16);
  EXPECT_EQ(c.dh, 320);
  EXPECT_EQ(c.sy, 0);
  EXPECT_EQ(c.sh, 320);
  EXPECT_EQ(c.height, 320);
  ASSERT_EQ(c.bits.size(), 320u * 48);
  // Bottom-up: the lowest band comes first.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(c.bits[size_t(32 * 48) * (9 - k)], k) << k;
  EXPECT_FALSE(job.cache->Holding());
}

TEST(DibCache, BandsSentBottomToTopMergeAsWell) {
  CacheJob job;
  std::vector<Band> bands;
  for (int k = 0; k < 10; ++k) bands.emplace_back(32, uint8_t(k));
  // The first band goes to 488 and the last to 200. Band 0 is now the lowest, so its rows come
  // first in the bottom-up data and band k sits at index k.
  for (int k = 0; k < 10; ++k) ASSERT_EQ(job.Send(bands[k], int16_t(488 - 32 * k)), 1) << k;
  job.cache->Flush();
  ASSERT_EQ(job.calls.size(), 1u);
  EXPECT_EQ(job.calls[0].dy, 200);
  EXPECT_EQ(job.calls[0].dh, 320);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(job.calls[0].bits[size_t(32 * 48) * k], k) << k;
}

TEST(DibCache, BandsThatDoNotFitTheMergeRulesAreRecordedDirectlyAfterAFlush) {
  CacheJob job;
  Band a(32, 1), b(32, 2);
  ASSERT_EQ(job.Send(a, 0), 1);
  // Scaled: the held image is recorded first; the caller records the band.
  EXPECT_EQ(job.Send(b, 32, 64), 0);
  ASSERT_EQ(job.calls.size(), 1u);
  EXPECT_EQ(job.calls[0].dh, 32);
  EXPECT_FALSE(job.cache->Holding());

  // Not adjacent; another raster operation; another brush.
  GOPBRUSH brush{};
  ASSERT_EQ(job.Send(a, 0), 1);
  // Band a covers rows 0 to 31, so a band at 40 leaves a gap of 8 rows. The held image is recorded
  // and b is held in its place, hence the answer 1.
  EXPECT_EQ(job.Send(b, 40), 1);
  EXPECT_EQ(job.calls.size(), 2u);
  // 72 is 40 + 32, directly below the held band, so only the raster operation keeps the two apart.
  EXPECT_EQ(job.Send(a, 72, 0, 0x00EE0086), 1);
  EXPECT_EQ(job.calls.size(), 3u);
  // Adjacent again and with the same raster operation. The difference is a brush against none.
  EXPECT_EQ(job.Send(b, 104, 0, 0x00EE0086, &brush), 1);
  EXPECT_EQ(job.calls.size(), 4u);
  EXPECT_EQ(job.calls[3].rop, 0x00EE0086u);
  // Once grown downward, a band above does not join.
  EXPECT_EQ(job.Send(a, 136, 0, 0x00EE0086, &brush), 1);
  // The held image covers 104 to 167 and this band ends exactly at its top. It has already grown
  // downward, so its 64 rows are recorded as the fifth call.
  EXPECT_EQ(job.Send(a, 72, 0, 0x00EE0086, &brush), 1);
  EXPECT_EQ(job.calls.size(), 5u);
  EXPECT_EQ(job.calls[4].dh, 64);
}

// The driver frees its realised brush as its call returns (a temporary one
// without a flush): the held image still draws with that brush and its
// pattern, and a like brush realised anew joins it.
TEST(DibCache, TheHeldImageDrawsWithItsBrushOnceTheCallersIsFreed) {
  CacheJob job;
  // Keeps RealizeObject from recording the held image, which would end the merge between the two
  // bands.
  job.r.dd->internalRealise = 1;
  std::vector<uint8_t> bits(8 * 4, 0);
  bits[0] = 0x5A;
  _tagQZBITMAP pattern{};
  pattern.width = pattern.height = 8;
  pattern.widthBytes = 4;
  pattern.planes = pattern.bitsPerPixel = 1;
  pattern.bits = bits.data();
  pattern.planeBytes = uint32_t(bits.size());
  auto realise = [&](const LOGBRUSH16& logical) {
    auto brush = std::make_unique<GOPBRUSH>();
    EXPECT_EQ(RealizeObject(job.dc(), kObjBrush, &logical, brush.get(), 0), kBrushRealized);
    return brush;
  };
  auto release = [&](std::unique_ptr<GOPBRUSH>& brush) {
    // A negative kind releases what realising set up. It has to come before the brush's own memory
    // is freed.
    RealizeObject(job.dc(), -kObjBrush, brush.get(), brush.get(), 0);
    brush.reset();
  };
  const struct {
    LOGBRUSH16 logical;
    uint8_t patternByte;
  } cases[] = {
      {{kBrushSolid, 0x0000FF, 0, 0, nullptr}, 0},
      {{kBrushHatched, 0x00FF00, 2, 0xFFFFFF, nullptr}, 0},
      {{kBrushPattern, 0, 0, 0, &pattern}, 0x5A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logical.style);
    job.calls.clear();
    Band a(32, 1), b(32, 2);
    auto first = realise(c.logical);
    ASSERT_EQ(job.Send(a, 0, 0, 0x00B8074A, first.get()), 1);
    release(first);
    // The first brush no longer exists here, so the two bands can join only if the cache compares
    // what the brushes contain, not where they lie.
    auto second = realise(c.logical);
    ASSERT_EQ(job.Send(b, 32, 0, 0x00B8074A, second.get()), 1);
    release(second);
    EXPECT_TRUE(job.calls.empty());
    job.cache->Flush();
    ASSERT_EQ(job.calls.size(), 1u);
    EXPECT_EQ(job.calls[0].dh, 64);
    ASSERT_NE(job.calls[0].brush, nullptr);
    // A reference cannot bind to a packed field, and EXPECT_EQ takes its arguments by reference,
    // so the colour is copied first.
    const uint32_t colour = c.logical.color;  // packed
    EXPECT_EQ(job.calls[0].brushColour, colour);
    EXPECT_EQ(job.calls[0].brushPattern, c.patternByte);
  }
  // Another colour is another brush.
  auto red = realise({kBrushSolid, 0x0000FF, 0, 0, nullptr});
  auto green = realise({kBrushSolid, 0x00FF00, 0, 0, nullptr});
  Band a(32, 1);
  job.calls.clear();
  ASSERT_EQ(job.Send(a, 0, 0, 0x00B8074A, red.get()), 1);
  // Same raster operation and adjacent rows: the colour alone makes this a second image.
  ASSERT_EQ(job.Send(a, 32, 0, 0x00B8074A, green.get()), 1);
  job.cache->Flush();
  ASSERT_EQ(job.calls.size(), 2u);
  EXPECT_EQ(job.calls[0].brushColour, 0x0000FFu);
  EXPECT_EQ(job.calls[1].brushColour, 0x00FF00u);
  release(red);
  release(green);
}

TEST(DibCache, ColourTablesMustMatchAndAreReadAtMost256Entries) {
  CacheJob job;
  Band a(8, 1, 8), b(8, 2, 8);
  // Far more colours than the 256 entries behind the header. Taking this count at its word would
  // read past the end of the Band.
  a.info.clrUsed = b.info.clrUsed = 100000;
  for (int i = 0; i < 256; ++i) a.table[i] = b.table[i] = uint32_t(i);
  ASSERT_EQ(job.Send(a, 0), 1);
  ASSERT_EQ(job.Send(b, 8), 1);
  EXPECT_TRUE(job.calls.empty());
  b.table[254] = 7;  // entry 255: the table begins in the header record
  // Row 16 continues the held image, so the one changed colour is what forces the 16 held rows
  // out.
  ASSERT_EQ(job.Send(b, 16), 1);
  EXPECT_EQ(job.calls.size(), 1u);
}

TEST(DibCache, HalfTheBufferOrMoreIsNeverCachedAndAFullBufferFlushes) {
  CacheJob job;
  // 48 bytes a row: 2731 rows are just over half of 256 KB.
  Band big(2731, 3);
  EXPECT_EQ(job.Send(big, 0), 0);
  // 2730 rows are 131040 bytes, 32 below half of the buffer. 2731 rows are 131088, 16 above it.
  Band half(2730, 4);
  EXPECT_EQ(job.Send(half, 0), 1);
  // Both together take 262080 of 262144 bytes, which leaves room for one more row of 48.
  EXPECT_EQ(job.Send(half, 2730), 1);
  EXPECT_TRUE(job.calls.empty());
  // A third does not fit: the two held are recorded and the third is held.
  EXPECT_EQ(job.Send(half, 5460), 1);
  ASSERT_EQ(job.calls.size(), 1u);
  EXPECT_EQ(job.calls[0].dh, 5460);
  EXPECT_EQ(job.cache->HeldRows(), 2730);
}

TEST(DibCache, TheMergedHeightStaysASixteenBitCount) {
  CacheJob job;
  // One-bit rows of 4 bytes: the buffer would hold 65536 of them.
  Band band(8192, 5, 1, 16);
  // Four bands would make 32768 rows, one more than a signed 16-bit height can hold, though they
  // fill only half the buffer. The fourth therefore starts a new image at row 24576.
  for (int k = 0; k < 4; ++k) ASSERT_EQ(job.Send(band, int16_t(8192 * k), 0, 0x00CC0020, nullptr, nullptr, 0), 1);
  ASSERT_EQ(job.calls.size(), 1u);
  EXPECT_EQ(job.calls[0].dh, 3 * 8192);
  EXPECT_EQ(job.cache->HeldRows(), 8192);
}

TEST(DibCache, AClipOfThePrintablePageIsNoClipOneThatCutsTheBandIs) {
  CacheJob job;
  Band a(32, 1);
  QZRECT page{0, 0, 2400, 3300};
  EXPECT_EQ(job.Send(a, 0, 0, 0x00CC0020, nullptr, &page), 1);
  QZRECT wide{0, 0, 30000, 30000};
  EXPECT_EQ(job.Send(a, 32, 0, 0x00CC0020, nullptr, &wide), 1);
  // The band covers columns 100 to 115, so a right edge at 108 cuts through it.
  QZRECT cut{0, 0, 108, 3300};
  EXPECT_EQ(job.Send(a, 64, 0, 0x00CC0020, nullptr, &cut), 0);
  // The band covers rows 64 to 95, so a top edge at 80 removes its upper 16 rows.
  QZRECT below{0, 80, 2400, 3300};
  EXPECT_EQ(job.Send(a, 64, 0, 0x00CC0020, nullptr, &below), 0);
  // At the page's right edge a clip that ends there is no cut.
  QZRECT edge{0, 0, 2400, 3300};
  // Columns 2390 to 2405 run past the clip at 2400, but that is also where the page ends, so the
  // clip takes nothing more away.
  EXPECT_EQ(job.Send(a, 64, 0, 0x00CC0020, nullptr, &edge, 2390), 1);
}

TEST(DibCache, DestructorRecordsWhatIsHeld) {
  CacheJob job;
  Band a(32, 1);
  ASSERT_EQ(job.Send(a, 0), 1);
  job.cache.reset();
  // The fixture's own destructor runs later and finds the cache already gone. Until then this
  // pointer must not be left dangling.
  job.r.dd->dibCache = nullptr;
  EXPECT_EQ(job.calls.size(), 1u);
}

TEST(DibCache, ShapesAndRealisedObjectsRecordTheHeldImageFirst) {
  CacheJob job;
  Band a(32, 1);
  LOGPEN16 logical{0, 1, 1, 0x0000FF};
  GOPPEN pen{};
  // A temporary object the driver realises itself leaves the image held.
  job.r.dd->internalRealise = 1;
  ASSERT_EQ(job.Send(a, 0), 1);
  EXPECT_NE(RealizeObject(job.dc(), kObjPen, &logical, &pen, 0), 0u);
  EXPECT_TRUE(job.cache->Holding());
  job.r.dd->internalRealise = 0;
  EXPECT_NE(RealizeObject(job.dc(), kObjPen, &logical, &pen, 0), 0u);
  EXPECT_FALSE(job.cache->Holding());
  EXPECT_EQ(job.calls.size(), 1u);

  ASSERT_EQ(job.Send(a, 0), 1);
  QZPOINT pts[2] = {{0, 0}, {10, 10}};
  DRAWMODE white{};
  white.Rop2 = 16;
  Output(job.dc(), kOsRectangle, 2, pts, nullptr, nullptr, &white, nullptr, nullptr);
  ASSERT_GE(job.calls.size(), 2u);
  // Index 0 is the image from the first half of the test. The second image has to come before the
  // rectangle's records, or the painting order on the page would change.
  EXPECT_EQ(job.calls[1].what, "image");
  EXPECT_FALSE(job.cache->Holding());
}

TEST(DibCache, TheBufferServesOneImageAfterAnother) {
  CacheJob job;
  Band a(16, 1), b(16, 2);
  for (int image = 0; image < 3; ++image) {
    // The images stand at 100, 500 and 900, so a position left over from the previous one would
    // show.
    int16_t x = int16_t(100 + 400 * image);
    ASSERT_EQ(job.Send(a, 0, 0, 0x00CC0020, nullptr, nullptr, x), 1);
    ASSERT_EQ(job.Send(b, 16, 0, 0x00CC0020, nullptr, nullptr, x), 1);
    job.cache->Flush();
    ASSERT_EQ(job.calls.size(), size_t(image + 1));
    EXPECT_EQ(job.calls[image].dx, x);
    EXPECT_EQ(job.calls[image].dh, 32);
    EXPECT_EQ(job.calls[image].bits[0], 2);
  }
}

TEST(DibCache, AnImageLostAtTheFlushFailsThePage) {
  CacheJob job;
  Band a(32, 1);
  ASSERT_EQ(job.Send(a, 0), 1);
  // Makes the recording call fail. Flush gives the test no result to check, so the loss has to
  // show up as the job's sticky error.
  job.answer = 0;
  job.cache->Flush();
  EXPECT_EQ(job.calls.size(), 1u);
  EXPECT_EQ(DdiStickyError(job.dc()), -16);
}

TEST(DibCache, HugeCopyCrossesSegmentBoundariesIntact) {
  std::vector<uint8_t> source(300000), destination(300010);
  // i * 7 alone repeats every 256 bytes, so a copy that wrapped at 64 KB would go unnoticed.
  // Adding i >> 16 makes each 64 KB block different.
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + (i >> 16));
  // The offsets 3 and 9 make source and destination reach their 64 KB boundaries at different
  // moments of the copy.
  HugeCopy(source.data() + 3, destination.data() + 9, 299990);
  EXPECT_EQ(std::memcmp(source.data() + 3, destination.data() + 9, 299990), 0);
}

}  // namespace
