// Profile files shared by processes, and PRNSHARE.INI sent to the registry.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nt/profile.h>
#include <nt/registry.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>

using plat::testing::Child;

namespace {

// Joins texts (plain appends: the compiler misjudges chains of '+').
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (auto p : parts) s.append(p);
  return s;
}

// Signal and answer files lie beside drive_c, apart from the profile files under test.
std::string RootFile(const std::string& name) { return plat::root::Path() + "/" + name; }

// The file's existence is the signal; its content doesn't matter.
void Touch(const std::string& path) { std::ofstream(path) << ""; }

// Children started with BREVANT_USER set to `user`.
std::unique_ptr<Child> StartAs(const std::string& user, const std::vector<std::string>& args) {
  ::setenv("BREVANT_USER", user.c_str(), 1);
  // The child must be built while the variable is set, as that is how it learns its user.
  // Unsetting it afterwards puts this process's own later calls back to the default user.
  auto c = std::make_unique<Child>("profile_child", args);
  ::unsetenv("BREVANT_USER");
  return c;
}

// The fallback text marks an absent key, so an empty value isn't mistaken for one.
std::u16string Get(const char16_t* section, const char16_t* key, const char16_t* file) {
  WCHAR buf[256];
  GetPrivateProfileStringW(section, key, u"<missing>", buf, 256, file);
  return buf;
}

// Any file of the Windows directory named PRNSHARE.INI in any case.
bool PrnshareOnDisk() {
  // Reads the directory itself, since a lookup under one spelling could miss a file in another. A
  // directory that can't be opened counts as no file.
  bool found = false;
  if (DIR* d = ::opendir((plat::root::Path() + "/drive_c/WINNT").c_str())) {
    while (dirent* e = ::readdir(d)) found |= plat::EqualNoCaseUtf8(e->d_name, "PRNSHARE.INI");
    ::closedir(d);
  }
  return found;
}

// Sends PRNSHARE.INI to the registry. The mapping lies under the machine's key, so it holds for
// all users, while "USR:" puts the data under the key of the user who makes the call. It must be
// in place before the first write that is meant to land there.
void MapPrnshare() {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            u"SOFTWARE\\Windows NT\\CurrentVersion\\IniFileMapping\\PRNSHARE.INI", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const char16_t value[] = u"USR:Printers\\PRNSHARE.INI";
  // The null name sets the key's default value, which covers sections without an entry of their
  // own. The size is in bytes and includes the closing NUL, as REG_SZ data needs.
  ASSERT_EQ(RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value), ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST(ProfileShared, TwoProcessesWritingOneFileLoseNoUpdate) {
  // Four children and this process write 40 keys each, 200 in all, into one section.
  const int kChildren = 4, kKeys = 40;
  std::string go = RootFile("go");
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < kChildren; ++i)
    children.push_back(std::make_unique<Child>(
        "profile_child", std::vector<std::string>{"write-keys", "shared.ini", "S", Cat({"c", std::to_string(i), "k"}),
                                                  std::to_string(kKeys), go}));
  // The children poll for this file, so none writes before all have been created, and their writes
  // overlap with the loop below.
  Touch(go);
  // This process writes into the same section meanwhile.
  for (int j = 0; j < kKeys; ++j) {
    // The key is its own value, so a value that ended up under another key would show.
    std::u16string key = u"pk" + plat::ToUtf16(std::to_string(j));
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", key.c_str(), key.c_str(), u"shared.ini"));
  }
  // Waiting comes before the checks: until the children are done, a key not yet written would look
  // lost. Exit code 1 would mean a failed write.
  for (auto& c : children) EXPECT_EQ(c->Wait(), 0);
  std::vector<std::string> prefixes = {"pk"};
  for (int i = 0; i < kChildren; ++i) prefixes.push_back(Cat({"c", std::to_string(i), "k"}));
  for (auto& p : prefixes)
    for (int j = 0; j < kKeys; ++j) {
      std::u16string key = plat::ToUtf16(Cat({p, std::to_string(j)}));
      EXPECT_EQ(Get(u"S", key.c_str(), u"shared.ini"), key);
    }
  WCHAR buf[8192];
  DWORD n = GetPrivateProfileStringW(u"S", nullptr, nullptr, buf, 8192, u"shared.ini");
  size_t count = 0;
  // Each name in the list ends in one NUL, and n leaves out the NUL that closes the list, so
  // counting NULs counts names. This also finds keys nobody wrote, which the lookups above can't.
  for (DWORD i = 0; i < n; ++i) count += buf[i] == 0;
  EXPECT_EQ(count, size_t(kKeys * (kChildren + 1)));
}

