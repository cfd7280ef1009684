// Job start and end against recording stand-ins of the core, the band
// engine binding, the page object and resolution synthesis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <crossinstancestore.h>

#include "ddi_driverwords.h"
#include "ddi_hooks.h"
#include "ddi_jobstart.h"
#include "ddi_page.h"
#include "job_calls_fake.h"
#include "printer_fixture.h"

using ddi_test::DefaultDevMode;
using ddi_test::SpoolJob;
using Calls = std::vector<std::string>;

namespace {

// Adds a driver and the printer Office on LPT1:, with a DEVMODE of quality 0. That quality lets a
// plain start go through every step, resolution synthesis included; tests change single fields
// from there.
class JobStart : public ::testing::Test {
 protected:
  void SetUp() override {
    printers::AddDriver();
    printers::AddInitialised(u"Office", u"Brevant 990", u"LPT1:");
    dm = DefaultDevMode();
    dm.dmQualityIndex = 0;
  }
  static USHORT Word(const char16_t* key) {
    CISErr e = CISErrOK;
    CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u"");
    return s.RetrieveWord(key);
  }
  static void SetWord(const char16_t* key, USHORT v) {
    CISErr e = CISErrOK;
    CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u"");
    // A fatal check needs a function without a result, and it leaves only this helper: the calling
    // test goes on.
    ASSERT_EQ(s.StoreWord(key, v), CISErrOK);
  }
  static bool Has(const Calls& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  // The job end without a document still gives the port free.
  static void ExpectNoDocumentClosed(const Calls& calls) {
    for (const char* call : {"DocComplete", "DocAbort", "DocDestroy"}) EXPECT_FALSE(Has(calls, call)) << call;
    EXPECT_TRUE(Has(calls, "PortNotBusy"));
  }
  NTDEVMODE dm;
};

// The whole first start in order, compared as one list, so an added, missing or moved call fails.
// The number after a name is the argument recorded with it, such as the flags 9 of a first start.
// The capabilities are freed only after the context and the page are made.
const Calls kFirstStart = {"LoadCore",       "FindVP",      "CapGet",    "CapQuery 13", "CapQuery 8",
                           "CreateDC 9",     "NewPage 0",   "CapFree",   "GetVP",       "ResetDriver",
                           "LoadBandEngine", "NewDibCache", "DocCreate", "ResSynPossible", "ResSynStart"};
// The end in order: synthesis stops first, a fresh page 0 is made before the old one is destroyed,
// the document is completed and then destroyed, and the core is freed last, when nothing calls it
// any more.
const Calls kEnd = {"ResSynStop", "NewPage 0",   "DestroyPage 0", "DocComplete",
                    "DocDestroy", "ResetDriver", "PortNotBusy",   "FreeCore"};

TEST_F(JobStart, FirstStartDocAndEnd) {
  SpoolJob job(u"Office");
  ASSERT_TRUE(job.StartDoc(dm));
  EXPECT_EQ(job.calls.calls, kFirstStart);
  EXPECT_TRUE(job.seams.errors.empty());
  // The printer was added on "LPT1:"; the context holds the name without its colon.
  EXPECT_EQ(std::u16string(job.dc()->portName), u"LPT1");
  EXPECT_EQ(std::u16string(job.dc()->outputPortName), u"LPT1");
  EXPECT_EQ(std::u16string(job.dc()->printerName), u"Office");
  EXPECT_EQ(job.dc()->deviceType, 1);
  EXPECT_NE(job.jb()->brushList, nullptr);
  ASSERT_NE(job.jb()->driverData, nullptr);
  // The page is noted in both records, and both must name the same object.
  EXPECT_EQ(job.dc()->currentPage, job.jb()->driverData->currentPage);
  EXPECT_EQ(job.jb()->resSynStarted, 1);
  EXPECT_EQ(job.jb()->resSynHandle, 0x77u);
  EXPECT_EQ(job.jb()->bidiTurnedOff, 0);
  // Missing, so written as 1.
  EXPECT_EQ(Word(u"ImageSharpening"), 1);

  // Clears the start's calls, so that the list compared below holds the end alone.
  job.calls.calls.clear();
  EXPECT_EQ(job.End(), 0);
  EXPECT_EQ(job.calls.calls, kEnd);
}

