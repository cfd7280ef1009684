// Stopwatches, the event watch, the profile log and the switch in the store.
#include <gtest/gtest.h>

#include <string>

#include <crossinstancestore.h>
#include <csprof.h>
#include <nt/profile.h>
#include <plat/clock.h>

#include "test_files.h"

namespace {

// Checks the profiling helpers against a virtual clock, a switch in statmon.INI and a log file
// under the temporary root. The switch decides at each call whether the shared watch and log are
// handed out, so tests that need them set it first. Virtual time is moved by hand with Advance,
// which makes the expected times exact.
std::string LogPath() { return plat::root::Path() + "/drive_c/csproflg.txt"; }

// Goes through the profile API, so the text is the raw entry: hex bytes, low byte first, which
// makes 0100 the word 1.
void SetSwitch(const char16_t* text) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"Common", u"aCSQZATest", text, u"statmon.INI"));
}

TEST(Profiling, TheSwitchIsReadAtEveryCall) {
  EXPECT_FALSE(CSQZAPerfEnabled());
  EXPECT_EQ(CSQZAGetWatch(), nullptr);
  EXPECT_EQ(CSQZAGetLog(), nullptr);
  SetSwitch(u"0100");
  CSQZAWatch* w = CSQZAGetWatch();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(CSQZAGetWatch(), w);
  EXPECT_NE(CSQZAGetLog(), nullptr);
  EXPECT_EQ(CSQZAGetLog(), CSQZAGetLog());
  SetSwitch(u"0000");
  EXPECT_EQ(CSQZAGetWatch(), nullptr);
  // This is the word 2; being nonzero does not turn the switch on.
  SetSwitch(u"0200");
  EXPECT_EQ(CSQZAGetWatch(), nullptr);
  SetSwitch(u"01");  // one byte: the word is 1
  // The watch outlives the periods when it is switched off, so the earlier pointer comes back.
  EXPECT_EQ(CSQZAGetWatch(), w);
}

TEST(Profiling, EventSlotsCountTotalShortestAndLongest) {
  plat::clock::SetVirtual(true, 1000);
  SetSwitch(u"0100");
  CSQZAWatch* w = CSQZAGetWatch();
  ASSERT_NE(w, nullptr);
  w->AverageReset(7);
  // A reset slot holds the largest value as its shortest time, so the first measured event
  // replaces it.
  EXPECT_EQ(w->GetAvgShortest(7), 0xFFFFFFFFu);
  EXPECT_EQ(w->GetAvgN(7), 0u);
  for (uint64_t ms : {5u, 9u}) {
    w->AverageEventStart(7);
    plat::clock::Advance(ms);
    w->AverageEventStop(7);
    plat::clock::Advance(100);  // idle time between events counts nowhere
  }
  EXPECT_EQ(w->GetAvgN(7), 2u);
  EXPECT_EQ(w->GetAvgTotalTime(7), 14u);
  EXPECT_EQ(w->GetAvgShortest(7), 5u);
  EXPECT_EQ(w->GetAvgLongest(7), 9u);
  EXPECT_EQ(w->GetAvgN(8), 0u);
  // Indexes past the 50 slots are ignored.
  w->AverageEventStart(50);
  w->AverageEventStop(1000);
  EXPECT_EQ(w->GetAvgN(50), 0u);
  plat::clock::SetVirtual(false);
}

TEST(Profiling, WatchesByMode) {
  plat::clock::SetVirtual(true, 0);
  CSWatch perf;
  EXPECT_EQ(perf.ResolutionFreq(), 10000000u);
  perf.Stop();  // a reset watch ignores Stop
  EXPECT_EQ(perf.GetState(), CSWatch::kReset);
  perf.Start();
  plat::clock::Advance(2);
  // At 10,000,000 ticks a second one millisecond is 10,000 ticks, so 2 ms give 20000, read here
  // while the watch is still running.
  EXPECT_EQ(perf.Elapsed(), 20000u);
  plat::clock::Advance(3);
  EXPECT_EQ(perf.Elapsed(), 50000u);
  perf.Stop();
  plat::clock::Advance(100);
  EXPECT_EQ(perf.Elapsed(), 50000u);
  // Started again it resumes: only running time adds up.
  perf.Start();
  plat::clock::Advance(1);
  perf.Stop();
  EXPECT_EQ(perf.Elapsed(), 60000u);
  perf.Reset();
  EXPECT_EQ(perf.Elapsed(), 0u);
  EXPECT_EQ(perf.WatchMode(), CSWatchPerfCounter);
  EXPECT_EQ(perf.WatchModeSet(CSWatchPerfCounter), 0);
  EXPECT_EQ(perf.WatchModeSet(CSWatchNullTimer), -5);

  CSWatch null(CSWatchNullTimer);
  null.Start();
  plat::clock::Advance(50);
  EXPECT_EQ(null.Elapsed(), 0u);
  EXPECT_EQ(null.ResolutionFreq(), 1u);
  EXPECT_EQ(null.GetState(), CSWatch::kRunning);

  CSWatch none(static_cast<CSWatchMode>(1));
  EXPECT_EQ(none.GetState(), CSWatch::kUnusable);
  none.Start();
  none.Reset();
  // Neither Start nor Reset leads out of the unusable state.
  EXPECT_EQ(none.GetState(), CSWatch::kUnusable);
  EXPECT_EQ(none.Elapsed(), 0u);
  plat::clock::SetVirtual(false);
}

TEST(Profiling, LogLinesGoOnlyIntoAnExistingFile) {
  CSProfLog log;
  char name[] = "name";
  log.WriteAvgEvent(1, 2, 3, name, 4, 100, 20, 30);
  EXPECT_FALSE(cistest::Exists(LogPath()));

  cistest::Spit(LogPath(), "start\r\n");
  log.WriteAvgEvent(1, 2, 3, name, 4, 100, 20, 30);
  // The same 0xFFFFFFFF prints as -1 in the second place and as 4294967295 in the fourth.
  log.WriteEvent(5, 0xFFFFFFFFu, 7, 0xFFFFFFFFu, "text");
  std::string longText(400, 'x');
  log.WriteEvent(1, 1, 1, 1, longText.c_str());
  // The line is cut at 349 characters before its line end: the 12 of the prefix leave room for 337
  // of the 400 x's.
  std::string cut = "QZ1E1S1, 1, " + std::string(349 - 12, 'x') + "\r\n";
  EXPECT_EQ(cistest::Slurp(LogPath()),
            "start\r\n"
            "QZAVG1E2S3, 20, 30, 100, 4,  (shortest longest total NEvents), name\r\n"
            "QZ5E-1S7, 4294967295, text\r\n" +
                cut);
}

}  // namespace