TEST(ProfileShared, ReadersNeverSeeHalfAWrite) {
  // The watcher accepts a value of exactly 300 equal letters; a cut value, an empty one or a mix
  // of a and b makes it answer "bad:".
  std::u16string a(300, u'a'), b(300, u'b');
  // The padding makes the file over two thousand characters long, so each rewrite carries far more
  // than the watched value.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"pad", std::u16string(2000, u'p').c_str(), u"watched.ini"));
  // The key must exist before the watcher starts, or its first read would be empty and count as
  // bad.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", a.c_str(), u"watched.ini"));
  Child watcher("profile_child", {"watch", "watched.ini", "S", "k", "300", RootFile("watch.txt")});
  // Even rounds write b and odd ones a. As the file starts with a, each write changes the value.
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", (i % 2 ? a : b).c_str(), u"watched.ini"));
  EXPECT_EQ(watcher.Wait(), 0);
  // The exit code is 0 for a bad read too, so the answer file is what decides.
  EXPECT_EQ(plat::testing::WaitForFileLine(RootFile("watch.txt")), "ok");
}

// A process keeps the text it parsed of a file between calls; every change
// made since is seen by the next read or edit: another process's write, an
// edit in place that keeps the size (within the same tick of the file
// clock), and a new file put over the old one.
TEST(ProfileShared, ReadsSeeEveryChangeOfAnotherProcessOrOfTheFile) {
  // The same file as "seen.ini", by its host path, for changes made behind the profile calls.
  const std::string host = RootFile("drive_c/WINNT/seen.ini");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"0", u"seen.ini"));
  // This read leaves a parsed text in the process, which the changes below make stale.
  ASSERT_EQ(Get(u"S", u"k", u"seen.ini"), u"0");
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // One digit, so the file keeps its 8 bytes in each round and its size can't give a change
    // away.
    const std::string value = std::to_string(round % 10);
    Child writer("profile_child", {"put", "seen.ini", "S", "k", value});
    ASSERT_EQ(writer.Wait(), 0);
    EXPECT_EQ(Get(u"S", u"k", u"seen.ini"), plat::ToUtf16(value));
    // The stream is a temporary and closes at the end of the statement, so the bytes are written
    // before the read that follows.
    std::ofstream(host, std::ios::binary) << "[S]\nk=e\n";  // in place
    EXPECT_EQ(Get(u"S", u"k", u"seen.ini"), u"e");
    std::ofstream(host, std::ios::binary) << "[S]\nk=f\n";
    EXPECT_EQ(Get(u"S", u"k", u"seen.ini"), u"f");
    // Setting the value the process last read is still a change of the file.
    std::ofstream(host, std::ios::binary) << "[S]\nk=e\n";
    // This process last read "f", but the file now holds "e". Comparing with the remembered text
    // would skip the write and leave "e".
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"f", u"seen.ini"));
    EXPECT_EQ(Get(u"S", u"k", u"seen.ini"), u"f");
    const std::string beside = host + ".new";
    std::ofstream(beside, std::ios::binary) << "[S]\nk=g\n";
    // The rename puts another file under the old name, again of the same size; a check tied to the
    // old file itself would miss it.
    ASSERT_EQ(std::rename(beside.c_str(), host.c_str()), 0);
    EXPECT_EQ(Get(u"S", u"k", u"seen.ini"), u"g");
  }
}

TEST(ProfileShared, PrnshareLivesOnDiskUntilMapped) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"DebugMsg", u"p1284mlc", u"1", u"PRNSHARE.INI"));
  // Without a mapping the name has no special meaning, and the write makes an ordinary file.
  EXPECT_TRUE(PrnshareOnDisk());
}