TEST_F(JobStart, ResetStopsSynthesisBeforeStartingAgain) {
  SpoolJob job(u"Office");
  ASSERT_TRUE(job.StartDoc(dm));
  Page* page = job.dc()->currentPage;
  job.calls.calls.clear();
  ASSERT_TRUE(job.StartDoc(dm, 1));
  // A reset neither loads the core nor looks for a port, and makes no new page or document. It
  // fills the context again with the flags 24, and stops the running synthesis before it asks
  // whether to start another.
  EXPECT_EQ(job.calls.calls, (Calls{"CapGet", "CapQuery 13", "CapQuery 8", "CreateDC 24", "CapFree", "ResetPage",
                                    "ResSynStop", "ResSynPossible", "ResSynStart"}));
  EXPECT_EQ(job.dc()->currentPage, page);
}

TEST_F(JobStart, SynthesisOnlyForQualityZeroAndSharpening) {
  {
    // Quality 1 alone is enough: synthesis is not even asked about, and the job end has nothing to
    // stop.
    dm.dmQualityIndex = 1;
    SpoolJob job(u"Office");
    ASSERT_TRUE(job.StartDoc(dm));
    EXPECT_FALSE(Has(job.calls.calls, "ResSynPossible"));
    EXPECT_FALSE(Has(job.calls.calls, "ResSynStart"));
    EXPECT_EQ(job.jb()->resSynStarted, 0);
    job.calls.calls.clear();
    job.End();
    EXPECT_FALSE(Has(job.calls.calls, "ResSynStop"));
  }
  {
    dm.dmQualityIndex = 0;
    // Quality is 0 again, but the stored word is 0 and not missing, so it is taken as it is and
    // keeps synthesis off.
    SetWord(u"ImageSharpening", 0);
    SpoolJob job(u"Office");
    ASSERT_TRUE(job.StartDoc(dm));
    EXPECT_FALSE(Has(job.calls.calls, "ResSynStart"));
  }
  {
    // The store outlasts a job, so the 0 from the block above has to be put back to 1. Now the
    // question is asked, and its answer of 0 is what prevents the start.
    SetWord(u"ImageSharpening", 1);
    SpoolJob job(u"Office");
    job.calls.possible = 0;
    ASSERT_TRUE(job.StartDoc(dm));
    EXPECT_TRUE(Has(job.calls.calls, "ResSynPossible"));
    EXPECT_FALSE(Has(job.calls.calls, "ResSynStart"));
  }
}

TEST_F(JobStart, NoDocumentWordCreatesAndEndsNoDocument) {
  // The job itself still starts and ends; only the document calls drop out, and the port is given
  // free all the same.
  dm.dmNoDocument = 1;
  SpoolJob job(u"Office");
  ASSERT_TRUE(job.StartDoc(dm));
  EXPECT_FALSE(Has(job.calls.calls, "DocCreate"));
  job.calls.calls.clear();
  job.End();
  ExpectNoDocumentClosed(job.calls.calls);
}

TEST_F(JobStart, AbortedJobAbortsTheDocument) {
  SpoolJob job(u"Office");
  ASSERT_TRUE(job.StartDoc(dm));
  // Aborting only changes how the job end closes the document: DocAbort takes the place of
  // DocComplete, and DocDestroy follows in either case.
  DrvSplAbort(job.dc());
  job.calls.calls.clear();
  job.End();
  EXPECT_TRUE(Has(job.calls.calls, "DocAbort"));
  EXPECT_FALSE(Has(job.calls.calls, "DocComplete"));
  EXPECT_TRUE(Has(job.calls.calls, "DocDestroy"));
}

TEST_F(JobStart, PortGivenFreeWhenResetFails) {
  SpoolJob job(u"Office");
  ASSERT_TRUE(job.StartDoc(dm));
  // Set after the start, because the start calls ResetDriver too and would meet the failure there.
  job.calls.answers["ResetDriver"] = -7;
  job.calls.answers["PortNotBusy"] = -4;
  job.calls.calls.clear();
  // Both calls fail, and the end answers with the earlier code, -7. The -4 that comes later does
  // not replace it.
  EXPECT_EQ(job.End(), -7);
  EXPECT_EQ(std::count(job.calls.calls.begin(), job.calls.calls.end(), "PortNotBusy"), 2);
}

