// Whole sections of the settings store: listing, counting, deleting, moving.
#include <gtest/gtest.h>

#include <string>

#include <crossinstancestore.h>
#include <nt/profile.h>

#include "test_files.h"

using cistest::Slurp;
using cistest::WinDir;

namespace {

std::u16string Key(int i) {
  std::u16string k = u"SomeLongishKeyName_";
  for (char c : std::to_string(i)) k += char16_t(c);
  return k;
}

// Writes the section's keys Key(0)..Key(n-1), each with its name as value, in one call.
void FillSection(const char16_t* section, int n) {
  std::u16string entries;
  for (int i = 0; i < n; ++i) entries += Key(i) + u"=" + Key(i) + std::u16string(1, u'\0');
  entries += u'\0';
  ASSERT_TRUE(WritePrivateProfileSectionW(section, entries.c_str(), u"statmon.INI"));
}

TEST(StoreSections, ListingAndCounting) {
  CISErr e;
  CrossInstanceStore s(&e, u"P", 0, CISTypeStatmon, u"");
  WCHAR names[64];
  EXPECT_EQ(s.RetrieveSection(names, 64), CISErrNotFound);
  EXPECT_EQ(names[0], 0);
  EXPECT_EQ(s.QuerySection(), 0);
  ASSERT_EQ(s.StoreStr(u"a", u"1"), CISErrOK);
  ASSERT_EQ(s.StoreStr(u"bb", u"2"), CISErrOK);
  ASSERT_EQ(s.RetrieveSection(names, 64), CISErrOK);
  EXPECT_EQ(std::u16string(names, 8), std::u16string(u"0a\0" u"0bb\0\0", 8));
  EXPECT_EQ(s.QuerySection(), 2);
  unsigned short count = 0;
  EXPECT_EQ(s.NumSectionEntries(names, 64, &count), CISErrOK);
  EXPECT_EQ(count, 2);
  // A list that runs past its stated size.
  EXPECT_EQ(s.NumSectionEntries(names, 5, &count), CISErrCut);
  EXPECT_EQ(count, 1);

  // More names than the 4096-character listing holds: the ones that fit count.
  CrossInstanceStore big(&e, u"Big", CISTypeStatmon, u"");
  FillSection(u"Big", 300);
  unsigned short listed = big.QuerySection();
  EXPECT_GT(listed, 150);
  EXPECT_LT(listed, 300);
}

TEST(StoreSections, DeleteSection) {
  CISErr e;
  CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u"");
  ASSERT_EQ(s.StoreStr(u"keep", u"1"), CISErrOK);
  ASSERT_TRUE(s.SelectSection(u"LPT1,Office"));
  ASSERT_EQ(s.StoreStr(u"gone", u"1"), CISErrOK);
  EXPECT_EQ(s.DeleteSection(u"LPT1:", u"Office"), CISErrOK);
  EXPECT_EQ(Slurp(WinDir() + "/statmon.INI"), "[Common]\n0keep=1\n\n");
  EXPECT_EQ(s.DeleteSection(u"Absent"), CISErrOK);
  std::u16string tooLong(257, u's');
  EXPECT_EQ(s.DeleteSection(tooLong.c_str()), CISErrDeleteSection);
  EXPECT_EQ(s.DeleteSection(nullptr), CISErrBadPointer);
}

TEST(StoreSections, MoveSectionCopiesRawEntriesAndDropsTheSource) {
  CISErr e;
  CrossInstanceStore s(&e, u"LPT1:", u"Old Name", 0, CISTypeStatmon, u"");
  unsigned short w = 0x0102;
  ASSERT_EQ(s.StoreWord(u"DSMEnable", w), CISErrOK);
  ASSERT_TRUE(WritePrivateProfileStringW(u"LPT1,Old Name", u"2Bare", u"two", u"statmon.INI"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"LPT1,Old Name", u"Empty", u"", u"statmon.INI"));
  EXPECT_EQ(s.MoveSection(u"LPT1:", u"LPT2:", u"Old Name"), CISErrOK);
  EXPECT_EQ(Slurp(WinDir() + "/statmon.INI"), "[LPT2,Old Name]\n0DSMEnable=0201\n2Bare=two\n");

  // Onto itself in other letter case: nothing changes.
  EXPECT_EQ(s.MoveSection(u"lpt2", u"LPT2:", u"OLD NAME"), CISErrOK);
  EXPECT_EQ(Slurp(WinDir() + "/statmon.INI"), "[LPT2,Old Name]\n0DSMEnable=0201\n2Bare=two\n");
  // An empty or missing source moves nothing and deletes nothing.
  EXPECT_EQ(s.MoveSection(u"LPT9:", u"LPT2:", u"Old Name"), CISErrBadArgument);
  EXPECT_EQ(Slurp(WinDir() + "/statmon.INI"), "[LPT2,Old Name]\n0DSMEnable=0201\n2Bare=two\n");
  EXPECT_EQ(s.MoveSection(nullptr, u"x", u""), CISErrBadPointer);
}

// More keys than the 4096-character listing holds: every one arrives.
TEST(StoreSections, MoveSectionLosesNoEntryOfALargeSection) {
  CISErr e;
  CrossInstanceStore s(&e, u"From", CISTypeStatmon, u"");
  const int kKeys = 400;  // about 9000 characters of names
  FillSection(u"From", kKeys);
  ASSERT_EQ(s.MoveSection(u"From", u"To", u""), CISErrOK);
  CrossInstanceStore from(&e, u"From", CISTypeStatmon, u"");
  EXPECT_EQ(from.QuerySection(), 0);
  std::u16string want, got(32768, u'\0');
  for (int i = 0; i < kKeys; ++i) want += Key(i) + u"=" + Key(i) + std::u16string(1, u'\0');
  DWORD n = GetPrivateProfileSectionW(u"To", got.data(), DWORD(got.size()), u"statmon.INI");
  EXPECT_EQ(got.substr(0, n), want);
}

}  // namespace
