/*
 * Opens and closes parallel ports through the exported calls and reads the shared table from its
 * named section between the steps. The table is followed as entries are added, released from the
 * front and the end, and dropped after a child process dies while holding one. Offsets in an entry
 * are bytes counted from the start of the section, in steps of 36, which is why they change when
 * an entry moves to another slot.
 */
#include <gtest/gtest.h>

#include <plat/testing.h>

#include "vcomm_fixture.h"

namespace {

using namespace vcommtest;
using plat::testing::Child;

class Table3 : public ::testing::Test {
 protected:
  void SetUp() override {
    SimPort("LPT1");
    SimPort("LPT2");
  }
  // The result is empty once the section is gone, so indexing it is valid only while some process
  // holds LPT1 open.
  std::vector<Entry> Lpt1() { return Table(u"MapFile_LPT1", 3); }
  const DWORD self = GetCurrentProcessId();
};

TEST_F(Table3, FirstOpenMakesTheFirstEntry) {
  HANDLE h = VCOMM_OpenCommW(u"LPT1", 1);
  ASSERT_NE(h, nullptr);
  const Entry e = Lpt1()[0];
  EXPECT_EQ(e.file, Value(h));
  EXPECT_NE(e.mutex, 0u);
  EXPECT_EQ(e.next, 0u);
  EXPECT_EQ(e.pid, self);
  EXPECT_EQ(e.port, 0u);
  EXPECT_EQ(e.end, 36u);
  EXPECT_EQ(e.stride, 36u);
  EXPECT_EQ(e.in, 4u);
  EXPECT_EQ(e.out, 8u);
  EXPECT_TRUE(VCOMM_CloseComm(h));
}

TEST_F(Table3, EntriesCompactAsTheyAreReleased) {
  HANDLE h[3];
  h[0] = VCOMM_OpenCommW(u"LPT1", 1);
  h[1] = VCOMM_OpenCommW(u"LPT1", -1);  // takes the first opener's modes
  h[2] = VCOMM_OpenCommW(u"lpt1:", 1);
  for (HANDLE x : h) ASSERT_NE(x, nullptr);
  // Openers of one device get handles of their own, which is what lets a close pick out its own
  // entry.
  EXPECT_NE(h[0], h[1]);
  EXPECT_NE(h[1], h[2]);
  auto t = Lpt1();
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t[i].file, Value(h[i])) << i;
    EXPECT_EQ(t[i].pid, self) << i;
    EXPECT_EQ(t[i].end, 36 * (i + 1)) << i;
    // A link holds the end offset of the following entry, not its start: entry 0 ends at 36 and
    // links to 72, entry 1 ends at 72 and links to 108, and entry 2 links to 0 as the last.
    EXPECT_EQ(t[i].next, i < 2 ? 36 * (i + 2) : 0) << i;
    EXPECT_EQ(t[i].out, 8u) << i;
  }
  // All three write to the one device.
  DWORD n = 0;
  for (HANDLE x : h) ASSERT_TRUE(VCOMM_WriteComm(x, reinterpret_cast<const BYTE*>("x"), 1, &n));
  EXPECT_TRUE(VCOMM_CloseComm(h[0]));
  t = Lpt1();
  // Releasing slot 0 moves the later entries down one slot. Their offsets belong to the slot, so
  // the new first entry ends at 36 and links to 72 rather than keeping 72 and 108.
  EXPECT_EQ(t[0].file, Value(h[1]));
  EXPECT_EQ(t[0].end, 36u);
  EXPECT_EQ(t[0].next, 72u);
  EXPECT_EQ(t[1].file, Value(h[2]));
  EXPECT_EQ(t[1].end, 72u);
  EXPECT_EQ(t[1].next, 0u);
  // A process id of 0 marks the slot as free.
  EXPECT_EQ(t[2].pid, 0u);
  EXPECT_TRUE(VCOMM_CloseComm(h[2]));
  t = Lpt1();
  EXPECT_EQ(t[0].file, Value(h[1]));
  // Nothing moves when the last entry goes, but the one before it must lose its link, or a walk
  // would run on into the free slot.
  EXPECT_EQ(t[0].next, 0u);
  EXPECT_EQ(t[1].pid, 0u);
  EXPECT_TRUE(VCOMM_CloseComm(h[1]));
  // The last reference closed the section: the table is gone, and the next
  // open opens and prepares the device anew.
  EXPECT_TRUE(Lpt1().empty());
  HANDLE again = VCOMM_OpenCommW(u"LPT1", 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Lpt1()[0].pid, self);
  EXPECT_TRUE(VCOMM_CloseComm(again));
  std::string received = SimReceived("LPT1");
  // Two preparations of 45 bytes, one for each time the port was opened from nothing, around three
  // writes of one byte.
  EXPECT_EQ(received.size(), 45u + 3u + 45u);
}

