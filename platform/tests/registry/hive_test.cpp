// Hive files: their byte form, damaged files, processes and users sharing
// the registry.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

// Builds names below the root directory, so RootFile("registry/HKLM.hive") is the very file the
// registry calls in these tests read and write. The tests rely on that to inspect and damage it.
std::string RootFile(const std::string& name) { return plat::root::Path() + "/" + name; }

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string rather than an exception, so a missing hive shows up as a failed comparison.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Truncates and rewrites the file in place. The temporary stream is destroyed at the end of the
// statement, which flushes and closes the file before the next registry call can look at it.
void Spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The child takes its identity from the environment it inherits, so the variables are set here
// first and removed once it exists. The test process then goes on under its default identity. The
// caller has to wait for the returned child.
std::unique_ptr<Child> StartAs(const std::string& user, bool admin, const std::vector<std::string>& args) {
  ::setenv("BREVANT_USER", user.c_str(), 1);
  ::setenv("BREVANT_ADMIN", admin ? "1" : "0", 1);
  auto c = std::make_unique<Child>("registry_child", args);
  ::unsetenv("BREVANT_USER");
  ::unsetenv("BREVANT_ADMIN");
  return c;
}

// Asks from a separate process, so the answer comes from the stored hive and not from this
// process's parsed copy. The child exits with 0 even when the registry call fails and writes
// "error:<code>" instead. A non-zero exit therefore means that the helper itself did not get
// through its command.
std::string Query(const std::string& user, bool admin, const std::string& root, const std::string& path,
                  const std::string& value) {
  std::string answer = RootFile(Cat({"answer-", user}));
  // An answer left by an earlier query for the same user would otherwise be taken for the new one.
  std::remove(answer.c_str());
  auto c = StartAs(user, admin, {"query", root, path, value, answer});
  if (c->Wait() != 0) return "child failed";
  return plat::testing::WaitForFileLine(answer);
}

// Creates the key or opens the existing one, so a second call with the same path replaces the
// value. A failed ASSERT leaves this helper but not the calling test, which carries on to its own
// checks.
void SetString(HKEY root, const char16_t* path, const char16_t* name, const char16_t* text) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  // The size is in bytes and counts the terminator: "y" is one character, so (1 + 1) * 2 = 4.
  ASSERT_EQ(RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                           DWORD((std::u16string_view(text).size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

// Pins the layout on disk, so a change of field order, width or default security fails here before
// it makes existing hives unreadable. The write count and key ids hold only if nothing has written
// to the HKCR hive beforehand.
TEST(RegistryHive, FileFormatByteForByte) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  RegCloseKey(k);
  // Owner and access list of the shared hives' root, which new keys inherit.
  const std::string admins("\x01\x02\0\0\0\0\0\x05\x20\0\0\0\x20\x02\0\0", 16);
  // Explicit lengths are needed throughout because the literals contain zero bytes, at which a
  // plain conversion to std::string would stop. The block takes 73 bytes: owner 16, flag 1, entry
  // count 4, then entries of 20, 16 and 16, each a 4-byte mask followed by an identifier.
  const std::string security = admins +                        // owner
                               std::string("\x01", 1) +        // has an access list
                               std::string("\x03\0\0\0", 4) +  // three entries
                               std::string("\x3F\0\x0F\0", 4) + admins + std::string("\x3F\0\x0F\0", 4) +
                               std::string("\x01\x01\0\0\0\0\0\x05\x12\0\0\0", 12) + std::string("\x19\0\x02\0", 4) +
                               std::string("\x01\x01\0\0\0\0\0\x01\0\0\0\0", 12);
  // Numbers are little-endian, and name lengths count UTF-16 units, so "A" is stored as length 1
  // and two bytes. The header takes 28 bytes, the root 93 and key A with its value 113, which
  // makes 234 in total. Creating the key and setting the value are the two writes counted.
  const std::string want = std::string("BRVHIVE1") + std::string("\x02\0\0\0\0\0\0\0", 8) +  // two writes so far
                           std::string("\x03\0\0\0\0\0\0\0", 8) +                            // next key id
                           std::string("\x02\0\0\0", 4) +                                    // two keys
                           // The root: no parent, id 1, no name, no values.
                           std::string("\xFF\xFF\xFF\xFF", 4) + std::string("\x01\0\0\0\0\0\0\0", 8) +
                           std::string("\0\0\0\0", 4) + security + std::string("\0\0\0\0", 4) +
                           // A: parent 0, id 2, name "A", value "v" REG_DWORD 1.
                           std::string("\0\0\0\0", 4) + std::string("\x02\0\0\0\0\0\0\0", 8) +
                           std::string("\x01\0\0\0A\0", 6) + security + std::string("\x01\0\0\0", 4) +
                           std::string("\x01\0\0\0v\0", 6) + std::string("\x04\0\0\0", 4) +
                           std::string("\x04\0\0\0", 4) + std::string("\x01\0\0\0", 4);
  EXPECT_EQ(Slurp(RootFile("registry/HKCR.hive")), want);
}

// The test creates nothing itself, so the open succeeds only if a fresh HKLM hive is filled with
// this key.
TEST(RegistryHive, ANewMachineHasTheIniFileMappingKey) {
  HKEY k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Windows NT\\CurrentVersion\\IniFileMapping", 0,
                          KEY_READ, &k),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST(RegistryHive, ANewMachineHasTheCommonShellFolders) {
  HKEY k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                          KEY_READ, &k),
            ERROR_SUCCESS);
  struct Case {
    const char16_t* name;
    std::u16string text;
  } cases[] = {
      {u"Common Desktop", u"C:\\WINNT\\Profiles\\All Users\\Desktop"},
      {u"Common Programs", u"C:\\WINNT\\Profiles\\All Users\\Start Menu\\Programs"},
  };
  // The size is set again in every round because the query overwrites it with the stored length.
  // The Desktop path has 35 characters, so (35 + 1) * 2 = 72 bytes are expected.
  for (const Case& c : cases) {
    char16_t text[MAX_PATH] = {};
    DWORD type = 0;
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueExW(k, c.name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, (c.text.size() + 1) * 2) << "with its terminator";
    EXPECT_EQ(std::u16string(text), c.text);
  }
  RegCloseKey(k);
}

