/*
 * Checks what the encapsulator does when asked for things beside the normal flow of pages: stored
 * jobs, the self-test page, control codes, and pen checks. Such a request opens a path of its own,
 * which the fixture replaces by one that keeps the bytes in memory. While a job is open these
 * requests are refused or ignored, so the tests try the idle case first and then call BeginJob.
 * Pen checks also depend on a setting in a shared store, and the tests built around them set it
 * before making an encapsulator. A binder, where one is set, can answer in place of the path.
 */
#include <gtest/gtest.h>

#include <crossinstancestore.h>
#include <plat/clock.h>

#include "encapsulator_fixture.h"

namespace {

using pcltest::EncapsulatorTest;
using pcltest::FakeBinder;
using pcltest::JobId;
using pcltest::M;
using pcltest::TestEncapsulator;

// A path of its own starts with 600 zero bytes and then M(7), sent as two writes.
const std::string kHeader = std::string(600, '\0') + M(7);
// The universal exit sequence, which ends the current printer language.
const std::string kExitLanguage = "\x1b%-12345X";

// The ASSERT lines only leave this helper, so a failure here is reported but the calling test goes
// on.
void SetPenQueries(unsigned short on) {
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, u"Common", 0, CISTypeStatmon, u"");
  ASSERT_EQ(e, CISErrOK);
  ASSERT_EQ(store.StoreWord(u"PenQuery", on), CISErrOK);
}

// Looking does not remove the event. A test that expects it a second time, or not again, has to
// delete it first.
bool Listed(TestEncapsulator& e, EVENT_TYPE type) {
  int present = 0;
  e.Events().IsEventPresent(type, &present);
  return present != 0;
}

