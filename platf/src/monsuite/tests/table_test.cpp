// The machine-wide monitor table: its bytes as another process sees them,
// dead entries, and the table's operations.
#include <gtest/gtest.h>

#include <nt/user.h>
#include <plat/root.h>
#include <plat/testing.h>

#include <string>
#include <vector>

#include <csshmem.h>

#include "instance_table.h"

namespace {

using statmon::InstanceTable;

class StatmonTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TableTest";
    RegisterClassW(&wc);
  }
  void TearDown() override {
    // Destroying the windows also makes their table entries dead ones.
    for (HWND w : windows_) DestroyWindow(w);
  }
  HWND NewWindow() {
    HWND w = CreateWindowExW(0, u"TableTest", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    windows_.push_back(w);
    return w;
  }
  static std::string ChildFile(const char* name) { return plat::root::Path() + "/" + name; }
  // The data area read by a second process.
  static std::string Dump() {
    // Call this after Release(), as the child has to lock the block itself. The child exits with 3
    // if it had to create the block, so an entry of this process must be keeping the data.
    const std::string file = ChildFile("dump.txt");
    plat::testing::Child child("statmon_table_child", {"dump", file});
    EXPECT_EQ(child.Wait(), 0);
    return plat::testing::WaitForFileLine(file);
  }
  std::vector<HWND> windows_;
};

// Writes a value as its bytes lie in memory, lowest first: 14 gives "0e000000" and -2 gives
// "feffffff".
std::string Hex32(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF, v >> 24);
  return buf;
}

// The first four digits are the two bytes of a UTF-16 unit, so L, which is 0x4C, gives "4c00".
std::string HexText(const std::u16string& text) {
  std::string hex;
  for (char16_t c : text) hex += Hex32(c).substr(0, 4);
  return hex;
}

std::string Zeros(size_t bytes) { return std::string(2 * bytes, '0'); }

TEST_F(StatmonTableTest, BytesAsASecondProcessSeesThem) {
  HWND first = NewWindow(), second = NewWindow(), third = NewWindow();
  InstanceTable table;
  ASSERT_TRUE(table.Open());
  ASSERT_EQ(table.Add(first, 14), statmon::kTableOk);
  ASSERT_EQ(table.Add(second, -7), statmon::kTableOk);
  ASSERT_EQ(table.Add(third, 3), statmon::kTableOk);
  table.Remove(-7);  // leaves a hole that the next Add fills
  ASSERT_EQ(table.PostToModel(14, WM_NULL, u"LPT1", 0), statmon::kTableOk);
  // A text longer than the field is cut to 127 characters.
  const std::u16string longText(200, u'\x263A');
  ASSERT_EQ(table.PostToModel(3, WM_NULL, longText, 0), statmon::kTableOk);
  table.Release();

  // An entry has 264 bytes: 4 for the window, 4 for the model and 256 for the text. LPT1 takes 8
  // of the 256, and the rest is zero.
  std::string expected = Hex32(HandleToUlong(first)) + Hex32(14) + HexText(u"LPT1") + Zeros(256 - 8);
  // Removing -7 cleared its whole entry and did not move the third one up.
  expected += Zeros(264);
  // 127 characters take 254 bytes, and the last 2 are the terminator.
  expected += Hex32(HandleToUlong(third)) + Hex32(3) + HexText(longText.substr(0, 127)) + Zeros(2);
  // 17 unused entries make up the 20, and the count of 2 follows as one byte.
  expected += Zeros(264 * 17) + "02";
  EXPECT_EQ(Dump(), expected);

  ASSERT_TRUE(table.Open());
  HWND fourth = NewWindow();
  ASSERT_EQ(table.Add(fourth, -2), statmon::kTableOk);
  table.Release();
  // Entry 1 begins at digit 528. Its first 16 digits are the window and the model, here -2 in the
  // hole that -7 left.
  EXPECT_EQ(Dump().substr(2 * 264, 16), Hex32(HandleToUlong(fourth)) + "feffffff");
}

TEST_F(StatmonTableTest, EntriesOfDeadMonitorsGoAtTheNextOpen) {
  InstanceTable table;
  ASSERT_TRUE(table.Open());
  ASSERT_EQ(table.Add(NewWindow(), 1), statmon::kTableOk);
  table.Release();  // this process keeps the data while it is registered

  const std::string file = ChildFile("child.txt");
  // The child ends without removing its entry, so its window is gone while model 5 stays in the
  // table.
  plat::testing::Child child("statmon_table_child", {"register", "5", file});
  ASSERT_EQ(child.Wait(), 0);
  ASSERT_EQ(plat::testing::WaitForFileLine(file).substr(0, 5), "ready");
  // The dump reads the block without opening the table, so the dead entry is still counted.
  EXPECT_EQ(Dump().substr(2 * InstanceTable::kCountOffset), "02");

  ASSERT_TRUE(table.Open());
  EXPECT_FALSE(table.HasModel(5));
  EXPECT_TRUE(table.HasModel(1));
  EXPECT_EQ(table.Count(), 1);
  table.Release();
  // Entry 1 was cleared completely, not just left out of the count.
  EXPECT_EQ(Dump().substr(2 * 264, 2 * 264), Zeros(264));
}