TEST(RegistryHive, DamagedHivesAreReportedAndLeftAlone) {
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Good", u"x", u"y");
  const std::string good = Slurp(RootFile("registry/HKLM.hive"));
  // The cuts follow the file layout. Bytes 24 to 27 hold the key count, and bytes 40 to 43 the
  // length of the root's name, after 28 header bytes, a 4-byte parent and an 8-byte id. Both are
  // replaced without changing the file size, so the parser has to check them against the bytes
  // that remain. A name length of 0xFFFFFFFF would also wrap if doubled in 32 bits.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"garbage", "this is not a hive at all"},
      {"cut short", good.substr(0, good.size() - 3)},
      {"trailing bytes", good + "x"},
      {"a huge key count", good.substr(0, 24) + std::string("\xFF\xFF\xFF\x7F", 4) + good.substr(28)},
      {"a huge name", good.substr(0, 40) + std::string("\xFF\xFF\xFF\xFF", 4) + good.substr(44)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Spit(RootFile("registry/HKLM.hive"), c.bytes);
    HKEY k;
    // Reading and creating must both be refused. If a create started over with an empty hive, it
    // would overwrite data that might still be recovered, which the byte comparison below would
    // catch.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Good", 0, KEY_READ, &k), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
        ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(Slurp(RootFile("registry/HKLM.hive")), c.bytes);
  }
  // Putting the good bytes back must be enough to recover within the same process: the earlier
  // failures may not be remembered.
  Spit(RootFile("registry/HKLM.hive"), good);
  HKEY k;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Good", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
}

// Opens the key anew on every call, so the registry has to decide each time whether its parsed
// copy is still current. The bracketed results tell a missing key from a missing value in a
// failure message.
std::u16string GetString(HKEY root, const char16_t* path, const char16_t* name) {
  HKEY k;
  if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return u"<no key>";
  char16_t text[64] = {};
  // One character is held back from the zeroed buffer, 126 of 128 bytes, so the text is terminated
  // even if the stored data is not.
  DWORD size = sizeof text - sizeof(char16_t);
  LONG e = RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(k);
  return e == ERROR_SUCCESS ? std::u16string(text) : u"<no value>";
}

// A process keeps its parsed copy of a hive between calls; every change
// made since, by another process or by an edit of the file (the same size,
// at once, as an editor or a restore of a backup would), is seen by the
// next read.
TEST(RegistryHive, ReadsSeeEveryChangeOfAnotherProcessOrOfTheFile) {
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Seen", u"x", u"1");
  const std::string one = Slurp(RootFile("registry/HKLM.hive"));
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Seen", u"x", u"2");
  const std::string two = Slurp(RootFile("registry/HKLM.hive"));
  // With equal sizes, a check of the file size alone cannot notice the switch between the two
  // images.
  ASSERT_EQ(one.size(), two.size());
  // The rewrites follow each other so closely that their timestamps may be equal. Repeating them
  // in both directions makes a stale copy likely to be caught.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Spit(RootFile("registry/HKLM.hive"), one);
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Seen", u"x"), u"1");
    Spit(RootFile("registry/HKLM.hive"), two);
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Seen", u"x"), u"2");
  }
  const std::string go = RootFile("go-seen");
  // The start file exists before any child does, so the children do not wait. Each run creates a
  // single key and value with index 0, such as p0_0.
  Spit(go, "");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string prefix = Cat({"p", std::to_string(i), "_"});
    Child writer("registry_child", {"race", prefix, "1", go});
    ASSERT_EQ(writer.Wait(), 0);
    HKEY k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Race", 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
    // The expected value is 0, so the variable starts at 99 to show that the query really filled
    // it.
    DWORD v = 99, size = sizeof v;
    EXPECT_EQ(RegQueryValueExW(k, plat::ToUtf16(prefix + "0").c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(v, 0u);
    RegCloseKey(k);
  }
}

