// The device context functions: kinds of DCCreate, the printer code, the
// page resolutions and paper, binding, reset and release.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "dc_functions.h"
#include "page_data.h"
#include "virtual_printer.h"
#include "vp_fixture.h"
#include "vp_registry.h"
#include "vpcaps.h"

using namespace vptest;

namespace {

// Clears every byte, so a field that DCCreate leaves alone reads as 0 or null and the tests can
// tell an untouched record from a filled one.
std::unique_ptr<DeviceContext> NewDC() {
  auto dc = std::make_unique<DeviceContext>();
  std::memset(static_cast<void*>(dc.get()), 0, sizeof(DeviceContext));
  return dc;
}

// Gives each test one installed model, one printer and one set of driver settings. The plugin
// member is built before SetUp runs and outlives the test body.
class DCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    printers::AddDriver();
    InstallModel(3);
    AddPrinter(kPrinter);
    // The copies, duplex and bitmapFlags values are distinct and not zero, so FlagMatrix can
    // recognise each of them in the filled record.
    settings.copies = 2;
    settings.jobFlags = 0;
    settings.duplex = 3;
    settings.bitmapFlags = 0x11;
    settings.paperSize = 1;
    settings.requestedResX = 600;
    settings.requestedResY = 600;
    settings.media = 1;
    settings.pens = 1;
  }
  // Passes the fixture's settings by pointer, so a test that changes them between two calls gets
  // the new values in the second context. The closing 77 comes back as callerWord.
  LONG Create(DeviceContext* dc, int flags, int flags2, PUBLICPAGEDATA* page = nullptr) {
    return DCCreate(flags, flags2, dc, W(kPrinter), W(u"LPT1:"), nullptr, &settings, page, 1, 77);
  }
  Plugin plugin;
  DCDriverSettings settings{};
};

// Each row gives the two flag words, the expected result, and whether the record is filled and a
// printer bound. In the last row the call reports kDCNoSecondFlag and yet leaves a filled, bound
// context, so an error result alone does not mean there is nothing to destroy.
TEST_F(DCTest, FlagMatrix) {
  struct Case {
    int flags, flags2;
    LONG result;
    bool filled, bound, ownCaps;
  } cases[] = {
      {kDCSizeQuery | kDCOrdinary, 2, kDeviceContextVersion, false, false, false},
      {kDCInformation, 2, kDCNoKind, false, false, false},
      {0, 2, kDCNoKind, false, false, false},
      {kDCInformation | kDCOrdinary, 2, 0, true, false, true},
      {kDCOrdinary, 2, 0, true, true, false},
      {kDCOrdinaryClearCopied, 1, 0, true, true, false},
      {kDCOrdinary, 0, kDCNoSecondFlag, true, true, false},
  };
  for (const Case& c : cases) {
    auto dc = NewDC();
    // Preset to nonzero values so that clearing shows: a second flag of 2 resets secondJobWord to
    // 0 while 1 and 0 leave the 9, and only kDCOrdinaryClearCopied resets copiedFlag.
    dc->secondJobWord = 9;
    dc->copiedFlag = 1;
    EXPECT_EQ(Create(dc.get(), c.flags, c.flags2), c.result) << c.flags << "/" << c.flags2;
    // The unary plus hands the macro a copied value instead of a reference to the field, which
    // matters in a record whose fields need not be aligned; deviceWord, for one, starts at offset
    // 2.
    EXPECT_EQ(+dc->version == kDeviceContextVersion, c.filled) << c.flags;
    EXPECT_EQ(+dc->virtualPrinter != nullptr, c.bound) << c.flags;
    EXPECT_EQ(+dc->capabilities != nullptr, c.filled) << c.flags;
    if (c.filled) {
      EXPECT_EQ(+dc->callerWord, 77u);
      EXPECT_EQ(+dc->deviceWord, 258u);
      EXPECT_EQ(+dc->copyCount, 2);
      EXPECT_EQ(+dc->duplex, 3);
      EXPECT_EQ(+dc->bitmapFlags, 0x11u);
      EXPECT_EQ(+dc->jobWord1, 1u);
      EXPECT_EQ(std::u16string(dc->outputPortName), u"LPT1:");
      EXPECT_EQ(+dc->secondJobWord, c.flags2 == 2 ? 0u : 9u);
      EXPECT_EQ(+dc->copiedFlag, c.flags == kDCOrdinaryClearCopied ? 0u : 1u);
      EXPECT_EQ(+dc->printerCode, 5u);
      // A context marked as copied releases neither printer nor capabilities, so the preset mark
      // must go before DCDestroy or the printer would stay bound into the next case.
      dc->copiedFlag = 0;
      EXPECT_EQ(DCDestroy(dc.get(), 1), 0);
    }
  }
}

