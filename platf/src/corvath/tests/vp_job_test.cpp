// The virtual printer's construction, jobs and pages, over the journal
// plug-in and a recording renderer.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <plat/root.h>
#include <plat/testing.h>

#include "dc_functions.h"
#include "page_data.h"
#include "virtual_printer.h"
#include "vp_fixture.h"
#include "vp_flat.h"
#include "vp_registry.h"

using namespace vptest;

namespace {

using Strings = std::vector<std::string>;

// Gives each test a driver, a model of type 3 and one printer, and swaps the renderer factory for
// the recording one. Tests then compare two separate logs: the plug-in's journal and
// RendererCalls.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    printers::AddDriver();
    InstallModel(3);
    AddPrinter(kPrinter);
    ASSERT_TRUE(plugin.ok());
    // The factory is process-wide, so the old one is kept for TearDown. The call list is
    // process-wide too and may hold entries of an earlier test, hence the clear below.
    previous = VPSetRendererFactory(MakeRecordingRenderer);
    RendererCalls().clear();
  }
  void TearDown() override { VPSetRendererFactory(previous); }

  VirtualPrinter* Bind() {
    VirtualPrinter* vp = nullptr;
    long creator = 0;
    EXPECT_EQ(VPGetPointer(W(u"LPT1:"), W(u"LPT1:"), W(kPrinter), W(kPrinter), &vp, &creator), 0);
    return vp;
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the module stays loaded
  // while JobTest's TearDown still destroys a printer.
  Plugin plugin;
  VPRendererFactory previous = nullptr;
};

// An unsupported type costs the printer its encapsulator but not its capabilities, which are read
// in all four cases.
TEST_F(PrinterTest, ConstructorLoadsThePluginOfTheType) {
  struct Case {
    uint32_t type;
    long err;
    bool encapsulator;
  } cases[] = {{3, 0, true}, {1, 0, true}, {2, kVPBadEncapsulatorType, false}, {0, kVPBadEncapsulatorType, false}};
  for (const Case& c : cases) {
    InstallModel(c.type);
    // Starts at 1 so that a constructor that forgets to report success is noticed.
    long err = 1;
    VirtualPrinter vp(W(u"LPT1:"), W(u"LPT1:"), W(kPrinter), nullptr, &err);
    EXPECT_EQ(err, c.err) << c.type;
    EXPECT_EQ(vp.Encapsulator() != nullptr, c.encapsulator) << c.type;
    EXPECT_NE(vp.Capabilities(), nullptr);
  }
}

// The plug-in's own error code comes out of the constructor unchanged, while the registry turns
// the same failure into kVPNotFound.
TEST_F(PrinterTest, FailingLoadEncapsulatorUnloadsThePlugin) {
  plugin.Answer("LoadEncapsulator", -1234);
  long err = 0;
  VirtualPrinter vp(W(u"LPT1:"), W(u"LPT1:"), W(kPrinter), nullptr, &err);
  EXPECT_EQ(err, -1234);
  EXPECT_EQ(vp.Encapsulator(), nullptr);
  // The half-built encapsulator was deleted.
  EXPECT_EQ(plugin.Lines({"LoadEncapsulator", "Delete"}), (Strings{"LoadEncapsulator LPT1: ", "Delete"}));
  VirtualPrinter* none = nullptr;
  long creator = 0;
  // The answer -1234 is still in force, so this bind fails in the constructor as well and no
  // printer is registered.
  EXPECT_EQ(VPGetPointer(W(u"LPT1:"), W(u"LPT1:"), W(kPrinter), nullptr, &none, &creator), kVPNotFound);
}

TEST_F(PrinterTest, PluginWithoutEntryPoint) {
  // A module folder whose altencp is a library without LoadEncapsulator.
  const std::string folder = plat::root::Path() + "/modules";
  // The commands are joined with &&, so the exit status is 0 only if both the folder and the copy
  // were made.
  ASSERT_EQ(std::system(("mkdir -p " + folder + " && cp " + plat::testing::ModuleDir() + "/testhdr.so " + folder +
                         "/altencp.so")
                            .c_str()),
            0);
  // The setting points at the odd folder only while the printer is constructed. It is put back
  // before the checks, so that later loads find the real plug-in again.
  plat::machine::Set("ModuleDir", folder);
  long err = 0;
  VirtualPrinter vp(W(u"LPT1:"), W(u"LPT1:"), W(kPrinter), nullptr, &err);
  plat::machine::Set("ModuleDir", plat::testing::ModuleDir());
  EXPECT_EQ(err, kVPNoEntryPoint);
  EXPECT_EQ(vp.Encapsulator(), nullptr);
}

