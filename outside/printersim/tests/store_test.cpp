#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <printersim/store.h>

namespace {

using printersim::Store;

std::string Load(const Store& s, const char* name) {
  Store::Lock lock(s);
  std::string text;
  return s.LoadState(name, &text) ? text : "<none>";
}

bool Save(const Store& s, const char* name, const std::string& text) {
  Store::Lock lock(s);
  return s.SaveState(name, text);
}

std::string FileBytes(const Store& s, const char* name) {
  std::ifstream in(s.folder() + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two Stores stand for two processes driving one printer: each must see
// what the other saved, whatever it holds from before.
TEST(StateFile, EveryStoreSeesTheLastSave) {
  const Store a("LPT1"), b("LPT1");
  EXPECT_EQ(Load(a, "pml.state"), "<none>");
  const struct {
    const Store& writer;
    std::string text;
  } saves[] = {
      {a, "a long first state"},
      {b, "short"},                       // shorter than before: no tail of the old text
      {b, "same"},                        // a's cached copy is as long but older
      {a, std::string("\0\x01\xFF", 3)},  // bytes, not only text
      {b, ""},
  };
  for (const auto& s : saves) {
    ASSERT_TRUE(Save(s.writer, "pml.state", s.text));
    EXPECT_EQ(Load(a, "pml.state"), s.text);
    EXPECT_EQ(Load(b, "pml.state"), s.text);
  }
}

TEST(StateFile, AStateMadeAnewAfterAResetIsNotTakenForTheOld) {
  const Store a("LPT1"), b("LPT1");
  ASSERT_TRUE(Save(a, "mlc.state", "before"));
  EXPECT_EQ(Load(b, "mlc.state"), "before");
  {
    Store::Lock lock(a);
    ASSERT_TRUE(a.Reset());
  }
  EXPECT_EQ(Load(b, "mlc.state"), "<none>");
  ASSERT_TRUE(Save(a, "mlc.state", "after!"));  // as long as the text b read before
  EXPECT_EQ(Load(b, "mlc.state"), "after!");
}

TEST(StateFile, LayoutIsAHeaderAndTheText) {
  const Store a("LPT1");
  ASSERT_TRUE(Save(a, "mlc.state", "abc"));
  const std::string first = FileBytes(a, "mlc.state");
  ASSERT_EQ(first.size(), 19u);
  EXPECT_EQ(first.substr(8), std::string("\x03\0\0\0\0\0\0\0abc", 11));
  ASSERT_TRUE(Save(a, "mlc.state", "d"));
  const std::string second = FileBytes(a, "mlc.state");
  // Written in place: the old text's tail stays behind the length.
  EXPECT_EQ(second.substr(8), std::string("\x01\0\0\0\0\0\0\0dbc", 11));
  EXPECT_NE(second.substr(0, 8), first.substr(0, 8));
}

TEST(StateFile, AFileCutInsideItsHeaderHoldsNoState) {
  const Store a("LPT1");
  std::ofstream(a.folder() + "/pml.state", std::ios::binary) << std::string(7, '\0');
  EXPECT_EQ(Load(a, "pml.state"), "<none>");
  ASSERT_TRUE(Save(a, "pml.state", "x"));
  EXPECT_EQ(Load(a, "pml.state"), "x");
}

// A Store keeps its files open between calls: what another Store (another
// process) replaced or removed by name must still be seen.
TEST(StoreFiles, AStoreSeesWhatAnotherDidToItsFiles) {
  const Store a("LPT1"), b("LPT1");
  Store::Lock la(a);
  EXPECT_TRUE(a.LoadSettings().plugged);
  printersim::Settings unplugged;
  unplugged.plugged = false;
  ASSERT_TRUE(b.SaveSettings(unplugged));
  EXPECT_FALSE(a.LoadSettings().plugged);

  ASSERT_TRUE(a.AppendEvent("before"));
  const uint8_t bytes[] = {1, 2, 3};
  ASSERT_TRUE(a.AppendReceived(bytes, sizeof bytes));
  EXPECT_EQ(a.ReceivedSize(), 3u);
  ASSERT_TRUE(b.Reset());
  EXPECT_TRUE(a.LoadSettings().plugged);
  EXPECT_EQ(a.ReceivedSize(), 0u);
  ASSERT_TRUE(a.AppendEvent("after"));
  ASSERT_TRUE(a.AppendReceived(bytes, 2));
  EXPECT_EQ(b.Events(), std::vector<std::string>{"after"});
  EXPECT_EQ(b.Received(), std::string("\x01\x02"));
}

}  // namespace