// An index past the table gives 0, but so do several inside it, so 0 does not tell the two apart.
// Index 10 is the one that gives the 5 FlagMatrix expects.
TEST(DCPrinterCodes, Table) {
  const uint32_t codes[26] = {4, 3, 0, 0, 0, 0, 1, 2, 0, 0, 5, 0, 0, 6, 7, 10, 9, 8, 0, 11, 12, 18, 9, 0, 0, 17};
  for (uint32_t i = 0; i < 26; ++i) EXPECT_EQ(DCPrinterCode(i), codes[i]) << i;
  EXPECT_EQ(DCPrinterCode(99), 0u);
}

TEST_F(DCTest, PageDataResolutionsAndOrientation) {
  auto dc = NewDC();
  PUBLICPAGEDATA page{};
  ASSERT_EQ(Create(dc.get(), kDCInformation | kDCOrdinary, 2, &page), 0);
  EXPECT_EQ(+page.gdiRes[0], 600);
  EXPECT_EQ(+page.pageBlank, 1u);
  EXPECT_EQ(+page.renderPending, 1u);
  EXPECT_NE(+page.paperBits[0] | page.paperBits[1], 0u);
  // The mode's pairs as the print mode gives them, the 300 x 300 graphics
  // pair replaced by the requested one.
  PrintMode mode{};
  // The page data holds the mode in two pieces; the two tail bytes have to follow the main part
  // directly for the offsets read below to be right.
  std::memcpy(mode.data(), page.printMode, sizeof page.printMode);
  std::memcpy(mode.data() + sizeof page.printMode, &page.printModeTail, 2);
  const uint16_t gx = mode.U16(10), gy = mode.U16(12);
  // Works out from the mode itself whether the requested 600 x 600 takes over, which also happens
  // when either half of the pair is 0, so the test holds for either kind of mode.
  const bool replaced = (gx == 300 && gy == 300) || !gx || !gy;
  EXPECT_EQ(+page.colourRes[0], replaced ? 600 : gx);
  EXPECT_EQ(+page.colourRes[1], replaced ? 600 : gy);
  EXPECT_NE(+page.gdiFormat[0], 0);
  const PUBLICPAGEDATA portrait = page;
  DCDestroy(dc.get(), 1);

  // Landscape swaps both pairs.
  settings.orientation = 2;
  // Unequal values make the swap visible: a request of 300 x 600 must come out as 600 x 300.
  settings.requestedResX = 300;
  settings.requestedResY = 600;
  auto dc2 = NewDC();
  PUBLICPAGEDATA turned{};
  ASSERT_EQ(Create(dc2.get(), kDCInformation | kDCOrdinary, 2, &turned), 0);
  EXPECT_EQ(+turned.blackRes[0], +portrait.blackRes[1]);
  EXPECT_EQ(+turned.blackRes[1], +portrait.blackRes[0]);
  if (replaced) {
    EXPECT_EQ(+turned.colourRes[0], 600);
    EXPECT_EQ(+turned.colourRes[1], 300);
  }
  DCDestroy(dc2.get(), 1);
}