TEST_F(JobStart, FailuresAreReportedAndAnswerNo) {
  // Lets one call fail at a time, each in a job of its own. The code must be reported unchanged
  // and just once, and synthesis, the last step of a start, must not be reached. The destructor
  // then ends a job that stopped halfway.
  for (const char* call : {"GetVP", "CreateDC 9", "LoadBandEngine", "NewDibCache", "DocCreate", "LoadCore"}) {
    SpoolJob job(u"Office");
    job.calls.answers[call] = -2800;
    EXPECT_FALSE(job.StartDoc(dm)) << call;
    EXPECT_EQ(job.seams.errors, std::vector<LONG>{-2800}) << call;
    EXPECT_FALSE(Has(job.calls.calls, "ResSynStart")) << call;
  }
  {
    SpoolJob job(u"Office");
    // FindVP answers 0 for a port in this set, which means that a virtual printer already holds
    // it; the start turns that into -15.
    job.calls.vpPorts = {u"LPT1"};
    EXPECT_FALSE(job.StartDoc(dm));
    EXPECT_EQ(job.seams.errors, std::vector<LONG>{-15});
  }
}

// The job's own virtual printer now holds the port: refused, and the core
// is not loaded a second time.
TEST_F(JobStart, ASecondFirstStartDocIsRefused) {
  SpoolJob job(u"Office");
  ASSERT_TRUE(job.StartDoc(dm));
  job.calls.vpPorts = {u"LPT1"};
  job.calls.calls.clear();
  EXPECT_FALSE(job.StartDoc(dm));
  EXPECT_EQ(job.seams.errors, std::vector<LONG>{-15});
  EXPECT_FALSE(Has(job.calls.calls, "LoadCore"));
  job.calls.calls.clear();
  job.End();
  // Two starts were sent but the core was loaded once, so it must be freed once.
  EXPECT_EQ(std::count(job.calls.calls.begin(), job.calls.calls.end(), "FreeCore"), 1);
}

TEST_F(JobStart, StartPageReplacesThePage) {
  SpoolJob job(u"Office");
  ASSERT_TRUE(job.StartDoc(dm));
  // The new page takes the number after the counter: 4 gives page 5.
  DdiSetPageCounter(job.dc(), 4);
  job.calls.calls.clear();
  EXPECT_TRUE(kmhalf::StartPagePacket().Send(job));
  // The new page is made while the old one still exists, and only then is the old one destroyed.
  EXPECT_EQ(job.calls.calls, (Calls{"NewPage 5", "DestroyPage 0"}));
  auto* page = static_cast<ddi_test::FakePage*>(job.dc()->currentPage);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->number, 5);
  EXPECT_EQ(job.dc()->pageData, &page->data);
  // DestroyPage alone would leave the old object in the list; a count of one shows that it was
  // deleted as well.
  EXPECT_EQ(job.calls.live.size(), 1u);
}

// A banner word, a paper and a no-document word going in, and the paper and job flags that must
// come out.
struct FillCase {
  int16_t banner, paper;
  uint32_t noDocument;
  uint16_t paperOut, noDocumentOut;
};

TEST_F(JobStart, BannerPaper) {
  // Banner 1 changes two papers, 9 to 271 and 1 to 270, and then clears the no-document word.
  // Paper 5 has no banner form, so it passes as it is and keeps the word, as does paper 9 with
  // banner 0. Banner 2 counts as no banner.
  const FillCase cases[] = {
      {1, 9, 1, 271, 0}, {1, 1, 1, 270, 0}, {0, 9, 1, 9, 1}, {1, 5, 1, 5, 1}, {2, 1, 0, 1, 0},
  };
  for (const FillCase& c : cases) {
    dm.dmBanner = c.banner;
    dm.dmPublic.dmPaperSize = c.paper;
    dm.dmNoDocument = c.noDocument;
    SpoolJob job(u"Office");
    // Calls the fill step directly, without a start packet; the recorder's CreateDC keeps a copy
    // of the settings it is handed.
    EXPECT_GE(NT_FillOutDC(job.dc(), dm, 1), 0);
    EXPECT_EQ(uint16_t(job.calls.settings.paperSize), c.paperOut) << c.banner << " " << c.paper;
    EXPECT_EQ(uint16_t(job.calls.settings.jobFlags), c.noDocumentOut) << c.banner << " " << c.paper;
  }
}

