// The driver against the real band engine: binding by name, a page recorded,
// spooled into its own file and played back band by band into the core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nt/file.h>
#include <plat/root.h>

#include "ddi_bandcontrol.h"
#include "ddi_bandengine.h"
#include "ddi_page.h"
#include "page_fixture.h"

using namespace ddi_page_test;

namespace {

using Calls = std::vector<std::string>;

TEST(BandEngine, LoadAndSetupBindsEveryEntryAndTheCallbacks) {
  PageJob job;
  ASSERT_EQ(LoadAndSetupRBPA(job.dc), 0);
  EXPECT_NE(job.data->bandEngine, 0u);
  for (int e = 0; e < kBandEntryCount; ++e) EXPECT_NE(job.data->entryPoints[e], nullptr) << kBandEntryNames[e];
  EXPECT_EQ(job.data->callbacks[0], reinterpret_cast<void*>(&RBPAGlobalAlloc));
  EXPECT_EQ(job.data->callbacks[5], reinterpret_cast<void*>(&RBPAWriteSpool));
  EXPECT_EQ(job.data->callbacks[7], reinterpret_cast<void*>(&RBPARLCompactAll));
  UnloadBandEngine(job.dc);
  EXPECT_EQ(job.data->bandEngine, 0u);
  EXPECT_EQ(job.data->entryPoints[kRBOpenPage], nullptr);
}

TEST(BandEngine, AMissingEngineFailsWithTheLibraryCode) {
  PageJob job;
  const std::string empty = plat::root::Folder("nomodules");
  ASSERT_TRUE(plat::machine::Set("ModuleDir", empty));
  EXPECT_EQ(LoadAndSetupRBPA(job.dc), -2800);
  EXPECT_EQ(job.data->bandEngine, 0u);
  // Text is accepted without an engine; other calls fail.
  EXPECT_EQ(EngRBNTTextOut(job.dc, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_LT(EngRBOutput(job.dc, nullptr, 6, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(BandEngine, ABlankPageGoesThroughRecordingSpoolAndPlayback) {
  RecordingCore core;
  core.renderOnRegister = true;
  CoreScope scope(&core);
  PageJob job;
  ASSERT_EQ(LoadAndSetupRBPA(job.dc), 0);
  job.dc->document = reinterpret_cast<Document*>(&core);
  LONG r = 0;
  DDIPage first(job.dc, 0, nullptr, &r);
  LetterPage(first.data);
  DdiMakeCurrent(job.dc, new DDIPage(job.dc, 1, &first, &r));
  // 300-dpi black and three one-bit colour planes, 10 bands.
  core.SetMode16(4, 300);
  core.SetMode16(6, 300);
  core.SetMode16(8, 1);
  core.SetMode16(10, 300);
  core.SetMode16(12, 300);
  core.SetMode16(14, 1);
  core.SetMode16(16, 10);
  EXPECT_EQ(ControlNEXTBAND(job.dc, nullptr, nullptr), 1);
  EXPECT_EQ(ControlNEXTBAND(job.dc, nullptr, nullptr), 1);
  const std::u16string spool = DdiCurrentPage(job.dc)->spoolName;
  ASSERT_FALSE(spool.empty());
  EXPECT_EQ(ControlNEXTBAND(job.dc, nullptr, nullptr), 1);
  Calls expected = {"PageScanComplete",
                    "SetCopyCount 1",
                    "RegisterPage",
                    "StartPage page=1 first=0 low=300 dev=300x300",
                    "TopOfPage",
                    "SetGraphicsMode colour=band 300x300 black=band 300x300",
                    "ReceiveBitmaps colour=0+336 black=0+336"};
  for (int band = 2; band < 10; ++band) expected.push_back("ReceiveBlankBand 2688");
  expected.push_back("ReceiveBlankBand 2208");
  expected.push_back("EndPage");
  EXPECT_EQ(core.calls, expected);
  EXPECT_EQ(GetFileAttributesW(spool.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(DdiStickyError(job.dc), 0);
  ASSERT_NE(DdiCurrentPage(job.dc), nullptr);
  EXPECT_EQ(DdiCurrentPage(job.dc)->pageNumber, 2);
  // Only the next page's scan record is left of the job's page memory.
  EXPECT_EQ(job.dc->pool1->GetAmountAllocated(), 0u);
  EXPECT_EQ(job.dc->pool2->GetAmountAllocated(), 0u);
  EXPECT_EQ(job.dc->pool3->GetAmountAllocated(), 0u);
  DDIPage* next = DdiCurrentPage(job.dc);
  next->DestroyPage(job.dc, 1);
  delete next;
  UnloadBandEngine(job.dc);
}

}  // namespace