// Starts from a filled but unbound context, so the first DCGetVP has to do the binding and the
// second must return the same printer.
TEST_F(DCTest, GetVPBindsOnceAndRebindsOnAPortChange) {
  auto dc = NewDC();
  ASSERT_EQ(Create(dc.get(), kDCInformation | kDCOrdinary, 2), 0);
  ASSERT_EQ(+dc->virtualPrinter, nullptr);
  ASSERT_EQ(DCGetVP(dc.get()), 0);
  VirtualPrinter* vp = dc->virtualPrinter;
  ASSERT_NE(vp, nullptr);
  // Binding makes the context use the printer's own capabilities object.
  EXPECT_EQ(+dc->capabilities, vp->Capabilities());
  EXPECT_EQ(DCGetVP(dc.get()), 0);
  EXPECT_EQ(+dc->virtualPrinter, vp);
  // Another port: the old printer is released, a new one bound.
  std::memcpy(dc->portName, u"LPT2:", 12);
  ASSERT_EQ(DCGetVP(dc.get()), 0);
  // Looking up both ports shows that the rebind removed the LPT1: printer from the registry and
  // did not just drop the pointer.
  VirtualPrinter* found = nullptr;
  EXPECT_EQ(VPFindPointer(W(u"LPT1:"), W(kPrinter), &found), kVPNotFound);
  EXPECT_EQ(VPFindPointer(W(u"LPT2:"), W(kPrinter), &found), 0);
  EXPECT_EQ(found, dc->virtualPrinter);
  EXPECT_EQ(DCDestroy(dc.get(), 1), 0);
  EXPECT_EQ(VPFindPointer(W(u"LPT2:"), W(kPrinter), &found), kVPNotFound);
}

// Creation succeeds because these flags bind nothing; the failure first shows in DCGetVP, which
// leaves the pointer null so that the context can still be destroyed.
TEST_F(DCTest, GetVPReportsAFailedBind) {
  InstallModel(7);
  auto dc = NewDC();
  ASSERT_EQ(Create(dc.get(), kDCInformation | kDCOrdinary, 2), 0);
  EXPECT_EQ(DCGetVP(dc.get()), kVPNotFound);
  EXPECT_EQ(+dc->virtualPrinter, nullptr);
  EXPECT_EQ(DCDestroy(dc.get(), 1), 0);
}

TEST_F(DCTest, ResetKeepsABitmapPoolInUseAsTheRetiredPool) {
  auto dc = NewDC();
  auto source = NewDC();
  ASSERT_EQ(Create(dc.get(), kDCOrdinary, 2), 0);
  ASSERT_EQ(Create(source.get(), kDCOrdinary, 2), 0);
  CSMemCollection* busy = dc->bitmapPool;
  unsigned char* block = nullptr;
  // One outstanding block is what makes the pool count as in use.
  ASSERT_EQ(busy->NewBlockPtrA(64, 0, &block, __FILE__, __LINE__), 0);
  // Differs from the source's 2, so the 9 found after the reset proves that the target kept its
  // own count.
  dc->copyCount = 9;
  CSMemCollection* pool1 = dc->pool1;
  EXPECT_EQ(DCReset(dc.get(), source.get()), 0);
  EXPECT_EQ(+dc->retiredBitmapPool, busy);
  EXPECT_EQ(+dc->bitmapPool, +source->bitmapPool);
  EXPECT_EQ(+dc->pool1, pool1);
  EXPECT_EQ(+dc->copyCount, 9);
  EXPECT_EQ(+source->copiedFlag, 1u);
  // The copied source releases neither printer nor capabilities.
  VirtualPrinter* vp = source->virtualPrinter;
  EXPECT_EQ(DCDestroy(source.get(), 1), 0);
  VirtualPrinter* found = nullptr;
  EXPECT_EQ(VPFindPointer(W(u"LPT1:"), W(kPrinter), &found), 0);
  EXPECT_EQ(found, vp);
  // Still in use: the retired pool survives the destruction.
  EXPECT_EQ(DCDestroy(dc.get(), 1), 0);
  EXPECT_EQ(+dc->retiredBitmapPool, busy);
  busy->DeleteBlockPtr(block);
  // With the block returned, a second DCDestroy on the same context frees the retired pool and
  // clears the pointer.
  EXPECT_EQ(DCDestroy(dc.get(), 1), 0);
  EXPECT_EQ(+dc->retiredBitmapPool, nullptr);
}

// The flag is checked even on a context that was never created: 0 and 2 give different errors,
// while the other tests pass 1.
TEST_F(DCTest, DestroyFlags) {
  auto dc = NewDC();
  EXPECT_EQ(DCDestroy(dc.get(), 0), kDCDestroyNoFlag);
  EXPECT_EQ(DCDestroy(dc.get(), 2), -5);
}

}  // namespace