TEST_F(StatmonTableTest, OpenRecountsALostCount) {
  InstanceTable table;
  ASSERT_TRUE(table.Open());
  ASSERT_EQ(table.Add(NewWindow(), 4), statmon::kTableOk);
  ASSERT_EQ(table.Add(NewWindow(), 6), statmon::kTableOk);
  // Removing absent models, model 0 included, changes nothing.
  for (int32_t absent : {9, 0, 255, -1}) table.Remove(absent);
  EXPECT_EQ(table.Count(), 2);
  table.Release();
  // A holder that died between its entry and its count left the count off.
  {
    CSSharedMemBlock raw;
    ULONG created = 0;
    ASSERT_EQ(raw.Allocate(InstanceTable::kBlockName, InstanceTable::kDataSize, nullptr, 0, &created), 0);
    unsigned char* data = raw.Lock();
    ASSERT_NE(data, nullptr);
    // Changes the count alone and leaves both entries, so the next Open has to count them itself.
    data[InstanceTable::kCountOffset] = 0;
    raw.Unlock();
  }
  ASSERT_TRUE(table.Open());
  EXPECT_EQ(table.Count(), 2);
  table.Remove(4);
  // The second removal finds no entry and must not lower the count again.
  table.Remove(4);
  EXPECT_EQ(table.Count(), 1);
  EXPECT_FALSE(table.HasModel(4));
  EXPECT_TRUE(table.HasModel(6));
}

TEST_F(StatmonTableTest, TwentyMonitorsAtMost) {
  InstanceTable table;
  ASSERT_TRUE(table.Open());
  std::vector<HWND> registered;
  for (int32_t model = 1; model <= 20; ++model) {
    registered.push_back(NewWindow());
    ASSERT_EQ(table.Add(registered.back(), model), statmon::kTableOk);
  }
  // The refused window leaves neither an entry nor a higher count.
  EXPECT_EQ(table.Add(NewWindow(), 21), statmon::kTableFull);
  EXPECT_EQ(table.Count(), 20);
  EXPECT_FALSE(table.HasModel(21));
  // The walk gives every window in index order, then 0.
  std::vector<HWND> walked;
  for (HWND w = table.FirstWindow(); w; w = table.NextWindow()) walked.push_back(w);
  EXPECT_EQ(walked, registered);
  // Models 1 to 20 lie at indexes 0 to 19, so this frees index 7. The walk skips the hole, and
  // model 21 then takes it.
  table.Remove(8);
  walked.clear();
  for (HWND w = table.FirstWindow(); w; w = table.NextWindow()) walked.push_back(w);
  EXPECT_EQ(walked.size(), 19u);
  EXPECT_EQ(table.Add(NewWindow(), 21), statmon::kTableOk);
  EXPECT_EQ(table.FindModel(21), 7);
}

TEST_F(StatmonTableTest, TextsAndPosts) {
  HWND window = NewWindow();
  InstanceTable table;
  ASSERT_TRUE(table.Open());
  ASSERT_EQ(table.Add(window, 14), statmon::kTableOk);
  EXPECT_EQ(table.WindowOf(14), window);
  EXPECT_EQ(table.WindowOf(13), nullptr);
  EXPECT_EQ(table.FindModel(13), InstanceTable::kNotFound);
  EXPECT_EQ(table.PostToModel(13, WM_USER + 17, u"LPT9", 0), statmon::kTableNoEntry);

  std::u16string text = u"untouched";
  // No text waiting and no such model both give false, and neither touches the caller's string.
  EXPECT_FALSE(table.TakeText(14, text));
  EXPECT_FALSE(table.TakeText(13, text));
  EXPECT_EQ(text, u"untouched");
  // Only the later of two texts is kept; an empty text keeps the last one.
  ASSERT_EQ(table.PostToModel(14, WM_USER + 17, u"LPT1", 0), statmon::kTableOk);
  ASSERT_EQ(table.PostToModel(14, WM_USER + 17, u"LPT2", 0), statmon::kTableOk);
  ASSERT_EQ(table.PostToModel(14, WM_USER + 8, u"", SW_SHOWNORMAL), statmon::kTableOk);
  EXPECT_TRUE(table.TakeText(14, text));
  EXPECT_EQ(text, u"LPT2");
  // Taking the text removes it from the entry, so it is handed out once.
  EXPECT_FALSE(table.TakeText(14, text));

  struct Posted {
    UINT message;
    WPARAM wParam;
  } expected[] = {{WM_USER + 17, 0}, {WM_USER + 17, 0}, {WM_USER + 8, SW_SHOWNORMAL}};
  // The messages come in the order they were posted. Two selections arrive although one text was
  // kept, and lParam is 0 because the text travels in the table.
  for (const Posted& p : expected) {
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, p.message);
    EXPECT_EQ(msg.wParam, p.wParam);
    EXPECT_EQ(msg.lParam, 0);
  }
}

TEST_F(StatmonTableTest, NotValidBeforeOpenAndAfterRelease) {
  InstanceTable table;
  EXPECT_FALSE(table.IsValid());
  EXPECT_EQ(table.Count(), 0);
  // A table that is not open refuses an entry with the same code as a full one.
  EXPECT_EQ(table.Add(NewWindow(), 1), statmon::kTableFull);
  EXPECT_EQ(table.FirstWindow(), nullptr);
  ASSERT_TRUE(table.Open());
  EXPECT_TRUE(table.IsValid());
  // The mutex is recursive: a second table of the same thread opens inside.
  InstanceTable inner;
  ASSERT_TRUE(inner.Open());
  EXPECT_EQ(inner.Add(NewWindow(), 2), statmon::kTableOk);
  inner.Release();
  // Both objects work on the same data, so the outer one sees the entry. The inner Release did not
  // end the outer one's hold.
  EXPECT_TRUE(table.HasModel(2));
  table.Release();
  EXPECT_FALSE(table.IsValid());
  EXPECT_FALSE(table.HasModel(2));
}

}  // namespace
