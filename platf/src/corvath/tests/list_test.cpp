/*
 * Checks a list of untyped pointers: adding at the ends and around a reference entry, reading by
 * index, and removing. Entries walks the list by index so that a whole order can be compared at
 * once. Entries are matched by address, so the tests use the addresses of a few static ints. The
 * list remembers a position between Peek calls, which is why some tests mix Peek with removals.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vp_list.h"

namespace {

int a = 1, b = 2, c = 3, d = 4, e = 5;

std::vector<void*> Entries(List& l) {
  std::vector<void*> out;
  for (USHORT i = 0; i < l.Count(); ++i) out.push_back(l.Peek(i));
  return out;
}

TEST(List, AddsAtBothEndsAndAroundReferences) {
  List l;
  EXPECT_TRUE(l.Empty());
  EXPECT_EQ(l.AddTail(&b), 0);
  EXPECT_EQ(l.AddHead(&a), 0);
  EXPECT_EQ(l.AddTail(&d), 0);
  EXPECT_EQ(l.AddBefore(&d, &c), 0);
  EXPECT_EQ(l.AddAfter(&d, &e), 0);
  EXPECT_EQ(Entries(l), (std::vector<void*>{&a, &b, &c, &d, &e}));
  EXPECT_TRUE(l.IsHead(&a));
  EXPECT_EQ(l.PeekTail(), &e);
  EXPECT_EQ(l.PeekNext(&c), &d);
  EXPECT_EQ(l.PeekNext(&e), nullptr);
}

TEST(List, BadReferencesChangeNothing) {
  List l;
  l.AddTail(&a);
  // A null reference and one that is not in the list have different codes, and neither adds the
  // entry.
  EXPECT_EQ(l.AddBefore(nullptr, &b), -2000);
  EXPECT_EQ(l.AddAfter(&c, &b), -2001);
  EXPECT_EQ(l.AddBefore(&c, &b), -2001);
  EXPECT_EQ(l.Count(), 1);
}

TEST(List, RemovesFromEndsByEntryAndByIndex) {
  List l;
  for (int* p : {&a, &b, &c}) l.AddTail(p);
  // An index past the end removes nothing.
  EXPECT_EQ(l.Get(5), nullptr);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Get(1), &b);
  EXPECT_EQ(l.GetTail(), &c);
  EXPECT_EQ(l.GetHead(), &a);
  EXPECT_TRUE(l.Empty());
  EXPECT_EQ(l.PeekHead(), nullptr);
  EXPECT_EQ(l.PeekTail(), nullptr);
  EXPECT_EQ(l.GetHead(), nullptr);
  EXPECT_EQ(l.GetEntry(nullptr), nullptr);
}

TEST(List, GetEntryTakesOnlyTheFirstOfTwins) {
  List l;
  l.AddTail(&a);
  l.AddTail(&b);
  l.AddTail(&a);
  EXPECT_EQ(l.GetEntry(&a), &a);
  EXPECT_EQ(Entries(l), (std::vector<void*>{&b, &a}));
}

// The cursor never answers with a node that was freed or that moved.
TEST(List, CursorIsForgottenAtEveryRemoval) {
  List l;
  for (int* p : {&a, &b, &c, &d}) l.AddTail(p);
  EXPECT_EQ(l.Peek(1), &b);
  EXPECT_EQ(l.GetEntry(&b), &b);
  // The node found by the previous Peek is gone; counting anew over a, c, d gives c at index 1.
  EXPECT_EQ(l.Peek(1), &c);
  EXPECT_EQ(l.GetHead(), &a);
  EXPECT_EQ(l.Peek(1), &d);
  EXPECT_EQ(l.GetTail(), &d);
  EXPECT_EQ(l.Peek(0), &c);
  EXPECT_EQ(l.Peek(1), nullptr);
}

TEST(List, DestroyingLeavesEntriesAlone) {
  auto* owned = new int(7);
  {
    List l;
    l.AddTail(owned);
  }
  // The list is already destroyed here, so the entry must have outlived it.
  EXPECT_EQ(*owned, 7);
  delete owned;
}

}  // namespace
