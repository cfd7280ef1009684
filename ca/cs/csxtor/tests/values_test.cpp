// Entries of the settings store as they lie in the files: key prefixes, the
// hexadecimal value form, lenient decoding, defaults and limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <crossinstancestore.h>
#include <nt/profile.h>

#include "test_files.h"

using cistest::Slurp;
using cistest::WinDir;

namespace {

std::string Statmon() { return Slurp(WinDir() + "/statmon.INI"); }

TEST(StoreValues, NumbersAndBytesAreHexDigitPairsInMemoryOrderUnderPrefixedKeys) {
  CISErr e;
  CrossInstanceStore s0(&e, u"Common", 0, CISTypeStatmon, u"");
  ASSERT_EQ(e, CISErrOK);
  unsigned short word = 0x1234;
  ULONG one = 1;
  unsigned char byte = 0xFE;
  const uint8_t bytes[] = {0xAB, 0x01};
  EXPECT_EQ(s0.StoreWord(u"Bidi", word), CISErrOK);
  EXPECT_EQ(s0.StoreDWord(u"Count", one), CISErrOK);
  EXPECT_EQ(s0.StoreOneByte(u"B", byte), CISErrOK);
  EXPECT_EQ(s0.StoreGenericBytes(u"Raw", bytes, 2), CISErrOK);
  CrossInstanceStore s2(&e, u"Common", 2, CISTypeStatmon, u"");
  EXPECT_EQ(s2.StoreStr(u"CableTest", u"text as is"), CISErrOK);
  CrossInstanceStore s10(&e, u"Common", 10, CISTypeStatmon, u"");
  unsigned short on = 1;
  EXPECT_EQ(s10.StoreWord(u"CSQZATest", on), CISErrOK);
  CrossInstanceStore s31(&e, u"Common", 31, CISTypeStatmon, u"");
  EXPECT_EQ(s31.StoreStr(u"K", u"v"), CISErrOK);
  CrossInstanceStore bare(&e, u"Common", CISTypeStatmon, u"");
  EXPECT_EQ(bare.StoreStr(u"Plain", u"p"), CISErrOK);

  EXPECT_EQ(Statmon(),
            "[Common]\n0Bidi=3412\n0Count=01000000\n0B=fe\n0Raw=ab01\n2CableTest=text as is\naCSQZATest=0100\n"
            "1fK=v\nPlain=p\n");
  EXPECT_EQ(s0.RetrieveWord(u"Bidi"), 0x1234);
  EXPECT_EQ(s0.RetrieveDWord(u"Count"), 1u);
  EXPECT_EQ(s0.RetrieveOneByte(u"B"), 0xFE);
  EXPECT_EQ(s0.RetrieveSizeBytes(u"Raw"), 2);
}

// What the lenient decoder makes of hand-written text, read into 4 bytes.
TEST(StoreValues, StoredTextDecodesLeniently) {
  struct Case {
    const char16_t* text;
    std::vector<uint8_t> bytes;  // the first `length` bytes, then what the buffer holds after them
    unsigned short length;
    CISErr result;
  };
  const Case cases[] = {
      {u"3412", {0x34, 0x12, 0, 0}, 2, CISErrOK},
      {u"3412;comment", {0x34, 0x12, 0, 0}, 2, CISErrCut},  // the whole text counts for the length check
      {u"34 12", {0x34, 0x12, 0, 0}, 2, CISErrOK},
      {u"3", {0x30, 0, 0, 0}, 0, CISErrOK},  // an odd digit is a high half, not counted
      {u"AbCd", {0xAB, 0xCD, 0, 0}, 2, CISErrOK},
      {u"x1-2:3g4", {0x12, 0x34, 0, 0}, 2, CISErrOK},
      {u";12", {0, 0, 0, 0}, 0, CISErrOK},
      {u"\u00e11", {0xA1, 0, 0, 0}, 1, CISErrOK},  // only the low seven bits count
      {u"0a0b0c0d0e", {0x0A, 0x0B, 0x0C, 0x0D}, 4, CISErrCut},
      {u"1 2 3 4 5 6 7 8", {0x12, 0x34, 0x56, 0x78}, 4, CISErrCut},  // longer than 8 characters
  };
  CISErr e;
  CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u"");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).c_str());
    ASSERT_TRUE(WritePrivateProfileStringW(u"Common", u"0v", c.text, u"statmon.INI"));
    uint8_t buffer[5] = {0, 0, 0, 0, 0xEE};
    unsigned short length = 99;
    EXPECT_EQ(s.RetrieveGenericBytes(u"v", buffer, 4, &length, nullptr), c.result);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), c.bytes);
    EXPECT_EQ(buffer[4], 0xEE);
  }
  ASSERT_TRUE(WritePrivateProfileStringW(u"Common", u"0w", u"3412;x", u"statmon.INI"));
  EXPECT_EQ(s.RetrieveWord(u"w"), 0x1234);
  ASSERT_TRUE(WritePrivateProfileStringW(u"Common", u"0w", u"3", u"statmon.INI"));
  EXPECT_EQ(s.RetrieveWord(u"w"), 0x0030);
}