// The name a writer once used for its temporary file (the hive's name and
// the process id) is never followed when a link sits there.
TEST(RegistryHive, LinkPlantedAtTheTemporaryNameIsLeftUntouched) {
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Good", u"x", u"y");
  const std::string victim = RootFile("victim");
  Spit(victim, "keep");
  // The writer is this process, so its own id gives the name. The first SetString has already
  // created the hive, and the link is in place before the second write.
  const std::string tmp = RootFile("registry/HKLM.hive." + std::to_string(::getpid()) + ".tmp");
  ASSERT_EQ(::symlink(victim.c_str(), tmp.c_str()), 0);
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Good", u"x", u"z");
  // A writer that opened the planted name would have replaced this text with hive bytes.
  EXPECT_EQ(Slurp(victim), "keep");
  struct stat st;
  // lstat examines the link itself, where stat would follow it to the victim. The link must
  // neither be replaced by a file nor removed.
  ASSERT_EQ(::lstat(tmp.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  HKEY k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Good", 0, KEY_READ, &k), ERROR_SUCCESS);
  char16_t text[4] = {};
  DWORD size = sizeof text;
  // The new value proves that the write took effect and was not given up because the name was
  // occupied.
  EXPECT_EQ(RegQueryValueExW(k, u"x", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"z");
  RegCloseKey(k);
}

TEST(RegistryHive, ProcessesWritingTogetherLoseNothing) {
  const int kChildren = 4, kKeys = 25;
  std::string go = RootFile("go");
  std::vector<std::unique_ptr<Child>> children;
  // The children are started first and poll for the start file, so that creating it releases them
  // close together and their writes overlap.
  for (int i = 0; i < kChildren; ++i)
    children.push_back(std::make_unique<Child>(
        "registry_child",
        std::vector<std::string>{"race", Cat({"p", std::to_string(i), "_"}), std::to_string(kKeys), go}));
  Spit(go, "");
  for (auto& c : children) EXPECT_EQ(c->Wait(), 0);
  HKEY race;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Race", 0, KEY_READ, &race), ERROR_SUCCESS);
  DWORD subKeys = 0, values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(race, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // The prefixes keep the names apart, so 4 * 25 = 100 keys and as many values must remain. A
  // writer that saved a hive read before another's change would drop entries and lower these
  // counts.
  EXPECT_EQ(subKeys, DWORD(kChildren * kKeys));
  EXPECT_EQ(values, DWORD(kChildren * kKeys));
  for (int i = 0; i < kChildren; ++i)
    for (int j = 0; j < kKeys; ++j) {
      std::u16string name = plat::ToUtf16(Cat({"p", std::to_string(i), "_", std::to_string(j)}));
      DWORD v = 0, size = 4;
      EXPECT_EQ(RegQueryValueExW(race, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
                ERROR_SUCCESS);
      EXPECT_EQ(v, DWORD(j));
    }
  RegCloseKey(race);
}

TEST(RegistryHive, EachUserHasTheirOwnCurrentUserHive) {
  ::setenv("BREVANT_USER", "alice", 1);
  // The current user is worked out from the variable when the call is made, so this process writes
  // to alice's hive here. The HKLM value goes to the hive that the users share.
  SetString(HKEY_CURRENT_USER, u"Printers\\Settings", u"Who", u"alice");
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Common", u"Who", u"everyone");
  ::unsetenv("BREVANT_USER");

  // User names ignore case, so ALICE reaches the same hive. Bob has his own, in which the key is
  // simply absent: the error is "not found" and not "access denied".
  EXPECT_EQ(Query("alice", false, "HKCU", "Printers\\Settings", "Who"), "ok:alice");
  EXPECT_EQ(Query("ALICE", false, "HKCU", "Printers\\Settings", "Who"), "ok:alice");
  EXPECT_EQ(Query("bob", false, "HKCU", "Printers\\Settings", "Who"),
            Cat({"error:", std::to_string(ERROR_FILE_NOT_FOUND)}));
  EXPECT_EQ(Query("bob", false, "HKLM", "SOFTWARE\\Common", "Who"), "ok:everyone");
  // Other users' hives under HKEY_USERS: refused to an ordinary user, open
  // to an administrator.
  EXPECT_EQ(Query("bob", false, "HKU", "alice\\Printers\\Settings", "Who"),
            Cat({"error:", std::to_string(ERROR_ACCESS_DENIED)}));
  EXPECT_EQ(Query("bob", true, "HKU", "alice\\Printers\\Settings", "Who"), "ok:alice");

  HKEY users;
  // A null path opens HKEY_USERS itself, so that the users' hives can be listed as its subkeys.
  ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, nullptr, 0, KEY_READ, &users), ERROR_SUCCESS);
  WCHAR name[32];
  // The length is in characters, not bytes, and includes room for the terminator.
  DWORD len = 32;
  ASSERT_EQ(RegEnumKeyExW(users, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(plat::EqualNoCase(name, u"alice"));
  RegCloseKey(users);
}

}  // namespace