// The printer is added without a model file name. Unlike a bad encapsulator type, this leaves no
// capabilities either, and the error is some negative code that the test does not pin down.
TEST_F(PrinterTest, MissingCapabilityFile) {
  printers::AddPrinter(u"No Model");
  long err = 0;
  VirtualPrinter vp(W(u"LPT1:"), W(u"LPT1:"), W(u"No Model"), nullptr, &err);
  EXPECT_LT(err, 0);
  EXPECT_EQ(vp.Capabilities(), nullptr);
  EXPECT_EQ(vp.Encapsulator(), nullptr);
}

// Adds a device context whose creation binds the printer. The context holds the reference; vp is
// only borrowed from it and is valid until the context is destroyed.
class JobTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    dc = std::make_unique<DeviceContext>();
    // DCCreate gets a context of zeros, so fields such as bitmapFlags and pageData are 0 unless a
    // test sets them. The cast to void* marks the raw clear as intended.
    std::memset(static_cast<void*>(dc.get()), 0, sizeof(DeviceContext));
    DCDriverSettings s{};
    s.copies = 1;
    ASSERT_EQ(DCCreate(kDCOrdinary, 2, dc.get(), W(kPrinter), W(u"LPT1:"), nullptr, &s, nullptr, 1, 0), 0);
    // 14 bytes are the six UTF-16 letters and the terminator, 7 * 2.
    std::memcpy(dc->jobName, u"Letter", 14);
    vp = dc->virtualPrinter;
    ASSERT_NE(vp, nullptr);
    // Drops what construction wrote, so that each test sees only its own calls.
    plugin.Clear();
  }
  void TearDown() override {
    // The context goes first, because releasing it also releases the printer, and that should
    // happen before the base class puts the old factory back. It is null when a test has already
    // destroyed it.
    if (dc) DCDestroy(dc.get(), 1);
    PrinterTest::TearDown();
  }
  std::unique_ptr<DeviceContext> dc;
  VirtualPrinter* vp = nullptr;
};

// Only a close with the right token ends the job: a second open, a wrong token and both aborts
// leave it open.
TEST_F(JobTest, OpenTwiceAndCloseWithAWrongToken) {
  void* token = nullptr;
  ASSERT_EQ(VPOpenJob(vp, dc.get(), &token), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(token), kVPJobToken);
  // Set to something other than null to show that a refused open clears the caller's token.
  void* second = &token;
  EXPECT_EQ(VPOpenJob(vp, dc.get(), &second), kVPJobAlreadyOpen);
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(vp->JobOpen());
  EXPECT_EQ(VPCloseJob(vp, dc.get(), reinterpret_cast<void*>(uintptr_t(54))), kVPWrongToken);
  EXPECT_TRUE(vp->JobOpen());
  EXPECT_EQ(VPAbortJob(vp, dc.get(), 0, 0), 0);
  EXPECT_EQ(VPAbortJob(vp, dc.get(), 0, 2), 0);
  EXPECT_TRUE(vp->JobOpen());
  EXPECT_EQ(VPCloseJob(vp, dc.get(), token), 0);
  EXPECT_FALSE(vp->JobOpen());
  EXPECT_EQ(VPCloseJob(vp, dc.get(), token), kVPNoJob);
  // The refused second open and the refused close leave no trace: there is one BeginJob, with
  // events suppressed before it and enabled after it, and one EndJob.
  EXPECT_EQ(plugin.Lines({"SuppressEvents", "BeginJob", "EnableEvents", "EndJob"}),
            (Strings{"SuppressEvents", "BeginJob 0 LPT1: Office 0 LPT1: 0", "EnableEvents", "EndJob 0"}));
  // The renderer lives exactly as long as the job: created by the open, deleted by the close.
  EXPECT_EQ(RendererCalls(), (Strings{"Create", "Delete"}));
}