TEST(StoreValues, AReadWithDefaultStoresTheDefault) {
  CISErr e;
  CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u"");
  unsigned short two = 2;
  EXPECT_EQ(s.RetrieveOrStoreWord(u"PenQuery", two), 2);
  EXPECT_EQ(Statmon(), "[Common]\n0PenQuery=0200\n");
  unsigned short other = 7;
  EXPECT_EQ(s.RetrieveOrStoreWord(u"PenQuery", other), 2);
  ULONG d = 0x01020304;
  EXPECT_EQ(s.RetrieveOrStoreDWord(u"D", d), 0x01020304u);
  unsigned char b = 9;
  EXPECT_EQ(s.RetrieveOrStoreOneByte(u"O", b), 9);
  EXPECT_EQ(Statmon(), "[Common]\n0PenQuery=0200\n0D=04030201\n0O=09\n");

  // A missing byte string without default leaves the buffer alone.
  uint8_t buffer[3] = {1, 2, 3};
  unsigned short length = 5;
  EXPECT_EQ(s.RetrieveGenericBytes(u"None", buffer, 3, &length, nullptr), CISErrNotFound);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(buffer[0] + buffer[1] + buffer[2], 6);
  EXPECT_EQ(s.RetrieveWord(u"None"), 0);
  const uint8_t def[3] = {7, 8, 9};
  EXPECT_EQ(s.RetrieveGenericBytes(u"Bytes", buffer, 3, &length, def), CISErrOK);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(buffer[2], 9);
  EXPECT_EQ(s.StoreGenericBytes(u"Empty", def, 0), CISErrBadArgument);

  // The old form: a shorter default of a missing key fills the front of a
  // zeroed buffer.
  uint8_t wide[4] = {5, 5, 5, 5};
  EXPECT_EQ(s.RetrieveOrStoreBytesObsolete(u"Old", wide, 4, &length, def, 2), CISErrOK);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(std::vector<uint8_t>(wide, wide + 4), (std::vector<uint8_t>{7, 8, 0, 0}));
  EXPECT_NE(Statmon().find("0Old=0708\n"), std::string::npos);
}

