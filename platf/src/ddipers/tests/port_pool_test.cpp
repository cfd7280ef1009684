// Port lists of pooled printers and the bidirectional switch.
#include <gtest/gtest.h>

#include <string>

#include <crossinstancestore.h>
#include <perprinter.h>

#include "ddi_jobstart.h"
#include "printer_fixture.h"

namespace {

// A port list, the port in use, and the expected return value and following port.
struct NextCase {
  const char16_t* list;
  const char16_t* current;
  int result;
  const char16_t* next;
};

// The return value says whether the port was found in a list of several, not whether another
// follows: B in "A,B" gives 1 with an empty name. A list of one port gives 0, and an empty item
// ends the walk, so B is not reached in "A,,B".
TEST(PortList, WalksWholeItems) {
  const NextCase cases[] = {
      {u"A,B", u"A", 1, u"B"},
      {u"A,B", u"B", 1, u""},
      {u"A,B", u"C", 0, u""},
      {u"A", u"A", 0, u""},
      // A name inside another is not that port.
      {u"LPT10,LPT1", u"LPT1", 1, u""},
      {u"LPT10,LPT1", u"LPT10", 1, u"LPT1"},
      {u"LPT1,LPT10,LPT2", u"LPT1", 1, u"LPT10"},
      {u"LPT1,LPT10,LPT2", u"LPT10", 1, u"LPT2"},
      {u"LPT1,LPT10,LPT2", u"LPT", 0, u""},
      {u"LPT1,LPT10,LPT2", u"PT1", 0, u""},
      {u"A,,B", u"A", 1, u""},
  };
  for (const NextCase& c : cases) {
    // The leading x shows that an empty result is really written, also when the answer is 0.
    WCHAR out[256] = {u'x'};
    EXPECT_EQ(NextPortOf(c.list, c.current, out), c.result) << std::u16string(c.list).size();
    EXPECT_EQ(std::u16string(out), c.next);
  }
  WCHAR first[256] = {};
  EXPECT_EQ(FirstPortOf(u"LPT2,LPT1", first), 1);
  EXPECT_EQ(std::u16string(first), u"LPT2");
  EXPECT_EQ(FirstPortOf(u"LPT2", first), 0);
  EXPECT_EQ(IsPortListPooled(u"LPT2"), 0);
  // A trailing comma is enough to make a list count as pooled.
  EXPECT_EQ(IsPortListPooled(u"LPT2,"), 1);
}

// A walk that takes every next port ends: whole items never repeat.
TEST(PortList, WalkOverEveryPortEnds) {
  // The names share a prefix. A plain text search for LPT1 would hit LPT10, answer LPT1 again and
  // never get further.
  const char16_t* list = u"LPT10,LPT1,LPT100";
  WCHAR port[256] = {};
  ASSERT_EQ(FirstPortOf(list, port), 1);
  int steps = 0;
  // The bound of 10 ends the loop even if the walk goes in circles, so the test fails instead of
  // hanging.
  while (port[0] && steps < 10) {
    WCHAR next[256] = {};
    NextPortOf(list, port, next);
    std::u16string(next).copy(port, 255);
    // The string's copy writes no terminator, so it is set by hand.
    port[std::u16string(next).size()] = 0;
    ++steps;
  }
  // The steps lead to LPT1, to LPT100 and to the empty name.
  EXPECT_EQ(steps, 3);
}

TEST(PortList, PrinterIdentity) {
  printers::AddDriver();
  printers::AddInitialised(u"Pooled", u"Brevant 990", u"LPT1:,LPT2:");
  printers::AddInitialised(u"Single", u"Brevant 990", u"LPT3:");
  PerPrinterErr e = PerPrinterOK;
  PerPrinter pooled(&e, u"", u"Pooled");
  ASSERT_EQ(e, PerPrinterOK);
  WCHAR port[256] = {};
  EXPECT_EQ(IsPrinterPooled(&pooled), 1);
  EXPECT_EQ(FindFirstPort(&pooled, port), 1);
  const std::u16string first = port;
  WCHAR next[256] = {};
  EXPECT_EQ(FindNextPort(&pooled, port, next), 1);
  EXPECT_NE(std::u16string(next), u"");
  // Only the first four characters are compared, which leaves the colon of the port name out of
  // it.
  EXPECT_EQ(first.substr(0, 4), u"LPT1");
  EXPECT_EQ(std::u16string(next).substr(0, 4), u"LPT2");

  PerPrinter single(&e, u"", u"Single");
  ASSERT_EQ(e, PerPrinterOK);
  EXPECT_EQ(IsPrinterPooled(&single), 0);
  EXPECT_EQ(FindFirstPort(&single, port), 0);
  // A single port gives 0 even when asked about its own name.
  EXPECT_EQ(FindNextPort(&single, u"LPT3", next), 0);
}

// The error field stands before the store because the store's constructor takes its address, and
// members are initialised in order of declaration.
struct Bidi {
  CISErr err = CISErrOK;
  CrossInstanceStore store{&err, u"Common", 0, CISTypeStatmon, u""};
  USHORT Get() { return store.RetrieveWord(u"Bidi"); }
  void Set(USHORT v) { ASSERT_EQ(store.StoreWord(u"Bidi", v), CISErrOK); }
};

TEST(BidiSwitch, OffAndBack) {
  Bidi b;
  b.Set(1);
  // A value the switch cannot hold here, so the check shows that the old setting was written.
  USHORT previous = 9;
  EXPECT_EQ(TurnBiDiOff(&previous), 1);
  EXPECT_EQ(previous, 1);
  EXPECT_EQ(b.Get(), 0);
  EXPECT_EQ(RestoreBidiValue(previous), 1);
  EXPECT_EQ(b.Get(), 1);
}

// A setting that was not stored counts as 0, so there is nothing to turn back on, and the restore
// still reports success.
TEST(BidiSwitch, MissingReadsAsZeroAndRestoringZeroWritesNothing) {
  Bidi b;
  USHORT previous = 9;
  EXPECT_EQ(TurnBiDiOff(&previous), 1);
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(RestoreBidiValue(0), 1);
  EXPECT_EQ(b.Get(), 0);
}

// The value is put back only while the switch still holds the 0 left by TurnBiDiOff. Here 5 was
// stored in between, so it stays, and the answer is still 1.
TEST(BidiSwitch, AnotherJobsValueStays) {
  Bidi b;
  b.Set(1);
  USHORT previous = 0;
  ASSERT_EQ(TurnBiDiOff(&previous), 1);
  b.Set(5);
  EXPECT_EQ(RestoreBidiValue(previous), 1);
  EXPECT_EQ(b.Get(), 5);
}

}  // namespace