// A start that fails is undone on the spot. The plug-in sees EndJob 1, where a normal close gives
// EndJob 0, and events are enabled again even though no job remains.
TEST_F(JobTest, FailedJobStartLeavesNoJob) {
  plugin.Answer("BeginJob", -1101);
  void* token = &token;
  EXPECT_EQ(VPOpenJob(vp, dc.get(), &token), -1101);
  EXPECT_EQ(token, nullptr);
  EXPECT_FALSE(vp->JobOpen());
  EXPECT_EQ(plugin.Lines({"SuppressEvents", "BeginJob", "EndJob", "EnableEvents"}),
            (Strings{"SuppressEvents", "BeginJob 0 LPT1: Office 0 LPT1: 0", "EndJob 1", "EnableEvents"}));
  plugin.Clear();
  // Without a renderer the job start fails as out of memory.
  VPSetRendererFactory(nullptr);
  EXPECT_EQ(VPOpenJob(vp, dc.get(), &token), -3);
  EXPECT_FALSE(vp->JobOpen());
}

// A y position has 12 units to the row, and SkipVertical counts 4 units to the row. The colour
// rows come as half rows, two to a row, and the longer of colour and black decides where the next
// row lies.
TEST_F(JobTest, ReceiveRasterClipsAtTheLastRowAndSkipsGaps) {
  PUBLICPAGEDATA page{};
  // Height 1000 rows, margins 10 and 20: the last row is 968.
  page.gdiFormat[1] = 1000;
  page.gdiFormat[8] = 10;
  page.gdiFormat[9] = 20;
  // The context only points at this local page, so the pointer is taken back at the end, before
  // TearDown destroys the context.
  dc->pageData = &page;
  void* token = nullptr;
  ASSERT_EQ(VPOpenJob(vp, dc.get(), &token), 0);
  // Opening the job has already noted "Create", which would stand in front of the rasters.
  RendererCalls().clear();
  plugin.Clear();
  // Row 100 (y 1200): a skip of 100 rows, 400/2400 inch; 8 half rows.
  EXPECT_EQ(VPReceiveRaster(vp, dc.get(), 1200, 0, nullptr, nullptr, nullptr, nullptr, 1, 8, 2, 0), 0);
  // Next row 104; row 110 skips 6 rows; the next is 113.
  EXPECT_EQ(VPReceiveRaster(vp, dc.get(), 1320, 0, nullptr, nullptr, nullptr, nullptr, 1, 4, 2, 3), 0);
  // Row 960 with 20 black rows and 40 half rows: cut to 9 and 18.
  EXPECT_EQ(VPReceiveRaster(vp, dc.get(), 960 * 12, 0, nullptr, nullptr, nullptr, nullptr, 1, 40, 2, 20), 0);
  // Beyond the last row: nothing output, but the next row advances.
  EXPECT_EQ(VPReceiveRaster(vp, dc.get(), 969 * 12, 0, nullptr, nullptr, nullptr, nullptr, 1, 4, 2, 0), 0);
  // The call before ended at 969 + 4 / 2 = 971, so this one leaves a gap of 4 rows. The gap is
  // sent as 16 although the raster itself is dropped.
  EXPECT_EQ(VPReceiveRaster(vp, dc.get(), 975 * 12, 0, nullptr, nullptr, nullptr, nullptr, 1, 4, 2, 0), 0);
  // Five calls give three rasters. From row 960 to 968 there is room for 9 rows, hence 9 black
  // rows and 18 half rows.
  EXPECT_EQ(RendererCalls(), (Strings{"ReceiveRaster 8 0", "ReceiveRaster 4 3", "ReceiveRaster 18 9"}));
  // The gaps are 100, 6, 960 - 113 = 847 and 975 - 971 = 4 rows, each times 4. The call at row 969
  // adds none, since it follows directly on the clipped raster.
  EXPECT_EQ(plugin.Lines({"SkipVertical"}),
            (Strings{"SkipVertical 400", "SkipVertical 24", "SkipVertical 3388", "SkipVertical 16"}));
  // A raster-flag failure is returned before anything is output.
  plugin.Answer("SetRasterFlag", -1230);
  EXPECT_EQ(VPReceiveRaster(vp, dc.get(), 0, 0, nullptr, nullptr, nullptr, nullptr, 1, 4, 2, 0), -1230);
  plugin.Answer("SetRasterFlag", 0);
  EXPECT_EQ(VPCloseJob(vp, dc.get(), token), 0);
  dc->pageData = nullptr;
}

