// The plug-in as the band engine uses it: loaded by file name, entry points
// from RPGetCapabilities, drawing into the colour band of a device context.
#include <gtest/gtest.h>
#include <nt/kernel.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bitmapobj.h"
#include "csmemblk.h"
#include "device_context.h"
#include "drawmode.h"
#include "records24.h"

namespace {

using RealizeFn = uint32_t (*)(DeviceContext*, const LOGBRUSH16*, RPREALBRUSH*, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t);
using PixelFn = int16_t (*)(DeviceContext*, void*, int32_t, int32_t, uint32_t, uint32_t);
using ScanRowsFn = int16_t (*)(DeviceContext*, void*, uint32_t, const RPSCANROW*, const RPREALBRUSH*, void*, void*,
                               uint32_t);
using BitBltFn = int16_t (*)(DeviceContext*, const QZBITMAP*, int32_t, int32_t, int32_t, int32_t, const QZBITMAP*,
                             uint32_t, RPREALBRUSH*, const DRAWMODE*, void*, const uint8_t*, uint16_t);
using StretchFn = int16_t (*)();

class Render24Plugin : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"render24.DLL");
    ASSERT_NE(module_, nullptr);
    auto get = reinterpret_cast<void (*)(RPCAPS*)>(reinterpret_cast<void*>(GetProcAddress(module_, "RPGetCapabilities")));
    ASSERT_NE(get, nullptr);
    get(&caps_);
    ASSERT_EQ(caps_.zero, 0);
    ASSERT_NE(GetProcAddress(module_, "MODULE"), nullptr);
    LONG result = -1;
    band_ = std::make_unique<BITMAP_OBJ>(nullptr, 16, 4, 3, 8, 0, &result, 255, 1);
    ASSERT_EQ(result, 0);
    dc_ = std::make_unique<DeviceContext>();
    std::memset(dc_.get(), 0, sizeof(DeviceContext));
    dc_->colourBand = band_.get();
    dc_->pool3 = &pool_;
  }
  void TearDown() override {
    band_.reset();
    if (module_) FreeLibrary(module_);
  }

  uint32_t Pixel(int x, int y) {
    band_->GotoScan(static_cast<USHORT>(y));
    return band_->GetScanlinePtr(0)[x] | band_->GetScanlinePtr(1)[x] << 8 |
           uint32_t(band_->GetScanlinePtr(2)[x]) << 16;
  }

  HMODULE module_ = nullptr;
  RPCAPS caps_{};
  CSMemCollection pool_;
  std::unique_ptr<BITMAP_OBJ> band_;
  std::unique_ptr<DeviceContext> dc_;
};

TEST_F(Render24Plugin, PixelsAndTheirCodes) {
  auto pixel = reinterpret_cast<PixelFn>(caps_.pixel);
  EXPECT_EQ(pixel(dc_.get(), nullptr, 3, 1, 0x102030, 0xF0), 0);
  EXPECT_EQ(Pixel(3, 1), 0x102030u);
  EXPECT_EQ(pixel(dc_.get(), nullptr, 3, 1, 0x102030, 0x5A), 0);
  EXPECT_EQ(Pixel(3, 1), 0u);
  EXPECT_EQ(pixel(dc_.get(), nullptr, 4, 1, 0, 0x66), 1);
  EXPECT_EQ(pixel(dc_.get(), nullptr, 400, 1, 0, 0x00), 0);  // outside the band: nothing
  EXPECT_EQ(reinterpret_cast<StretchFn>(caps_.stretchDIBits)(), 1);
}

TEST_F(Render24Plugin, HatchedBrushesAndTheirRelease) {
  auto realize = reinterpret_cast<RealizeFn>(caps_.realizeBrush);
  EXPECT_EQ(realize(nullptr, nullptr, nullptr, 0, 0, 0, 0, 0), sizeof(RPREALBRUSH));
  const LOGBRUSH16 logical{2, 0x0000FF, 2};  // red forward diagonal
  RPREALBRUSH brush{};
  ASSERT_EQ(realize(dc_.get(), &logical, &brush, 0x00050003, 2, 1, 0, 0xFFFFFF), sizeof(RPREALBRUSH));
  EXPECT_EQ(brush.originX, 3);
  EXPECT_EQ(brush.originY, 5);
  ASSERT_EQ(brush.patternWidth, 16);
  ASSERT_EQ(brush.patternHeight, 8);
  uint8_t* const pattern = brush.pattern;  // packed field: read by value
  ASSERT_NE(pattern, nullptr);
  EXPECT_GT(pool_.GetAmountAllocated(), 0u);
  // Row 1 of the pattern: red at columns 2 and 3 only.
  const uint8_t* red = pattern + 1 * 16 * 3;
  for (int x = 0; x < 16; ++x) EXPECT_EQ(red[x], 0xFF) << x;  // red plane is full either way
  const uint8_t* green = red + 16;
  for (int x = 0; x < 16; ++x) EXPECT_EQ(green[x], x == 2 || x == 3 ? 0 : 0xFF) << x;

  // The release call hands the realised record back in the logical brush's place.
  EXPECT_EQ(realize(dc_.get(), reinterpret_cast<const LOGBRUSH16*>(&brush), nullptr, 0, 0, 0, 0, 0), 0u);
  uint8_t* const released = brush.pattern;
  EXPECT_EQ(released, nullptr);
  EXPECT_EQ(pool_.GetAmountAllocated(), 0u);
  // A device that cannot be read gets nothing.
  EXPECT_EQ(realize(nullptr, &logical, &brush, 0, 1, 1, 0, 0), 0u);
}

