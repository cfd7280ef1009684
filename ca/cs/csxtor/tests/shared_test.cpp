// Stores used by several processes at once, and the per-user registry home
// of PRNSHARE.INI as other processes see it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <crossinstancestore.h>
#include <plat/root.h>
#include <plat/testing.h>

#include "test_files.h"

using plat::testing::Child;

namespace {

// Runs stores in this process and in cis_child processes against one temporary root to show what
// they share. One test has three writers add 30 keys each to a section and counts the result. The
// other writes through a shared-type store as one user, then reads as that user and as another.
// Children report by exit code and, for reads, through text files.
std::string RootFile(const std::string& name) { return plat::root::Path() + "/" + name; }

std::unique_ptr<Child> StartAs(const char* user, const std::vector<std::string>& args) {
  // A child takes its user from the environment it starts with, so the variable is set just around
  // the start and does not affect this process afterwards.
  if (user) ::setenv("BREVANT_USER", user, 1);
  auto c = std::make_unique<Child>("cis_child", args);
  ::unsetenv("BREVANT_USER");
  return c;
}

TEST(StoreShared, ProcessesWritingOneFileLoseNoUpdate) {
  const int kKeys = 30;
  std::string go = RootFile("go");
  std::vector<std::unique_ptr<Child>> children;
  for (const char* prefix : {"a", "b"})
    children.push_back(StartAs(nullptr, {"store-words", "0", "LPT1,Shared", prefix, std::to_string(kKeys), go}));
  // Created after both children have been started, so that their writes can overlap with the loop
  // below.
  cistest::Spit(go, "");
  for (int i = 0; i < kKeys; ++i) {
    CISErr e;
    CrossInstanceStore s(&e, u"LPT1,Shared", 0, CISTypeStatmon, u"");
    unsigned short value = static_cast<unsigned short>(i);
    // Always two digits: i = 7 gives p07, i = 17 gives p17.
    std::u16string key = u"p" + std::u16string(1, char16_t(u'0' + i / 10)) + char16_t(u'0' + i % 10);
    ASSERT_EQ(s.StoreWord(key.c_str(), value), CISErrOK);
  }
  for (auto& c : children) EXPECT_EQ(c->Wait(), 0);

  CISErr e;
  CrossInstanceStore s(&e, u"LPT1,Shared", 0, CISTypeStatmon, u"");
  // Three writers with 30 keys each make 90; a lost update would leave fewer.
  EXPECT_EQ(s.QuerySection(), 3 * kKeys);
  for (const char16_t* prefix : {u"a", u"b"})
    for (int i = 0; i < kKeys; ++i) {
      std::u16string key = prefix;
      for (char c : std::to_string(i)) key += char16_t(c);
      EXPECT_EQ(s.RetrieveWord(key.c_str()), i);
    }
}

// The machine's user (machine.ini) writes through a type-1 store; a second
// process of that user reads it, a process of another user does not.
TEST(StoreShared, TheSharedFileIsPerUserRegistryData) {
  ASSERT_TRUE(plat::machine::Set("User", "alice"));
  {
    CISErr e;
    CrossInstanceStore s(&e, u"LPT1:", u"\\\\HOST\\Office_Printer", 0, CISTypeShared, u"");
    ASSERT_EQ(e, CISErrOK);
    ASSERT_EQ(s.StoreStr(u"FriendlyName", u"Office"), CISErrOK);
  }
  // The entry belongs in the user's registry data, so no file may appear, here or after the reads.
  EXPECT_FALSE(cistest::Exists(cistest::WinDir() + "/PRNSHARE.INI"));

  auto same = StartAs(nullptr, {"get", "1", "LPT1,,,HOST,Office_Printer", "FriendlyName", RootFile("same.txt")});
  auto other = StartAs("bob", {"get", "1", "LPT1,,,HOST,Office_Printer", "FriendlyName", RootFile("other.txt")});
  EXPECT_EQ(same->Wait(), 0);
  EXPECT_EQ(other->Wait(), 0);
  EXPECT_EQ(plat::testing::WaitForFileLine(RootFile("same.txt")), "Office");
  EXPECT_EQ(plat::testing::WaitForFileLine(RootFile("other.txt")), "<missing>");
  EXPECT_FALSE(cistest::Exists(cistest::WinDir() + "/PRNSHARE.INI"));
}

}  // namespace