// A blank band and the page end go to both sides, and the blank height of 120 arrives unchanged at
// each. The renderer and the plug-in keep separate logs, so the order between them is not checked.
TEST_F(JobTest, BandsReachTheRendererAndTheEncapsulator) {
  PUBLICPAGEDATA page{};
  // The flags the renderer receives come from the context, not from an argument of
  // VPReceiveBitmaps: this 6 is the first number in "ReceiveBitmaps 6 0".
  dc->bitmapFlags = 6;
  void* token = nullptr;
  ASSERT_EQ(VPOpenJob(vp, dc.get(), &token), 0);
  RendererCalls().clear();
  plugin.Clear();
  short o1 = 0, o2 = 0;
  EXPECT_EQ(VPReceiveBitmaps(vp, dc.get(), &page, 0, 0, nullptr, 0, 0, 0, 0, nullptr, 0, 0, &o1, &o2), 0);
  EXPECT_EQ(VPReceiveBlankBand(vp, dc.get(), 120), 0);
  long e1 = 0;
  ULONG e2 = 0;
  EXPECT_EQ(VPEndPage(vp, dc.get(), &e1, &e2), 0);
  EXPECT_EQ(RendererCalls(), (Strings{"ReceiveBitmaps 6 0", "ReceiveBlankBand 120", "EndPage"}));
  EXPECT_EQ(plugin.Lines({"SetRasterFlag", "SkipVertical", "FinishPage"}),
            (Strings{"SetRasterFlag 0", "SkipVertical 120", "FinishPage"}));
  EXPECT_EQ(VPCloseJob(vp, dc.get(), token), 0);
}

TEST_F(JobTest, TestHeaderHookRunsAndTheBandIsRendered) {
  captest::StoreWord(u"TestHeader", 1);
  PUBLICPAGEDATA page{};
  void* token = nullptr;
  ASSERT_EQ(VPOpenJob(vp, dc.get(), &token), 0);
  RendererCalls().clear();
  short o1 = 0, o2 = 0;
  // The hook runs (testhdr answers 0) and the band goes on to the renderer.
  EXPECT_EQ(VPReceiveBitmaps(vp, dc.get(), &page, 0, 0, nullptr, 0, 0, 0, 0, nullptr, 0, 0, &o1, &o2), 0);
  // The context's bitmapFlags were left at 0, so the flags read 0 here.
  EXPECT_EQ(RendererCalls(), (Strings{"ReceiveBitmaps 0 0"}));
  EXPECT_EQ(VPCloseJob(vp, dc.get(), token), 0);
}

// Two contexts bind one printer through different spellings of the port. Destroying the first only
// drops a reference; the registry entry goes with the second.
TEST_F(JobTest, SharedPrinterLivesUntilTheLastRelease) {
  auto other = std::make_unique<DeviceContext>();
  std::memset(static_cast<void*>(other.get()), 0, sizeof(DeviceContext));
  DCDriverSettings s{};
  ASSERT_EQ(DCCreate(kDCOrdinary, 2, other.get(), W(kPrinter), W(u"lpt1:"), nullptr, &s, nullptr, 1, 0), 0);
  // The unary plus hands over a copy of the pointer, where EXPECT_EQ would otherwise bind a
  // reference to the field itself.
  EXPECT_EQ(+other->virtualPrinter, vp);
  EXPECT_EQ(DCDestroy(other.get(), 1), 0);
  VirtualPrinter* found = nullptr;
  EXPECT_EQ(VPFindPointer(W(u"LPT1:"), W(kPrinter), &found), 0);
  EXPECT_EQ(found, vp);
  void* token = nullptr;
  EXPECT_EQ(VPOpenJob(vp, dc.get(), &token), 0);
  EXPECT_EQ(VPCloseJob(vp, dc.get(), token), 0);
  EXPECT_EQ(DCDestroy(dc.get(), 1), 0);
  // Emptied so that TearDown does not destroy the context a second time. The printer is gone too,
  // so from here it is looked up by name only.
  dc.reset();
  EXPECT_EQ(VPFindPointer(W(u"LPT1:"), W(kPrinter), &found), kVPNotFound);
}

}  // namespace