TEST(StoreValues, StringsEmptyEntriesAndCutReads) {
  CISErr e;
  CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u"");
  WCHAR buf[101];
  // An empty stored string is a missing entry; a default is written over it.
  ASSERT_EQ(s.StoreStr(u"Name", u""), CISErrOK);
  EXPECT_EQ(s.RetrieveStr(u"Name", buf, 101), CISErrNotFound);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(s.RetrieveOrStoreStr(u"Name", buf, 101, u"Office"), CISErrOK);
  EXPECT_EQ(std::u16string(buf), u"Office");
  EXPECT_EQ(s.RetrieveSizeStr(u"Name"), 6);

  // A default that does not fit is stored whole and returned cut.
  WCHAR small[4];
  EXPECT_EQ(s.RetrieveOrStoreStr(u"Long", small, 4, u"abcdef"), CISErrCut);
  EXPECT_EQ(std::u16string(small), u"abc");
  EXPECT_EQ(s.RetrieveSizeStr(u"Long"), 6);

  // A stored string longer than the buffer is cut without complaint.
  std::u16string three(300, u'x');
  ASSERT_EQ(s.StoreStr(u"Big", three.c_str()), CISErrOK);
  EXPECT_EQ(s.RetrieveStr(u"Big", buf, 100), CISErrOK);
  EXPECT_EQ(std::char_traits<char16_t>::length(buf), 99u);
  EXPECT_EQ(s.RetrieveSizeStr(u"Big"), 300);
  EXPECT_EQ(s.RetrieveSizeBytes(u"Big"), 150);
  EXPECT_EQ(s.RetrieveStr(u"Big", buf, 0), CISErrNotFound);

  // FindStringEnum reads base key and number.
  ASSERT_EQ(s.StoreStr(u"Port3", u"LPT3:"), CISErrOK);
  EXPECT_EQ(s.FindStringEnum(u"Port", 3, buf, 101), CISErrOK);
  EXPECT_EQ(std::u16string(buf), u"LPT3:");
  EXPECT_EQ(s.FindStringEnum(u"Port", 4, buf, 101), CISErrNotFound);
}

TEST(StoreValues, KeyLimitsAndTheEmptyKey) {
  CISErr e;
  CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u"");
  std::u16string k256(256, u'k'), k257(257, u'k');
  EXPECT_EQ(s.StoreStr(k256.c_str(), u"ok"), CISErrOK);
  EXPECT_EQ(s.StoreStr(k257.c_str(), u"no"), CISErrBadArgument);
  EXPECT_EQ(s.StoreStr(u"", u"no"), CISErrBadArgument);
  unsigned short w = 1;
  EXPECT_EQ(s.StoreWord(k257.c_str(), w), CISErrBadArgument);
  WCHAR buf[8];
  EXPECT_EQ(s.RetrieveStr(k257.c_str(), buf, 8), CISErrNotFound);
  EXPECT_EQ(s.Delete(k257.c_str()), CISErrBadArgument);
  EXPECT_EQ(s.StoreStr(nullptr, u"x"), CISErrBadPointer);
  EXPECT_EQ(s.StoreStr(u"k", nullptr), CISErrBadPointer);
  EXPECT_EQ(s.RetrieveStr(u"k", nullptr, 8), CISErrBadPointer);

  // Delete with an empty key removes the entry named by the prefix alone.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Common", u"0", u"prefix only", u"statmon.INI"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Common", u"0x", u"kept", u"statmon.INI"));
  EXPECT_EQ(s.Delete(u""), CISErrOK);
  WCHAR v[32];
  EXPECT_EQ(GetPrivateProfileStringW(u"Common", u"0", u"<gone>", v, 32, u"statmon.INI"), 6u);
  EXPECT_EQ(std::u16string(v), u"<gone>");
  EXPECT_EQ(s.RetrieveStr(u"x", v, 32), CISErrOK);
}

TEST(StoreValues, ADestroyedStoreRefusesEveryCall) {
  alignas(CrossInstanceStore) unsigned char room[sizeof(CrossInstanceStore)];
  CISErr e;
  auto* s = new (room) CrossInstanceStore(&e, u"Common", 0, CISTypeStatmon, u"");
  s->~CrossInstanceStore();
  WCHAR buf[8];
  EXPECT_EQ(s->StoreStr(u"k", u"v"), CISErrBadPointer);
  EXPECT_EQ(s->RetrieveStr(u"k", buf, 8), CISErrBadPointer);
  EXPECT_EQ(s->QuerySection(), 0);
  EXPECT_FALSE(s->SelectSection(u"Other"));
  EXPECT_EQ(s->RetrieveWord(u"k"), 0);
}

}  // namespace