TEST_F(EncapsulatorTest, StoredJobsGoInPiecesOf0x4000) {
  struct Case {
    uintptr_t id;
    std::vector<USHORT> pieces;  // after the header's two writes
    LONG close;
  } cases[] = {{1, {0x4000}, 0}, {2, {0x4000, 1}, 0}, {2, {0x4000, 1}, kPathSpoolerWriteFailed}};
  // Job 1 is exactly 0x4000 bytes and must not be followed by an empty write. Job 2 has one byte
  // more, which goes out as a piece of 1.
  for (const Case& c : cases) {
    auto e = Make();
    e->library = u"pcldencp_testjobs.DLL";
    // A failing close becomes the result of the whole call, although every piece was written.
    e->closeResult = c.close;
    EXPECT_EQ(e->SendCannedJob(JobId(c.id), const_cast<WCHAR*>(u"LPT2:")), c.close) << c.id;
    ASSERT_EQ(e->ownPaths, 1);
    EXPECT_EQ(e->ownPorts[0], u"LPT2:");
    std::vector<USHORT> pieces{600, USHORT(M(7).size())};
    pieces.insert(pieces.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(e->ownPieces, pieces) << c.id;
    EXPECT_EQ(e->ownStream, kHeader + std::string(0x4000, 'J') + (c.id == 2 ? "K" : "")) << c.id;
  }
}

TEST_F(EncapsulatorTest, StoredJobFailures) {
  auto e = Make();
  e->library = u"no_such_library.DLL";
  EXPECT_EQ(e->SendCannedJob(JobId(1), nullptr), pcl::kStoredJobMissing);
  e->library = u"pcldencp_testjobs.DLL";
  EXPECT_EQ(e->SendCannedJob(JobId(3), nullptr), pcl::kStoredJobMissing);
  EXPECT_EQ(e->SendCannedJob(const_cast<WCHAR*>(u"NOSUCHJOB"), nullptr), pcl::kStoredJobMissing);
  // The job is looked up before a path is opened, so the three failures above opened none.
  EXPECT_EQ(e->ownPaths, 0);
  // A path that does not open is deleted and its failure returned.
  e->openResult = kPathSpoolerUnavailable;
  EXPECT_EQ(e->SendCannedJob(JobId(1), nullptr), kPathSpoolerUnavailable);
  EXPECT_EQ(e->ownStream, "");
  e->openResult = 0;
  ASSERT_EQ(BeginJob(*e), 0);
  EXPECT_EQ(e->SendCannedJob(JobId(1), nullptr), pcl::kJobPathOpen);
  EXPECT_EQ(e->ControlPrinter(106, 1, nullptr), pcl::kJobPathOpen);
  // The count is still the one from the failed open: neither call during the job tried to open a
  // path.
  EXPECT_EQ(e->ownPaths, 1);
  e->EndJob(0);
}

TEST_F(EncapsulatorTest, StoredJobsOfTheResourceLibrary) {
  for (uintptr_t id : {1, 2}) {
    auto e = Make();
    ASSERT_EQ(e->ControlPrinter(106, long(id), nullptr), 0) << id;
    // More than two exit sequences are needed, so a job made up of only these could not pass the
    // two checks below.
    ASSERT_GT(e->ownStream.size(), kHeader.size() + 2 * kExitLanguage.size());
    std::string job = e->ownStream.substr(kHeader.size());
    // Whole jobs: they leave the printer language as they found it.
    EXPECT_EQ(job.substr(0, kExitLanguage.size() + 2), kExitLanguage + "\x1b" "E") << id;
    EXPECT_EQ(job.substr(job.size() - kExitLanguage.size() - 2), "\x1b" "E" + kExitLanguage) << id;
  }
}

TEST_F(EncapsulatorTest, SelfTestPage) {
  auto e = Make();
  e->closeResult = kPathSpoolerWriteFailed;
  EXPECT_EQ(e->ControlPrinter(122, 0, nullptr), kPathSpoolerWriteFailed);
  EXPECT_EQ(e->ownStream, kHeader + "\x1bz" + kExitLanguage);
  // No port was given, so the encapsulator's own port is used.
  EXPECT_EQ(e->ownPorts.at(0), u"LPT1:");
  e->openResult = kPathBadPort;
  EXPECT_EQ(e->ControlPrinter(122, 0, nullptr), kPathBadPort);
  e->openResult = 0;
  // The job path copies closeResult when it is opened, so the failure is cleared before BeginJob.
  e->closeResult = 0;
  // During a job nothing happens.
  ASSERT_EQ(BeginJob(*e), 0);
  // Drops what BeginJob sent, so anything found afterwards comes from the control call.
  e->stream.clear();
  EXPECT_EQ(e->ControlPrinter(122, 0, nullptr), 0);
  // The two paths are those of the calls before the job.
  EXPECT_EQ(e->ownPaths, 2);
  EXPECT_EQ(e->stream, "");
  e->EndJob(0);
}

TEST_F(EncapsulatorTest, OtherControlCodes) {
  auto e = Make();
  EXPECT_EQ(e->ControlPrinter(105, 7, nullptr), 0);  // no binder
  FakeBinder binder;
  binder.controlResult = -3;
  e->SetBinder(&binder);
  // The code, the value and the binder's result are passed on unchanged.
  EXPECT_EQ(e->ControlPrinter(105, 7, nullptr), -3);
  ASSERT_EQ(binder.controls.size(), 1u);
  EXPECT_EQ(binder.controls[0], (std::pair<ULONG, long>{105, 7}));

  // 111: a page done, except for a local port whose binder reports pages itself.
  binder.level = 2;
  EXPECT_EQ(e->ControlPrinter(111, 0, const_cast<WCHAR*>(u"LPT1:")), 0);
  EXPECT_FALSE(Listed(*e, 6));
  EXPECT_EQ(e->ControlPrinter(111, 0, const_cast<WCHAR*>(u"NET1")), 0);
  EXPECT_TRUE(Listed(*e, 6));
  // Without this the next check would find the old event.
  e->Events().DeleteEvent(6);
  binder.level = 1;
  EXPECT_EQ(e->ControlPrinter(111, 0, const_cast<WCHAR*>(u"LPT1:")), 0);
  EXPECT_TRUE(Listed(*e, 6));
}

TEST_F(EncapsulatorTest, PenKindCheck) {
  struct Case {
    unsigned short queries;
    std::vector<pcltest::MemoryPath::PenAnswer> answers;
    long expected;
    LONG result;
    bool colour;  // event 45
  } cases[] = {
      {0, {}, 20, pcl::kWrongPen, false},  // no pen information is never the expected kind
      {0, {}, 21, pcl::kWrongPen, false},
      {0, {}, 23, 0, false},
      {1, {{0, 20}}, 20, 0, false},
      {1, {{0, 21}}, 20, pcl::kWrongPen, true},
      {1, {{0, 21}}, 21, 0, false},  // the printer's kind-21 pen is known by now
      {1, {{kPathNotSupported, 20}}, 20, pcl::kWrongPen, false},
      {1, {{kPathSpoolerWriteFailed, 20}}, 20, kPathSpoolerWriteFailed, false},
  };
  // The order of the cases matters. The fifth makes a kind-21 pen known for the printer, so the
  // sixth lists no event 45 although its new encapsulator gets the same answer.
  for (const Case& c : cases) {
    SetPenQueries(c.queries);
    auto e = Make();
    e->penAnswers = c.answers;
    // A path that cannot tell the pen counts as a wrong pen, while another failure is returned as
    // it is.
    EXPECT_EQ(e->ControlPrinter(113, c.expected, nullptr), c.result) << c.expected;
    // With queries off, no path is opened at all.
    EXPECT_EQ(e->ownPaths, c.queries ? 1 : 0);
    EXPECT_EQ(Listed(*e, 45), c.colour) << c.expected;
  }
  {
    SetPenQueries(1);
    auto e = Make();
    e->closeResult = kPathBadPort;
    e->penAnswers = {{0, 20}};
    EXPECT_EQ(e->ControlPrinter(113, 20, nullptr), kPathBadPort);  // a good answer: the close's result
    ASSERT_EQ(BeginJob(*e), 0);
    EXPECT_EQ(e->ControlPrinter(113, 20, nullptr), pcl::kJobPathOpen);
    // With status level 2 the binder's status client answers, also in a job.
    FakeBinder binder;
    // At level 2 the pen comes from the binder and no path is needed, so the open job is no
    // obstacle.
    binder.level = 2;
    binder.pen = 20;
    e->SetBinder(&binder);
    EXPECT_EQ(e->ControlPrinter(113, 20, nullptr), 0);
    EXPECT_EQ(binder.clients, std::vector<int>{1});
    e->EndJob(0);
  }
}

TEST_F(EncapsulatorTest, ColourPenRaisesEvent45Once) {
  SetPenQueries(1);
  auto e = Make();
  // Each path opened later gets its own copy of the answers, so both calls below see kind 21.
  e->penAnswers = {{0, 21}};
  EXPECT_EQ(e->ControlPrinter(113, 21, nullptr), 0);
  EXPECT_TRUE(Listed(*e, 45));
  e->Events().DeleteEvent(45);
  EXPECT_EQ(e->ControlPrinter(113, 21, nullptr), 0);
  EXPECT_FALSE(Listed(*e, 45));
  // Recorded per printer in the settings store, so a new object knows it too.
  auto again = Make();
  again->penAnswers = {{0, 21}};
  EXPECT_EQ(again->ControlPrinter(113, 21, nullptr), 0);
  EXPECT_FALSE(Listed(*again, 45));
}

TEST_F(EncapsulatorTest, FirstPagePenCheck) {
  SetPenQueries(1);
  // Virtual time lets the waits between queries be measured exactly.
  plat::clock::SetVirtual(true, 0);
  page.expectedPen = 20;
  {
    // Asked again, a second apart, until the expected pen is fitted.
    auto e = Make();
    e->penAnswers = {{0, 21}, {0, 21}, {0, 20}};
    ASSERT_EQ(BeginJob(*e), 0);
    uint64_t start = plat::clock::NowMs();
    EXPECT_EQ(e->BeginPage(&page, 1, &dc), 0);
    EXPECT_EQ(e->path->penQueries, 3u);
    EXPECT_EQ(e->path->expectedKinds, (std::vector<USHORT>{20, 20, 20}));
    // Three queries have two waits between them, each of 1000 ms.
    EXPECT_EQ(plat::clock::NowMs() - start, 2000u);
    EXPECT_TRUE(Listed(*e, 45));
    // Only the first page asks.
    EXPECT_EQ(e->BeginPage(&page, 2, &dc), 0);
    EXPECT_EQ(e->path->penQueries, 3u);
    e->EndJob(0);

    // Pages left undone by the last job do not hold up the next one.
    e->penAnswers = {{0, 20}};
    ASSERT_EQ(BeginJob(*e), 0);
    start = plat::clock::NowMs();
    EXPECT_EQ(e->BeginPage(&page, 1, &dc), 0);
    EXPECT_EQ(plat::clock::NowMs(), start);
    // The new job has a new path whose count starts at 0.
    EXPECT_EQ(e->path->penQueries, 1u);
    e->EndJob(0);
  }
  struct Case {
    std::vector<pcltest::MemoryPath::PenAnswer> answers;
    LONG result;
    size_t queries;
  } cases[] = {
      {{{kPathNotSupported, 0}}, 0, 1},  // no pen information
      {{{0, 21}, {kPathSpoolerWriteFailed, 0}}, kPathSpoolerWriteFailed, 2},
  };
  for (const Case& c : cases) {
    auto e = Make();
    e->penAnswers = c.answers;
    ASSERT_EQ(BeginJob(*e), 0);
    // A path without pen information lets the page begin after one query. In the second case the
    // wrong pen causes a retry, and the failure of that retry ends the waiting.
    EXPECT_EQ(e->BeginPage(&page, 1, &dc), c.result);
    EXPECT_EQ(e->path->penQueries, c.queries);
    e->EndJob(1);
  }
  // Pen queries off: nothing is asked.
  SetPenQueries(0);
  auto e = Make();
  ASSERT_EQ(BeginJob(*e), 0);
  EXPECT_EQ(e->BeginPage(&page, 1, &dc), 0);
  EXPECT_EQ(e->path->penQueries, 0u);
  e->EndJob(0);
}

TEST_F(EncapsulatorTest, PenAlignmentAndPreInitialisation) {
  auto e = Make();
  // Starts at 7 so that the 0 expected below must have been written by the call.
  int needs = 7;
  EXPECT_EQ(e->QueryPenAlign(nullptr, &needs), 0);
  EXPECT_EQ(needs, 0);
  EXPECT_EQ(e->PreInitializePens(nullptr), 0);
  FakeBinder binder;
  e->SetBinder(&binder);
  binder.level = 1;
  EXPECT_EQ(e->QueryPenAlign(nullptr, &needs), 0);
  // The fake binder sets 1 whenever it is asked, so 0 shows that level 1 does not ask it.
  EXPECT_EQ(needs, 0);
  binder.level = 2;
  EXPECT_EQ(e->QueryPenAlign(nullptr, &needs), 0);
  EXPECT_EQ(needs, 1);
  binder.alignResult = kPathNotSupported;
  // Not supported is no failure here, while the -3 that follows is returned.
  EXPECT_EQ(e->QueryPenAlign(nullptr, &needs), 0);
  binder.alignResult = -3;
  EXPECT_EQ(e->QueryPenAlign(nullptr, &needs), -3);
  EXPECT_EQ(e->PreInitializePens(nullptr), 0);  // the binder's -1 is not used
  EXPECT_EQ(binder.preInits, 1);
}

}  // namespace
