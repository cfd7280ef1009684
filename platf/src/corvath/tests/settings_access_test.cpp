/*
 * Exercises the functions that keep printer settings in a shared CrossInstanceStore, and the
 * queries that read ports, pens and the system environment. The settings tests get the store from
 * CISGetPtr, pass it to calls that build a section from port and printer and a key from prefix and
 * name, then release it with CISFreePtr. To see where a value landed, they read it again through a
 * separate store opened on the expected section. Gets and frees have to balance, because the
 * callers share one counted object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <nt/profile.h>
#include <plat/root.h>

#include <crossinstancestore.h>

#include "core_caps.h"
#include "settings_access.h"

namespace {

// The functions under test take non-const strings, so the const of a literal is cast away; this
// holds only while the callee does not write to its inputs.
WCHAR* W(const char16_t* s) { return const_cast<WCHAR*>(s); }

// Reads a key of a section of statmon.INI with a store of its own.
std::u16string Raw(const char16_t* section, const char16_t* key) {
  CISErr e = CISErrOK;
  CrossInstanceStore s(&e, section, CISTypeStatmon, u"");
  WCHAR buffer[64] = {};
  // Any error gives this text, not just an absent key, so a value that fails to fit the 64
  // characters would look missing too.
  if (s.RetrieveStr(key, buffer, 64) != CISErrOK) return u"<missing>";
  return buffer;
}

// Every test holds one reference to the store for its whole run; TearDown expects to release it,
// so a test body must not free it.
struct SettingsTest : ::testing::Test {
  void SetUp() override { ASSERT_EQ(CISGetPtr(&store), 0); }
  void TearDown() override { EXPECT_EQ(CISFreePtr(store), 0); }
  CrossInstanceStore* store = nullptr;
};

// The first three fields are the arguments; the last two are the section and key where the value
// is expected.
struct SectionCase {
  const char16_t* port;
  const char16_t* printer;
  const char16_t* prefix;
  const char16_t* section;
  const char16_t* key;
};

// The port loses its colon and the printer follows after a comma, unless it is null, empty or
// blank. Backslashes become commas, so \\srv\Shared on LPT1: gives LPT1,,,srv,Shared. The prefix
// is reduced to its number: 02 becomes 2 and 000 becomes 0.
TEST_F(SettingsTest, SectionAndKeyRules) {
  const SectionCase cases[] = {
      {u"LPT1:", u" ", u"2", u"LPT1", u"2Name"},
      {u"LPT1:", nullptr, u"02", u"LPT1", u"2Name"},
      {u"LPT1:", u"", u"000", u"LPT1", u"0Name"},
      {u"LPT2:", u"Brevant 1400C", u"0", u"LPT2,Brevant 1400C", u"0Name"},
      {u"LPT1:", u"\\\\srv\\Shared", u"12", u"LPT1,,,srv,Shared", u"12Name"},
  };
  for (const SectionCase& c : cases) {
    ASSERT_EQ(CISStoreString(store, W(c.port), W(c.printer), W(c.prefix), W(u"Name"), W(u"v")), 0);
    EXPECT_EQ(Raw(c.section, c.key), u"v") << std::u16string(c.section).size();
    WCHAR back[8] = {};
    EXPECT_EQ(CISRetrieveString(store, W(c.port), W(c.printer), W(c.prefix), W(u"Name"), back, 8), 0);
    EXPECT_EQ(std::u16string(back), u"v");
    // The first two cases share one section and key, so without this delete the second could pass
    // on the first one's value.
    EXPECT_EQ(CISDeleteString(store, W(c.port), W(c.printer), W(c.prefix), W(u"Name")), 0);
    EXPECT_EQ(Raw(c.section, c.key), u"<missing>");
  }
}

// Three failures are told apart: -700 for an absent key, -701 for a buffer that is too small and
// -4 for a null argument.
TEST_F(SettingsTest, StoreResultsAreMapped) {
  WCHAR buffer[4] = {};
  EXPECT_EQ(CISRetrieveString(store, W(u"LPT1:"), nullptr, W(u"0"), W(u"Gone"), buffer, 4), -700);
  CISStoreString(store, W(u"LPT1:"), nullptr, W(u"0"), W(u"Long"), W(u"abcdefgh"));
  const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CISStoreBytes(store, W(u"LPT1:"), nullptr, W(u"0"), W(u"Bytes"), eight, 8);
  uint8_t four[4] = {};
  // On entry the length is the buffer's capacity; eight stored bytes do not fit into four.
  USHORT length = 4;
  EXPECT_EQ(CISRetrieveBytes(store, W(u"LPT1:"), nullptr, W(u"0"), W(u"Bytes"), four, &length), -701);
  // Store, port and prefix are required, while the null printer is accepted throughout this test.
  EXPECT_EQ(CISRetrieveString(nullptr, W(u"LPT1:"), nullptr, W(u"0"), W(u"Long"), buffer, 4), -4);
  EXPECT_EQ(CISRetrieveString(store, nullptr, nullptr, W(u"0"), W(u"Long"), buffer, 4), -4);
  EXPECT_EQ(CISRetrieveString(store, W(u"LPT1:"), nullptr, nullptr, W(u"Long"), buffer, 4), -4);
  USHORT size = 0;
  EXPECT_EQ(CISRetrieveSizeString(store, W(u"LPT1:"), nullptr, W(u"0"), W(u"Long"), &size), 0);
  // The size counts characters, without the terminator.
  EXPECT_EQ(size, 8);
}

TEST_F(SettingsTest, StringsWithDefaultsAndNumberedKeys) {
  WCHAR buffer[16] = {};
  // The key is absent, so the default is both returned and written, as the raw read below
  // confirms.
  EXPECT_EQ(CISRetrieveOrStoreString(store, W(u"LPT1:"), W(u"P"), W(u"4"), W(u"Mode"), W(u"fast"), buffer, 16), 0);
  EXPECT_EQ(std::u16string(buffer), u"fast");
  EXPECT_EQ(Raw(u"LPT1,P", u"4Mode"), u"fast");
  CISStoreString(store, W(u"LPT1:"), W(u"P"), W(u"4"), W(u"Port3"), W(u"third"));
  // The number is appended to the name: prefix 4, Port and 3 lead to the key 4Port3 stored above.
  EXPECT_EQ(CISFindStringEnum(store, W(u"LPT1:"), W(u"P"), W(u"4"), W(u"Port"), 3, buffer, 16), 0);
  EXPECT_EQ(std::u16string(buffer), u"third");
}

TEST_F(SettingsTest, BytesWithDefaults) {
  const uint8_t fallback[3] = {1, 2, 3};
  uint8_t buffer[8] = {};
  // The length goes in as capacity 8 and comes back as the 3 bytes delivered.
  USHORT length = sizeof buffer;
  EXPECT_EQ(CISRetrieveOrStoreBytes(store, W(u"LPT1:"), W(u"P"), W(u"3"), W(u"Blob"), fallback, 3, buffer, &length),
            0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 3), std::vector<uint8_t>(fallback, fallback + 3));
  uint8_t again[8] = {};
  // The call before left 3 here, so the capacity is set again before the next read.
  length = sizeof again;
  EXPECT_EQ(CISRetrieveBytes(store, W(u"LPT1:"), W(u"P"), W(u"3"), W(u"Blob"), again, &length), 0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(again[2], 3);
  USHORT size = 0;
  EXPECT_EQ(CISRetrieveSizeBytes(store, W(u"LPT1:"), W(u"P"), W(u"3"), W(u"Blob"), &size), 0);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(CISDeleteBytes(store, W(u"LPT1:"), W(u"P"), W(u"3"), W(u"Blob")), 0);
  length = sizeof again;
  EXPECT_EQ(CISRetrieveBytes(store, W(u"LPT1:"), W(u"P"), W(u"3"), W(u"Blob"), again, &length), -700);
}

TEST_F(SettingsTest, PortsMoveAndGo) {
  CISStoreString(store, W(u"LPT1:"), W(u"P"), W(u"1"), W(u"K"), W(u"x"));
  // A null target is refused and must leave the section alone, since the next call still has to
  // find the value to move.
  EXPECT_EQ(CISSwitchPorts(store, W(u"LPT1:"), nullptr, W(u"P")), -4);
  EXPECT_EQ(CISSwitchPorts(store, W(u"LPT1:"), W(u"LPT2:"), W(u"P")), 0);
  EXPECT_EQ(Raw(u"LPT2,P", u"1K"), u"x");
  EXPECT_EQ(Raw(u"LPT1,P", u"1K"), u"<missing>");
  EXPECT_EQ(CISDeletePort(store, W(u"LPT2:"), W(u"P")), 0);
  EXPECT_EQ(Raw(u"LPT2,P", u"1K"), u"<missing>");
}

// Two gets yield the same pointer and need two frees. The get after the last free shows that the
// store can be set up again once its count has dropped to zero.
TEST(SettingsStore, CountedAcrossGets) {
  CrossInstanceStore* first = nullptr;
  CrossInstanceStore* second = nullptr;
  EXPECT_EQ(CISGetPtr(nullptr), -4);
  ASSERT_EQ(CISGetPtr(&first), 0);
  ASSERT_EQ(CISGetPtr(&second), 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(CISFreePtr(first), 0);
  EXPECT_EQ(CISFreePtr(second), 0);
  EXPECT_EQ(CISFreePtr(nullptr), -4);
  ASSERT_EQ(CISGetPtr(&first), 0);
  EXPECT_EQ(CISFreePtr(first), 0);
}

// Two spooler threads share the store; each must always act on its own
// printer's section.
TEST(SettingsStore, TwoThreadsKeepTheirSections) {
  std::atomic<int> wrong{0};
  // Both workers use the same port, prefix and name, and only the printer differs, giving sections
  // LPT1,A and LPT1,B. If one thread's section leaked into the other's call, a read would return
  // the wrong letter or fail, and the count would rise.
  auto worker = [&](const char16_t* printer, const char16_t* value) {
    CrossInstanceStore* store = nullptr;
    if (CISGetPtr(&store) != 0) {
      ++wrong;
      return;
    }
    for (int i = 0; i < 150; ++i) {
      CISStoreString(store, W(u"LPT1:"), W(printer), W(u"0"), W(u"Who"), W(value));
      WCHAR back[8] = {};
      if (CISRetrieveString(store, W(u"LPT1:"), W(printer), W(u"0"), W(u"Who"), back, 8) != 0 ||
          std::u16string(back) != value)
        ++wrong;
    }
    CISFreePtr(store);
  };
  std::thread a(worker, u"A", u"a");
  std::thread b(worker, u"B", u"b");
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The digit 1 to 9 maps to 0 to 8, whatever the letter case, with an optional colon or .DOS after
// it. Digit 0, a second digit, a missing digit or another device name gives -1101.
TEST(EnvironmentQueries, LptIndex) {
  const std::pair<const char16_t*, LONG> cases[] = {
      {u"lpt2", 1},  {u"LPT1:", 0},   {u"LPT1.DOS", 0}, {u"Lpt9:", 8},     {u"COM1", -1101}, {u"LPT0:", -1101},
      {u"LPTA", -1101}, {u"LPT", -1101}, {u"LPT12", -1101}, {u"COM1.DOS", -1101}, {u"", -1101},
  };
  for (auto& [name, expected] : cases) {
    // The start value 'x' is 120, so a success that left the index unwritten would fail the
    // comparison.
    char index = 'x';
    LONG r = GetLptIndex(W(name), &index);
    EXPECT_EQ(r < 0 ? r : index, expected) << std::u16string(name).size();
  }
}

TEST(EnvironmentQueries, PenQueriesFollowTheStoredWord) {
  int enabled = 7;
  EXPECT_EQ(PenQueriesEnabled(&enabled), 0);
  EXPECT_EQ(enabled, 1);
  CISErr e = CISErrOK;
  CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u"");
  EXPECT_EQ(s.RetrieveWord(u"PenQuery"), 1);  // the default was stored
  // Only the switch from 1 to 2 is tested: the stored 2 must turn the answer to 0.
  unsigned short two = 2;
  s.StoreWord(u"PenQuery", two);
  EXPECT_EQ(PenQueriesEnabled(&enabled), 0);
  EXPECT_EQ(enabled, 0);
}

TEST(EnvironmentQueries, PathAttributes) {
  const std::tuple<const char16_t*, int, int> cases[] = {
      {u"LPT1:", 0, 0}, {u"FILE:", 0, 1}, {u"C:\\x.prn", 0, 1}, {u"\\\\s\\p", 1, 0}, {u"COM1:", 0, 0}};
  for (auto& [port, network, file] : cases) {
    // The 9s show that the call writes all three results, including the zeros.
    int o = 9, n = 9, f = 9;
    EXPECT_EQ(GetPathAttributes(W(port), &o, &n, &f), 0);
    EXPECT_EQ(std::make_pair(n, f), std::make_pair(network, file));
    EXPECT_EQ(o, 0);
  }
  EXPECT_EQ(BidiEnabled(W(u"LPT1:"), W(u"P")), 0);
}

// Version parts are strings as the machine settings take them; a null value stands for no spooler
// entry at all.
struct SpoolerSwitch {
  const char16_t* value;
  const char* major;
  const char* minor;
  int oldSpooler;
};

// The WIN.INI spooler switch counts only outside NT 4 and 3.95 onwards.
TEST(EnvironmentQueries, OldSpoolerFlag) {
  // The word is matched whole and without regard to case: YES counts, yess does not. Version 3.10
  // lies below 3.95 and gives 1.
  const SpoolerSwitch cases[] = {
      {u"yes", "4", "0", 0}, {u"YES", "3", "10", 1}, {u"Yes", "3", "95", 0}, {u"yes", "5", "0", 1},
      {u"no", "5", "0", 0},  {nullptr, "5", "0", 0}, {u"yess", "5", "0", 0},
  };
  for (const SpoolerSwitch& c : cases) {
    ASSERT_TRUE(plat::machine::Set("OSMajor", c.major));
    ASSERT_TRUE(plat::machine::Set("OSMinor", c.minor));
    // A null value deletes the entry, so the yes or no of an earlier case cannot linger.
    WriteProfileStringW(u"windows", u"spooler", c.value);
    int o = 9;
    // The network and file results may be null when the caller wants only the spooler flag.
    EXPECT_EQ(GetPathAttributes(W(u"LPT1:"), &o, nullptr, nullptr), 0);
    EXPECT_EQ(o, c.oldSpooler) << c.major << "." << c.minor;
  }
}

TEST(EnvironmentQueries, PenCodeWhenBothPensAreKnown) {
  coretest::CapsChanges changes;
  changes.pens1 = "AB";
  changes.pens2 = "C";
  long err = 0;
  auto caps = coretest::OpenCaps(changes, &err);
  ASSERT_EQ(err, 0);
  // Code 20 needs both ids to be known. The pair B and A passes although A is in the first list,
  // so the second id is not tied to the second list; an unknown Z or a zero id gives 23.
  const std::tuple<char, char, USHORT> cases[] = {{'A', 'C', 20}, {'B', 'A', 20}, {'A', 'Z', 23}, {0, 'A', 23}};
  for (auto& [id1, id2, code] : cases) {
    USHORT penCode = 0;
    EXPECT_EQ(GetCCMPenCode(id1, id2, caps.get(), &penCode), 0);
    EXPECT_EQ(penCode, code) << id1 << id2;
  }
}

}  // namespace
