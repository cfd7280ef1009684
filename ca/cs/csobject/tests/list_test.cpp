// Lists and iterators: positions, ordinals and ownership of nodes.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cslist.h"

namespace {

int items[5] = {10, 11, 12, 13, 14};

// The list's items from head to tail.
std::vector<int*> Items(CSList& list) {
  std::vector<int*> out;
  for (CSListIterator it(list); it.IsValid(); it.GetNext()) out.push_back(static_cast<int*>(list.Peek(it)));
  return out;
}

void Fill(CSList& list, int n) {
  CSListIterator it(list);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(list.Append(it, &items[i]), 0);
    it.Tail();
  }
}

TEST(CSList, InsertKeepsTheIteratorOnItsNode) {
  CSList list;
  CSListIterator it;
  EXPECT_EQ(it.Ord(), -1);
  EXPECT_FALSE(it.IsValid());
  ASSERT_EQ(list.Insert(it, &items[0]), 0);
  EXPECT_TRUE(it.IsValid());
  EXPECT_EQ(it.Ord(), 0);
  ASSERT_EQ(list.Insert(it, &items[1]), 0);
  EXPECT_EQ(it.Ord(), 1);
  EXPECT_EQ(list.Peek(it), &items[0]);
  EXPECT_EQ(Items(list), (std::vector<int*>{&items[1], &items[0]}));
  EXPECT_TRUE(CSListIterator(list).IsHead());
  EXPECT_EQ(list.Count(), 2);
}

TEST(CSList, AppendAtTheLastNode) {
  CSList list;
  CSListIterator it(list);
  ASSERT_EQ(list.Append(it, &items[0]), 0);
  ASSERT_EQ(list.Append(it, &items[1]), 0);
  EXPECT_EQ(it.Ord(), 0);
  EXPECT_EQ(list.Peek(it), &items[0]);
  EXPECT_FALSE(it.IsTail());
  it.Tail();
  EXPECT_EQ(list.Peek(it), &items[1]);
  EXPECT_EQ(it.Ord(), 1);
  // Between two nodes.
  it.Head();
  ASSERT_EQ(list.Append(it, &items[2]), 0);
  EXPECT_EQ(Items(list), (std::vector<int*>{&items[0], &items[2], &items[1]}));
}

TEST(CSList, DeleteMovesToTheFollowingNode) {
  struct Case {
    int at;
    int ordAfter;
    int* itemAfter;
    std::vector<int*> rest;
  } cases[] = {
      {0, 0, &items[1], {&items[1], &items[2]}},
      {1, 1, &items[2], {&items[0], &items[2]}},
      {2, 1, &items[1], {&items[0], &items[1]}},
  };
  for (const Case& c : cases) {
    CSList list;
    Fill(list, 3);
    CSListIterator it(list);
    it[c.at];
    list.Delete(it);
    EXPECT_EQ(it.Ord(), c.ordAfter) << c.at;
    EXPECT_EQ(list.Peek(it), c.itemAfter) << c.at;
    EXPECT_EQ(Items(list), c.rest) << c.at;
    EXPECT_EQ(list.Count(), 2);
  }
  CSList one;
  Fill(one, 1);
  CSListIterator it(one);
  one.Delete(it);
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(it.Ord(), -1);
  EXPECT_TRUE(one.IsEmpty());
  EXPECT_TRUE(it.IsHead());
}

TEST(CSList, GetTakesTheItemAndItemsOutliveTheList) {
  int* own = new int(77);
  {
    CSList list;
    Fill(list, 2);
    CSListIterator it(list);
    ASSERT_EQ(list.Append(it, own), 0);
    EXPECT_EQ(list.Get(it), &items[0]);
    EXPECT_EQ(list.Count(), 2);
  }
  EXPECT_EQ(*own, 77);
  delete own;
}

TEST(CSList, WalkingAndOrdinals) {
  CSList list;
  Fill(list, 5);
  CSListIterator it(list);
  it.Tail();
  EXPECT_TRUE(it.IsTail());
  it.GetNext();
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(it.Ord(), -1);
  it.Head().GetPrev();
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(it.Ord(), -1);
  // [2] reaches the third node from anywhere, on or off the list.
  for (int start : {-1, 0, 1, 2, 3, 4}) {
    CSListIterator at(list);
    if (start < 0)
      at.Tail().GetNext();
    else
      at[start];
    at[2];
    EXPECT_EQ(at.Ord(), 2) << start;
    EXPECT_EQ(list.Peek(at), &items[2]) << start;
  }
  CSListIterator copy = it[3];
  EXPECT_EQ(copy.Ord(), 3);
  EXPECT_EQ(list.Peek(copy), &items[3]);
  // Out of range: off the list; operations on no node change nothing.
  it[5];
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(list.Peek(it), nullptr);
  EXPECT_EQ(list.Get(it), nullptr);
  list.Delete(it);
  EXPECT_EQ(list.Insert(it, &items[0]), -3);
  EXPECT_EQ(list.Count(), 5);
}

// A list a thread owns until its very end: destroyed among the thread's last
// destructors, after or before the thread's spare nodes are given back.
thread_local CSList tLateList;

TEST(CSList, NodesOutliveTheirThreadAndChangeThreads) {
  CSList shared;
  std::thread worker([&] {
    Fill(tLateList, 5);
    CSListIterator it(shared);
    for (int round = 0; round < 200; ++round) {
      ASSERT_EQ(shared.Insert(it, &items[round % 5]), 0);
      if (round % 3 == 0) shared.Delete(it);
    }
  });
  worker.join();
  ASSERT_EQ(shared.Count(), 133);
  // Nodes made on the worker are freed here, and new ones made from here.
  CSListIterator it(shared);
  while (shared.Count() > 1) shared.Delete(it);
  Fill(shared, 5);
  EXPECT_EQ(shared.Count(), 6);
  EXPECT_EQ(Items(shared).back(), &items[4]);
}

}  // namespace