TEST_F(JobStart, DuplexCodes) {
  struct Case {
    int16_t duplex, orientation;
    uint16_t code;
  };
  // Codes 2 and 3 change places when the orientation is 2: duplex 2 gives 2 upright but 3 turned,
  // and duplex 3 the reverse. A duplex outside 1 to 3, here 7 and 0, is taken as 1.
  const Case cases[] = {{1, 1, 1}, {1, 2, 1}, {2, 1, 2}, {2, 2, 3}, {3, 1, 3}, {3, 2, 2}, {7, 2, 1}, {0, 1, 1}};
  for (const Case& c : cases) {
    dm.dmPublic.dmDuplex = c.duplex;
    dm.dmPublic.dmOrientation = c.orientation;
    SpoolJob job(u"Office");
    EXPECT_GE(NT_FillOutDC(job.dc(), dm, 1), 0);
    EXPECT_EQ(uint16_t(job.calls.settings.duplex), c.code) << c.duplex << " " << c.orientation;
    EXPECT_EQ(int(job.calls.settings.orientation), c.orientation);
  }
}

TEST_F(JobStart, ColourAdjustAndOtherSettings) {
  dm.dmColorRendering = 6;
  dm.dmColorLevel = 4;
  dm.dmColorOptionA = 3;
  dm.dmGrayscale = 1;
  // A -1 in a DEVMODE word has to keep its sign when widened, and so arrives as 0xFFFFFFFF and not
  // 0x0000FFFF.
  dm.dmModelOption = -1;
  dm.dmPublic.dmCollate = -1;
  dm.dmMirrored = 0x11223344;
  dm.dmMediaIndex = 6;
  // With the adjust word 0 the user's 6, 4 and 3 are ignored and the fixed 2, 2 and 1 go out
  // instead; with 1 they pass unchanged.
  for (int16_t adjust : {0, 1}) {
    dm.dmColorAdjust = adjust;
    SpoolJob job(u"Office");
    EXPECT_GE(NT_FillOutDC(job.dc(), dm, 1), 0);
    const DCDriverSettings s = job.calls.settings;
    EXPECT_EQ(uint32_t(s.pageWord4), adjust ? 6u : 2u);
    EXPECT_EQ(int(s.pageWord5), adjust ? 4 : 2);
    EXPECT_EQ(int(s.pageWord6), adjust ? 3 : 1);
    EXPECT_EQ(int(s.pageWord2), adjust);
    EXPECT_EQ(int(s.pageWord3), 3);
    EXPECT_EQ(uint32_t(s.pageWord7), 0xFFFFFFFFu);
    EXPECT_EQ(uint32_t(s.notRead), 0xFFFFFFFFu);
    EXPECT_EQ(uint32_t(s.bitmapFlags), 0x11223344u);
    EXPECT_EQ(int(s.media), 6);
    // The recorder answers query 8 with 0xABCD0005. Only the low 16 bits are the pens, so the
    // upper half must not show up here.
    EXPECT_EQ(int(s.pens), 5);
    EXPECT_EQ(job.calls.createFlags, 9);
  }
}

// Adds a printer pooled over three ports, and stores Bidi as 1 so that a job turning it off can be
// seen in the store.
class PooledJob : public JobStart {
 protected:
  void SetUp() override {
    JobStart::SetUp();
    printers::AddInitialised(u"Pool", u"Brevant 990", u"LPT1:,LPT2:,LPT3:");
    SetWord(u"Bidi", 1);
  }
};