TEST_F(Table3, ClosingOnePortKeepsTheOther) {
  HANDLE a = VCOMM_OpenCommW(u"LPT1", 1);
  HANDLE b = VCOMM_OpenCommW(u"LPT2", 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Table(u"MapFile_LPT2", 1)[0].port, 1u);
  EXPECT_TRUE(VCOMM_CloseComm(a));
  // Each port has a section of its own, so the last close of LPT1 leaves the table of LPT2 in
  // place.
  EXPECT_TRUE(Lpt1().empty());
  EXPECT_EQ(Table(u"MapFile_LPT2", 1)[0].file, Value(b));
  EXPECT_TRUE(VCOMM_CloseComm(b));
}

TEST_F(Table3, AnotherProcessGetsADuplicateWithTheFirstOpenersModes) {
  HANDLE h = VCOMM_OpenCommW(u"LPT1", 1);
  ASSERT_NE(h, nullptr);
  const std::string said = plat::root::Path() + "/said";
  Child child("vcomm_child", {"hold", "LPT1", "-1", "child;", said});
  // This wait also orders the two processes: the checks below rely on the child having opened the
  // port and written its text by now.
  const std::string value = plat::testing::WaitForFileLine(said);
  ASSERT_NE(value.substr(0, 4), "fail");
  auto t = Lpt1();
  EXPECT_EQ(t[1].pid, DWORD(child.pid()));
  EXPECT_EQ(t[1].file, uint32_t(std::stoul(value)));
  EXPECT_EQ(t[1].end, 72u);
  EXPECT_EQ(t[1].in, 4u);
  EXPECT_EQ(t[1].out, 8u);  // the first opener's, not the 2 that mode -1 asks for
  EXPECT_EQ(t[0].next, 72u);
  DWORD n = 0;
  ASSERT_TRUE(VCOMM_WriteComm(h, reinterpret_cast<const BYTE*>("parent"), 6, &n));
  // The port was prepared once, by the first opener.
  EXPECT_EQ(SimReceived("LPT1").substr(45), "child;parent");
  // The child dies holding its entry: the next open drops it.
  child.Kill();
  child.Wait();
  HANDLE second = VCOMM_OpenCommW(u"LPT1", 1);
  ASSERT_NE(second, nullptr);
  t = Lpt1();
  // The dead child's entry is gone from slot 1 and the new open has taken that slot, while the
  // first opener keeps slot 0.
  EXPECT_EQ(t[0].file, Value(h));
  EXPECT_EQ(t[1].file, Value(second));
  EXPECT_EQ(t[1].pid, GetCurrentProcessId());
  EXPECT_EQ(t[1].next, 0u);
  EXPECT_EQ(t[2].pid, 0u);
  EXPECT_TRUE(VCOMM_CloseComm(second));
  EXPECT_TRUE(VCOMM_CloseComm(h));
}

TEST_F(Table3, AFirstOpenerThatDiedLeavesThePortUsable) {
  const std::string said = plat::root::Path() + "/said";
  // The child is the sole opener here, so its death leaves a table in which no entry has a living
  // owner.
  Child child("vcomm_child", {"hold", "LPT1", "1", "lost", said});
  ASSERT_NE(plat::testing::WaitForFileLine(said).substr(0, 4), "fail");
  EXPECT_EQ(Lpt1()[0].pid, DWORD(child.pid()));
  child.Kill();
  child.Wait();
  HANDLE h = VCOMM_OpenCommW(u"LPT1", 1);
  ASSERT_NE(h, nullptr);
  auto t = Lpt1();
  EXPECT_EQ(t[0].pid, GetCurrentProcessId());
  EXPECT_EQ(t[0].file, Value(h));
  EXPECT_EQ(t[1].pid, 0u);
  EXPECT_TRUE(VCOMM_CloseComm(h));
}

}  // namespace