TEST_F(Render24Plugin, ScanRowsWithThePatternAfterTheRecord) {
  struct {
    RPREALBRUSH brush;
    uint8_t pixels[2 * 1 * 3];
  } b{{3, 0, 0, 0, 0, 0, 2, 1, nullptr, nullptr}, {10, 20, 0, 0, 0, 0}};
  RPSCANROW rows[2]{};
  rows[0] = {1, 0, 4, {}};
  rows[1] = {2, 14, 99, {}};
  auto fill = reinterpret_cast<ScanRowsFn>(caps_.fillScanRows);
  EXPECT_EQ(fill(dc_.get(), nullptr, 2, rows, &b.brush, nullptr, nullptr, 0xF0), 0);
  EXPECT_EQ(Pixel(0, 1), 10u);
  EXPECT_EQ(Pixel(1, 1), 20u);
  EXPECT_EQ(Pixel(4, 1), 0xFFFFFFu);
  EXPECT_EQ(Pixel(15, 2), 20u);
}

TEST_F(Render24Plugin, BlockTransferTakesTheDrawModeColours) {
  std::vector<uint8_t> bits(4 * 1, 0);
  bits[0] = 0x80;  // pixel 0 set
  QZBITMAP mono{};
  mono.width = 16;
  mono.height = 1;
  mono.widthBytes = 4;
  mono.planes = 1;
  mono.bitsPerPixel = 1;
  mono.bits = bits.data();
  DRAWMODE mode{};
  mode.bkColor = 0x0000FF;
  mode.TextColor = 0x00FF00;
  auto blt = reinterpret_cast<BitBltFn>(caps_.bitBlt);
  ASSERT_EQ(blt(dc_.get(), band_->Header(), 0, 0, 16, 1, &mono, 0xCC, nullptr, &mode, nullptr, nullptr, 0), 0);
  EXPECT_EQ(Pixel(0, 0), 0x0000FFu);  // set bit: background
  EXPECT_EQ(Pixel(1, 0), 0x00FF00u);  // clear bit: text colour
  // Colours with their top bits set come from the logical forms.
  mode.bkColor = 0xFF000000;
  mode.LbkColor = 0x123456;
  mode.LTextColor = 0x654321;
  blt(dc_.get(), band_->Header(), 0, 1, 16, 1, &mono, 0xCC, nullptr, &mode, nullptr, nullptr, 0);
  EXPECT_EQ(Pixel(0, 1), 0x123456u);
  EXPECT_EQ(Pixel(1, 1), 0x654321u);
  // At the band's width nothing is drawn.
  EXPECT_EQ(blt(dc_.get(), band_->Header(), 16, 0, 4, 1, nullptr, 0x00, nullptr, &mode, nullptr, nullptr, 0), 0);
  EXPECT_EQ(Pixel(15, 0), 0x00FF00u);
}

// A source that is a view into a larger bitmap (its stride runs past the
// view's last pixel) is readable up to that pixel alone: here the stride's
// tail would lie on a page the process cannot read.
TEST_F(Render24Plugin, ASourceViewIsProbedOnlyUpToItsLastPixel) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  auto* area = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(mprotect(area + page, page, PROT_NONE), 0);
  // A line of three 8-bit planes at a stride of 64, viewed 4 pixels wide:
  // the last plane's pixels are the readable page's last 4 bytes.
  QZBITMAP view{};
  view.width = 4;
  view.height = 1;
  view.widthBytes = 64;
  view.planes = 3;
  view.bitsPerPixel = 8;
  uint8_t* bits = area + page - 2 * 64 - 4;
  for (int p = 0; p < 3; ++p) std::memset(bits + p * 64, 0x10 * (p + 1), 4);
  view.bits = bits;
  auto blt = reinterpret_cast<BitBltFn>(caps_.bitBlt);
  EXPECT_EQ(blt(dc_.get(), band_->Header(), 2, 1, 4, 1, &view, 0xCC, nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(Pixel(2, 1), 0x302010u);
  EXPECT_EQ(Pixel(5, 1), 0x302010u);
  // One pixel more would reach the unreadable page: refused, nothing drawn.
  view.width = 5;
  EXPECT_EQ(blt(dc_.get(), band_->Header(), 8, 2, 5, 1, &view, 0xCC, nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(Pixel(8, 2), 0xFFFFFFu);
  munmap(area, 2 * page);
}

}  // namespace