TEST_F(PooledJob, TakesTheFirstFreePortAndTurnsBidiOff) {
  SpoolJob job(u"Pool");
  // The first two ports are taken, so the search has to go on to the third. The recorder compares
  // the text exactly, colon included.
  job.calls.vpPorts = {u"LPT1:", u"LPT2:"};
  ASSERT_TRUE(job.StartDoc(dm));
  EXPECT_EQ(std::u16string(job.dc()->portName), u"LPT3");
  EXPECT_EQ(job.jb()->bidiTurnedOff, 1);
  EXPECT_EQ(job.jb()->savedBidi, 1);
  EXPECT_EQ(Word(u"Bidi"), 0);
  // A reset keeps the port and the saved word.
  ASSERT_TRUE(job.StartDoc(dm, 1));
  EXPECT_EQ(std::u16string(job.dc()->portName), u"LPT3");
  // The stored word is already 0 at this point, so a reset that saved it again would put 0 here
  // and lose the value to restore.
  EXPECT_EQ(job.jb()->savedBidi, 1);
}

TEST_F(PooledJob, NoFreePortGivesMinus15) {
  SpoolJob job(u"Pool");
  // The spelling matters: the earlier ports of the pool are asked for with their colon, the last
  // one as LPT3 without it.
  job.calls.vpPorts = {u"LPT1:", u"LPT2:", u"LPT3"};
  EXPECT_FALSE(job.StartDoc(dm));
  EXPECT_EQ(job.seams.errors, std::vector<LONG>{-15});
  // Bidi is turned off before the port is refused, so even a failed start leaves the flag set for
  // the job end.
  EXPECT_EQ(job.jb()->bidiTurnedOff, 1);
}

}  // namespace

namespace {

// The default binding loads ressynthu by name and keeps it for the job.
TEST(ResSynBinding, StartsAndStopsThroughTheLibrary) {
  DeviceContext dc{};
  JOBBLOCK jb{};
  // The binding keeps its handle and module in the job record, so a zeroed context pointing at one
  // is all it needs.
  dc.jobRecord = &jb;
  ddi::JobCalls real;
  ASSERT_EQ(real.ResSynStart(&dc, 3), 1);
  EXPECT_NE(jb.resSynHandle, 0u);
  EXPECT_NE(jb.resSynModule, 0u);
  real.ResSynStop(&dc);
  EXPECT_EQ(jb.resSynModule, 0u);
}

// A job start that failed before its document still ends.
TEST(CoreBinding, NoDocumentIsNothingToClose) {
  // The zeroed context has a null document, and each of the three calls must answer 0 for it and
  // not an error.
  DeviceContext dc{};
  ddi::JobCalls real;
  EXPECT_EQ(real.DocComplete(&dc), 0);
  EXPECT_EQ(real.DocAbort(&dc), 0);
  EXPECT_EQ(real.DocDestroy(&dc), 0);
}

}  // namespace

namespace {

// Each job keeps the core calls that were installed when it started, so a
// second job in the process never sees the first one's.
TEST(JobSeams, EachJobKeepsTheSetsInstalledWhenItStarted) {
  ddi::JobCalls firstCalls, secondCalls;
  ddi::PageCore firstCore, secondCore;
  // A made-up handle is enough, as neither job is sent a packet that would need the printer.
  const HANDLE printer = reinterpret_cast<HANDLE>(uintptr_t(0x1234));
  ddi::DdiInstallJobCalls(&firstCalls);
  ddi::DdiInstallPageCore(&firstCore);
  auto* first = static_cast<DeviceContext*>(DrvSplStartDoc(printer, 1));
  ddi::DdiInstallJobCalls(&secondCalls);
  ddi::DdiInstallPageCore(&secondCore);
  auto* second = static_cast<DeviceContext*>(DrvSplStartDoc(printer, 2));
  // Taken out before the checks, so what each job answers with can only be what it kept. The sets
  // are also locals of this test and must not stay installed after it.
  ddi::DdiInstallJobCalls(nullptr);
  ddi::DdiInstallPageCore(nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ddi::JobCallsOf(first), &firstCalls);
  EXPECT_EQ(&ddi::PageCoreOf(first), &firstCore);
  EXPECT_EQ(ddi::JobCallsOf(second), &secondCalls);
  EXPECT_EQ(&ddi::PageCoreOf(second), &secondCore);
  DrvSplClose(first);
  DrvSplClose(second);
}

}  // namespace