TEST(ProfileShared, MappedPrnshareIsRegistryDataOfTheUser) {
  MapPrnshare();
  ASSERT_TRUE(WritePrivateProfileStringW(u"p1284mlc", u"MLC_PACKET_TIMEOUT_WHILE_BUSY", u"2500", u"PRNSHARE.INI"));
  // The full path into the Windows directory, in other letter case, is the same mapped file as the
  // bare name.
  ASSERT_TRUE(WritePrivateProfileStringW(u"DebugMsg", u"LogFile", u"C:\\TEMP\\mlc.log", u"c:\\winnt\\prnshare.ini"));
  // On disk this name would need escapes for '=' and the brackets; in the registry it is a key
  // name and stays as it is.
  const char16_t section[] = u"LPT1,,,HOST,Office=Printer [2]";
  ASSERT_TRUE(WritePrivateProfileStringW(section, u"FriendlyName", u"\\\\HOST\\Office=Printer [2]", u"PRNSHARE.INI"));
  EXPECT_FALSE(PrnshareOnDisk());

  EXPECT_EQ(GetPrivateProfileIntW(u"P1284MLC", u"mlc_packet_timeout_while_busy", 2000, u"PRNSHARE.INI"), 2500u);
  EXPECT_EQ(Get(u"DebugMsg", u"LogFile", u"PRNSHARE.INI"), u"C:\\TEMP\\mlc.log");

  // The data, byte for byte, under the user's key; the section's name exact.
  HKEY k;
  // Each section is a key below the mapped path, and each profile key a value in it.
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_CURRENT_USER, u"Printers\\PRNSHARE.INI\\LPT1,,,HOST,Office=Printer [2]", 0, KEY_READ, &k),
      ERROR_SUCCESS);
  BYTE data[128];
  // `size` goes in as the room in bytes and comes back as the bytes stored.
  DWORD type = 0, size = sizeof data;
  ASSERT_EQ(RegQueryValueExW(k, u"FriendlyName", nullptr, &type, data, &size), ERROR_SUCCESS);
  const char16_t want[] = u"\\\\HOST\\Office=Printer [2]";
  EXPECT_EQ(type, DWORD(REG_SZ));
  ASSERT_EQ(size, sizeof want);
  // Two bytes a character, less the closing NUL: 52 bytes give 52 / 2 - 1 = 25 characters.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data), size / 2 - 1), want);
  RegCloseKey(k);

  // Lists, and deletes.
  WCHAR buf[256];
  DWORD n = GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 256, u"PRNSHARE.INI");
  // The names come sorted without regard to case, not in the order of writing, which began with
  // p1284mlc.
  EXPECT_EQ(std::u16string(buf, n), std::u16string(u"DebugMsg\0LPT1,,,HOST,Office=Printer [2]\0p1284mlc\0", n));
  n = GetPrivateProfileSectionW(u"debugmsg", buf, 256, u"PRNSHARE.INI");
  EXPECT_EQ(std::u16string(buf, n), std::u16string(u"LogFile=C:\\TEMP\\mlc.log\0", n));
  EXPECT_TRUE(WritePrivateProfileStringW(u"DebugMsg", u"LOGFILE", nullptr, u"PRNSHARE.INI"));
  EXPECT_EQ(Get(u"DebugMsg", u"LogFile", u"PRNSHARE.INI"), u"<missing>");
  EXPECT_TRUE(WritePrivateProfileStringW(section, nullptr, nullptr, u"PRNSHARE.INI"));
  // Deleting the section removes its registry key, not just the values in it.
  EXPECT_EQ(
      RegOpenKeyExW(HKEY_CURRENT_USER, u"Printers\\PRNSHARE.INI\\LPT1,,,HOST,Office=Printer [2]", 0, KEY_READ, &k),
      ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(WritePrivateProfileSectionW(u"p1284mlc", u"PingInterval=20\0", u"PRNSHARE.INI"));
  EXPECT_EQ(GetPrivateProfileIntW(u"p1284mlc", u"PingInterval", 15, u"PRNSHARE.INI"), 20u);
  // Writing a section replaces its entries here as well: the timeout of 2500 set above is gone, so
  // the default returns.
  EXPECT_EQ(GetPrivateProfileIntW(u"p1284mlc", u"MLC_PACKET_TIMEOUT_WHILE_BUSY", 2000, u"PRNSHARE.INI"), 2000u);
  EXPECT_FALSE(PrnshareOnDisk());
  // Files of that name elsewhere are ordinary files.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\TEMP\\PRNSHARE.INI"));
  EXPECT_EQ(Get(u"S", u"k", u"C:\\TEMP\\PRNSHARE.INI"), u"v");
}

TEST(ProfileShared, MappedPrnshareIsSeenByTheSameUserOnly) {
  ::setenv("BREVANT_USER", "alice", 1);
  // Called as alice, yet the mapping serves bob too; the data written next is hers alone.
  MapPrnshare();
  ASSERT_TRUE(WritePrivateProfileStringW(u"DebugMsg", u"pmlman", u"67", u"PRNSHARE.INI"));
  ::unsetenv("BREVANT_USER");

  auto alice = StartAs("alice", {"get", "PRNSHARE.INI", "DebugMsg", "pmlman", RootFile("alice.txt")});
  auto bob = StartAs("bob", {"get", "PRNSHARE.INI", "DebugMsg", "pmlman", RootFile("bob.txt")});
  EXPECT_EQ(alice->Wait(), 0);
  EXPECT_EQ(bob->Wait(), 0);
  EXPECT_EQ(plat::testing::WaitForFileLine(RootFile("alice.txt")), "67");
  // Bob's read goes through the same mapping to his own key, which holds nothing yet.
  EXPECT_EQ(plat::testing::WaitForFileLine(RootFile("bob.txt")), "<missing>");

  // Bob writes his own copy; Alice's stays.
  auto put = StartAs("bob", {"put", "PRNSHARE.INI", "DebugMsg", "pmlman", "1"});
  // His write must be finished before both copies are read below.
  EXPECT_EQ(put->Wait(), 0);
  ::setenv("BREVANT_USER", "alice", 1);
  EXPECT_EQ(Get(u"DebugMsg", u"pmlman", u"PRNSHARE.INI"), u"67");
  ::setenv("BREVANT_USER", "BOB", 1);
  // The child wrote as "bob" and "BOB" finds the value: user names match in any case. This process
  // changes users between two calls, so the user must be looked up anew for the second.
  EXPECT_EQ(Get(u"DebugMsg", u"pmlman", u"PRNSHARE.INI"), u"1");
  ::unsetenv("BREVANT_USER");
  EXPECT_FALSE(PrnshareOnDisk());
}

}  // namespace
