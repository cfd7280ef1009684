// The registry store and its string lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cisreg.h>
#include <cisstringlist.h>
#include <nt/process.h>
#include <nt/registry.h>
#include <nt/security.h>

namespace {

// A list of the given entries.
struct Path {
  // CISReg is given a pointer to this list and reads it again at later calls, so a Path has to
  // outlive the store built on it.
  CISStringList list;
  Path(std::initializer_list<const char16_t*> entries) {
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and does not
    // compile in a constructor.
    for (auto e : entries) EXPECT_EQ(list.Add(e), CISStrOK);
  }
};

// False means that the key could not be opened for reading. That covers a refused access as well
// as a missing key, so the answer depends on the acting user.
bool KeyThere(HKEY root, const char16_t* path) {
  HKEY k;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// RegCreateKeyExW also creates the missing keys along the path and opens a key that is already
// there, so one call builds a whole branch such as SOFTWARE\Tree\B\Deep.
void MakeKey(HKEY root, const char16_t* path) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  RegCloseKey(k);
}

// Acts as another user (and administrator or not) until destroyed.
class As {
 public:
  As(const char* user, bool admin) {
    ::setenv("BREVANT_USER", user, 1);
    ::setenv("BREVANT_ADMIN", admin ? "1" : "0", 1);
  }
  // The variables are cleared, not put back to earlier values, so after a nested As ends the outer
  // one no longer has an effect.
  ~As() {
    ::unsetenv("BREVANT_USER");
    ::unsetenv("BREVANT_ADMIN");
  }
};

TEST(StringList, HoldsAtMost255EntriesAndFindsByPosition) {
  CISStringList l;
  EXPECT_TRUE(l.IsListInvariant());
  // Positions count from 1, and 0 asks for the last entry, so an empty list has nothing to return
  // here.
  EXPECT_EQ(l.Find(0), nullptr);
  EXPECT_EQ(l.Add(nullptr), CISStrBadText);
  for (int i = 1; i <= 255; ++i) {
    std::u16string t = u"e";
    for (char c : std::to_string(i)) t += char16_t(c);
    ASSERT_EQ(l.Add(t.c_str()), CISStrOK);
  }
  EXPECT_EQ(l.Add(u"e256"), CISStrFull);
  EXPECT_EQ(l.Count(), 255);
  EXPECT_EQ(std::u16string(l.Find(0)), u"e255");
  EXPECT_EQ(std::u16string(l.Find(1)), u"e1");
  EXPECT_EQ(std::u16string(l.Find(200)), u"e200");
  EXPECT_EQ(std::u16string(l.Find(201)), u"e201");  // steps on from the remembered entry
  EXPECT_EQ(std::u16string(l.Find(7)), u"e7");      // and back from the start
  // With 255 entries the last position and 0 lead to the same stored text, so the pointers
  // themselves are equal.
  EXPECT_EQ(l.Find(255), l.Find(0));
  EXPECT_TRUE(l.IsListInvariant());
  // 9 of one digit, 90 of two, 156 of three, each behind an 'e'.
  EXPECT_EQ(l.Length(), 255u + 9u + 180u + 468u);

  // Replace acts on the last entry: a text takes its place and the count stays 255, while null
  // removes it and makes e254 the last.
  EXPECT_EQ(l.Replace(u"last"), CISStrOK);
  EXPECT_EQ(l.Count(), 255);
  EXPECT_EQ(std::u16string(l.Find(0)), u"last");
  EXPECT_EQ(l.Replace(nullptr), CISStrOK);
  EXPECT_EQ(l.Count(), 254);
  EXPECT_EQ(std::u16string(l.Find(0)), u"e254");
  EXPECT_TRUE(l.IsListInvariant());

  CISStringList one;
  // Removing from an empty list counts as success and leaves the list consistent.
  EXPECT_EQ(one.Replace(nullptr), CISStrOK);
  EXPECT_EQ(one.Add(u"only"), CISStrOK);
  EXPECT_EQ(one.Replace(nullptr), CISStrOK);
  EXPECT_EQ(one.Count(), 0);
  EXPECT_TRUE(one.IsListInvariant());
}

TEST(RegistryStore, AddressesAndTheirChecks) {
  CISRegErr e;
  Path printers{u"Printers"};
  CISReg user(&e, u"HKEY_CURRENT_USER", &printers.list);
  ASSERT_EQ(e, CISRegOK);
  // This overload writes the key's default value. Even with a null text the call creates the key,
  // which the next line checks.
  EXPECT_EQ(user.Store(static_cast<const WCHAR*>(nullptr), CISsamPlain), CISRegOK);
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, u"Printers"));

  // A separator at the end of the whole path is refused, as are a list without entries and one
  // whose entries hold no key name. A leading separator is no obstacle, as \Sub and \Key2 below
  // show.
  Path trailing{u"\\Settings\\"};
  Path empty{};
  Path blank{u"", u"\\"};
  for (CISStringList* l : {&trailing.list, &empty.list, &blank.list}) {
    CISReg r(&e, u"HKEY_CURRENT_USER", l);
    EXPECT_EQ(e, CISRegBadKeyList);
    // A store whose constructor reported an error stays unusable: later calls return that same
    // error and write nothing.
    EXPECT_EQ(r.Store(u"v", u"x", CISsamPlain), CISRegBadKeyList);
  }
  CISReg badRoot(&e, u"HKEY_CURRENT_user", &trailing.list);  // roots are case-sensitive; reported first
  EXPECT_EQ(e, CISRegBadRoot);
  CISReg nullList(&e, u"HKEY_CURRENT_USER", nullptr);
  EXPECT_EQ(e, CISRegBadPointer);
  CISReg quiet(nullptr, u"HKEY_USERS", &printers.list);  // an unwritable error pointer is ignored

  // Separators between entries are not doubled.
  MakeKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Sub");
  Path a{u"SOFTWARE\\", u"Sub", u"Key"};
  Path b{u"SOFTWARE", u"\\Sub", u"\\Key2"};
  for (CISStringList* l : {&a.list, &b.list}) {
    CISReg r(&e, u"HKEY_LOCAL_MACHINE", l);
    ASSERT_EQ(e, CISRegOK);
    EXPECT_EQ(r.Store(u"v", u"x", CISsamPlain), CISRegOK);
  }
  EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Sub\\Key"));
  EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Sub\\Key2"));

  // Only the key itself is created: a missing path fails.
  Path deep{u"SOFTWARE", u"Nowhere", u"Key"};
  CISReg d(&e, u"HKEY_LOCAL_MACHINE", &deep.list);
  EXPECT_EQ(d.Store(u"v", u"x", CISsamPlain), CISRegFailed);
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nowhere"));

  // The store reads the caller's list at every call.
  Path moving{u"SOFTWARE", u"First"};
  CISReg m(&e, u"HKEY_LOCAL_MACHINE", &moving.list);
  ASSERT_EQ(m.Store(u"v", u"1", CISsamPlain), CISRegOK);
  // Replace changes the last entry in place, so the same store object now addresses
  // SOFTWARE\Second without being built again.
  ASSERT_EQ(moving.list.Replace(u"Second"), CISStrOK);
  ASSERT_EQ(m.Store(u"v", u"2", CISsamPlain), CISRegOK);
  EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Second"));
  ASSERT_EQ(moving.list.Replace(u"Bad\\"), CISStrOK);
  EXPECT_EQ(m.Store(u"v", u"3", CISsamPlain), CISRegBadKeyList);
}

TEST(RegistryStore, ValueTypesSizesAndStrings) {
  CISRegErr e;
  Path p{u"SOFTWARE", u"Brevant"};
  CISReg r(&e, u"HKEY_LOCAL_MACHINE", &p.list);
  const uint8_t four[4] = {1, 2, 3, 4};
  EXPECT_EQ(r.Store(u"Bin", four, 4, u"REG_DWORD", CISsamPlain), CISRegOK);
  // An unknown or null type name does not stop the write. The bytes are stored as REG_BINARY and
  // the wrong-type code tells the caller about it; the table below expects both values to exist.
  EXPECT_EQ(r.Store(u"Odd", four, 4, u"REG_QWORD", CISsamPlain), CISRegWrongType);
  EXPECT_EQ(r.Store(u"None", four, 4, nullptr, CISsamPlain), CISRegWrongType);
  // The literal brings its own terminator, so the array is a, 0, b, c, 0, 0: six characters or 12
  // bytes, ending in the double zero that a REG_MULTI_SZ needs.
  const char16_t multi[] = u"a\0bc\0";
  EXPECT_EQ(r.Store(u"Multi", multi, sizeof multi, u"REG_MULTI_SZ", CISsamPlain), CISRegOK);
  EXPECT_EQ(r.Store(nullptr, four, 4, u"REG_BINARY", CISsamPlain), CISRegBadPointer);
  EXPECT_EQ(r.Store(u"Four", u"abcd", CISsamPlain), CISRegOK);
  EXPECT_EQ(r.Store(u"Five", u"abcde", CISsamPlain), CISRegOK);
  EXPECT_EQ(r.Store(u"Default value", CISsamPlain), CISRegOK);

  HKEY k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Brevant", 0, KEY_READ, &k), ERROR_SUCCESS);
  struct Want {
    const char16_t* name;
    DWORD type, size;
  };
  // String sizes are in bytes and include the terminator: "abcd" is 5 characters or 10 bytes,
  // "Default value" 14 characters or 28 bytes. The null name stands for the key's default value.
  for (Want w : {Want{u"Bin", REG_DWORD, 4}, Want{u"Odd", REG_BINARY, 4}, Want{u"None", REG_BINARY, 4},
                 Want{u"Multi", REG_MULTI_SZ, 12}, Want{u"Four", REG_SZ, 10}, Want{nullptr, REG_SZ, 28}}) {
    DWORD type = 0, size = 0;
    // With no data buffer the query returns just the type and the size, so one loop serves values
    // of different lengths.
    EXPECT_EQ(RegQueryValueExW(k, w.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, w.type);
    EXPECT_EQ(size, w.size);
  }
  RegCloseKey(k);

  // The size given to the string Retrieve leaves out the terminator, so a buffer needs one
  // character more than the number passed. With 4 passed, "abcd" fills all five places and "abcde"
  // is refused as not found.
  WCHAR buf[5];
  EXPECT_EQ(r.Retrieve(u"Four", buf, 4, nullptr), CISRegOK);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_EQ(r.Retrieve(u"Five", buf, 4, nullptr), CISRegNotFound);
  EXPECT_EQ(r.Retrieve(u"Missing", buf, 4, nullptr), CISRegNotFound);
  EXPECT_EQ(r.Retrieve(u"Bin", buf, 4, nullptr), CISRegWrongType);
  EXPECT_EQ(r.Retrieve(nullptr, buf, 4, nullptr), CISRegBadPointer);

  uint8_t out[8] = {};
  unsigned short length = 0;
  EXPECT_EQ(r.Retrieve(u"Bin", out, 8, &length, u"REG_DWORD", nullptr, 0), CISRegOK);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(std::memcmp(out, four, 4), 0);
  // The stored type has to match the one asked for; a REG_DWORD is not handed out as plain bytes.
  EXPECT_EQ(r.Retrieve(u"Bin", out, 8, &length, u"REG_BINARY", nullptr, 0), CISRegWrongType);
  EXPECT_EQ(r.Retrieve(u"Multi", out, 8, &length, u"REG_MULTI_SZ", nullptr, 0), CISRegNotFound);
  EXPECT_EQ(length, 12);  // the true size although it did not fit
  // An unknown type name gives the wrong-type code here too, although the value was stored as
  // REG_BINARY under such a name.
  EXPECT_EQ(r.Retrieve(u"Odd", out, 8, &length, u"REG_WHATEVER", nullptr, 0), CISRegWrongType);

  // A string stored without its terminator is still read safely.
  ASSERT_EQ(r.Store(u"Raw", u"wxyz", 8, u"REG_BINARY", CISsamPlain), CISRegOK);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Brevant", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  // Ten bytes are the five letters alone. The registry API is called directly because the store's
  // own string call adds the terminator.
  ASSERT_EQ(RegSetValueExW(k, u"NoNul", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"abcde"), 10), ERROR_SUCCESS);
  RegCloseKey(k);
  // The mark shows whether the terminator is written: after the failed read the fifth place must
  // be 0 and no longer '?'.
  buf[4] = u'?';
  EXPECT_EQ(r.Retrieve(u"NoNul", buf, 4, nullptr), CISRegNotFound);
  EXPECT_EQ(buf[4], 0);
  // Five letters plus the terminator that the stored value lacks and Retrieve adds.
  WCHAR wide[6];
  EXPECT_EQ(r.Retrieve(u"NoNul", wide, 5, nullptr), CISRegOK);
  EXPECT_EQ(std::u16string(wide), u"abcde");
}

TEST(RegistryStore, SubkeyListsAndDeletion) {
  CISRegErr e;
  MakeKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A");
  MakeKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\B\\Deep");
  Path tree{u"SOFTWARE", u"Tree"};
  CISReg r(&e, u"HKEY_LOCAL_MACHINE", &tree.list);
  CISStringList names;
  // Retrieve appends to the caller's list and does not empty it first, so this entry keeps
  // position 1 and the subkeys follow it.
  names.Add(u"kept");
  EXPECT_EQ(r.Retrieve(&names), CISRegOK);
  ASSERT_EQ(names.Count(), 3);
  EXPECT_EQ(std::u16string(names.Find(1)), u"kept");
  EXPECT_EQ(std::u16string(names.Find(2)), u"A");
  EXPECT_EQ(std::u16string(names.Find(3)), u"B");
  Path missing{u"SOFTWARE", u"NoTree"};
  CISReg m(&e, u"HKEY_LOCAL_MACHINE", &missing.list);
  EXPECT_EQ(m.Retrieve(&names), CISRegNotFound);
  EXPECT_EQ(r.Retrieve(nullptr), CISRegBadPointer);

  // Values: a missing one cannot be deleted.
  ASSERT_EQ(r.Store(u"v", u"1", CISsamPlain), CISRegOK);
  EXPECT_EQ(r.Delete(u"v", ""), CISRegOK);
  EXPECT_EQ(r.Delete(u"v", ""), CISRegFailed);

  // Keys: only without subkeys; a missing one is no failure.
  Path b{u"SOFTWARE", u"Tree", u"B"};
  // This overload takes its address from the arguments and not from the store's own list, so r,
  // built on SOFTWARE\Tree, can delete keys below it or under another root.
  EXPECT_EQ(r.Delete(u"HKEY_LOCAL_MACHINE", &b.list), CISRegFailed);
  EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\B\\Deep"));
  Path a{u"SOFTWARE", u"Tree", u"A"};
  EXPECT_EQ(r.Delete(u"HKEY_LOCAL_MACHINE", &a.list), CISRegOK);
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A"));
  EXPECT_EQ(r.Delete(u"HKEY_LOCAL_MACHINE", &a.list), CISRegOK);
  MakeKey(HKEY_CURRENT_USER, u"Top");
  Path top{u"Top"};
  EXPECT_EQ(r.Delete(u"HKEY_CURRENT_USER", &top.list), CISRegOK);
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, u"Top"));
  // A null list yields the general failure code here, unlike the null list given to Retrieve
  // above. The cast selects the overload that takes a list.
  EXPECT_EQ(r.Delete(u"HKEY_CURRENT_USER", static_cast<const CISStringList*>(nullptr)), CISRegFailed);
}

TEST(RegistryStore, KeyExistsNeedsTheSubkeysToFitAList) {
  MakeKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Many");
  Path many{u"SOFTWARE", u"Many"};
  EXPECT_TRUE(CISReg::KeyExists(u"HKEY_LOCAL_MACHINE", &many.list));
  HKEY k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Many", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  // A list holds 255 entries, so 256 subkeys are one too many. KeyExists then answers false for a
  // key that is there, which means its false does not prove absence.
  for (int i = 0; i < 256; ++i) {
    std::u16string name = u"k";
    for (char c : std::to_string(i)) name += char16_t(c);
    HKEY c;
    ASSERT_EQ(RegCreateKeyExW(k, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &c, nullptr), ERROR_SUCCESS);
    RegCloseKey(c);
  }
  RegCloseKey(k);
  EXPECT_FALSE(CISReg::KeyExists(u"HKEY_LOCAL_MACHINE", &many.list));
  Path none{u"SOFTWARE", u"None"};
  EXPECT_FALSE(CISReg::KeyExists(u"HKEY_LOCAL_MACHINE", &none.list));
  // The root has to be spelled out in full; the common short form is not recognized.
  EXPECT_FALSE(CISReg::KeyExists(u"HKLM", &many.list));
}

// ---------------------------------------------------------------------------
// Writes through keys whose access list refuses them.

std::vector<uint8_t> Sid(const char16_t* account) {
  // Starts with room for the largest possible SID and is then cut to the size the lookup hands
  // back.
  std::vector<uint8_t> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = DWORD(sid.size()), domainSize = 64;
  WCHAR domain[64];
  SID_NAME_USE use;
  EXPECT_TRUE(LookupAccountNameW(nullptr, account, sid.data(), &size, domain, &domainSize, &use));
  sid.resize(size);
  return sid;
}

std::vector<uint8_t> Security(const char16_t* path) {
  HKEY k;
  // READ_CONTROL covers the owner and the access list, and a key's owner holds it without an entry
  // in the list. That lets this function read a key whose list grants the caller nothing.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, READ_CONTROL, &k), ERROR_SUCCESS);
  DWORD size = 0;
  // The first call has no buffer and serves to learn the size; its result is ignored because it is
  // expected to fail. The second call fills the descriptor, which the tests compare byte for byte.
  RegGetKeySecurity(k, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, &size);
  std::vector<uint8_t> sd(size);
  EXPECT_EQ(RegGetKeySecurity(k, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, sd.data(), &size),
            ERROR_SUCCESS);
  RegCloseKey(k);
  return sd;
}

// AdjustTokenPrivileges also returns success when the token does not hold the privilege, so a
// refusal shows up at the caller's next registry call and not here.
void SetPrivilege(const char16_t* name, bool on) {
  HANDLE token;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, name, &tp.Privileges[0].Luid));
  tp.Privileges[0].Attributes = on ? SE_PRIVILEGE_ENABLED : 0;
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  CloseHandle(token);
}

// SOFTWARE\Locked, owned by the user "keeper", readable by everyone and
// writable by nobody else.
void LockKey() {
  MakeKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Locked");
  std::vector<uint8_t> keeper = Sid(u"keeper"), everyone = Sid(u"Everyone");
  // An ACL has to be aligned for its DWORD fields, which a plain byte array does not guarantee.
  alignas(8) uint8_t acl[256];
  ASSERT_TRUE(InitializeAcl(reinterpret_cast<PACL>(acl), sizeof acl, ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(reinterpret_cast<PACL>(acl), ACL_REVISION, KEY_ALL_ACCESS, keeper.data()));
  ASSERT_TRUE(AddAccessAllowedAce(reinterpret_cast<PACL>(acl), ACL_REVISION, KEY_READ, everyone.data()));
  // This descriptor stores pointers to acl and keeper and copies neither, so both must stay alive
  // until RegSetKeySecurity has returned.
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&sd, TRUE, reinterpret_cast<PACL>(acl), FALSE);
  SetSecurityDescriptorOwner(&sd, keeper.data(), FALSE);
  // Naming an owner other than the caller takes the restore privilege. It is enabled before the
  // key is opened and switched off at the end, so that the tests start without it and the store
  // has to gain access by itself.
  SetPrivilege(SE_RESTORE_NAME, true);
  HKEY k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Locked", 0, WRITE_DAC | WRITE_OWNER, &k), ERROR_SUCCESS);
  ASSERT_EQ(RegSetKeySecurity(k, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &sd), ERROR_SUCCESS);
  RegCloseKey(k);
  SetPrivilege(SE_RESTORE_NAME, false);
}

TEST(RegistryStore, TakeAccessWritesForAnAdministratorAndRestoresOwnerAndList) {
  LockKey();
  std::vector<uint8_t> before = Security(u"SOFTWARE\\Locked");
  CISRegErr e;
  Path p{u"SOFTWARE", u"Locked", u"Child"};
  CISReg r(&e, u"HKEY_LOCAL_MACHINE", &p.list);
  // Locked gives everyone but keeper reading alone, so the child key cannot be created under it
  // without taking access.
  EXPECT_EQ(r.Store(u"v", u"plain", CISsamPlain), CISRegFailed);
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Locked\\Child"));

  EXPECT_EQ(r.Store(u"v", u"forced", CISsamTakeAccess), CISRegOK);
  EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Locked\\Child"));
  // Both the owner and the access list must be back as they were, byte for byte, although the
  // write needed them changed.
  EXPECT_EQ(Security(u"SOFTWARE\\Locked"), before);
  // The privileges are off again.
  HKEY k;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Locked", 0, WRITE_OWNER, &k), ERROR_ACCESS_DENIED);

  // A path that grants the write is used as it is.
  Path open{u"SOFTWARE", u"Open"};
  CISReg o(&e, u"HKEY_LOCAL_MACHINE", &open.list);
  std::vector<uint8_t> software = Security(u"SOFTWARE");
  EXPECT_EQ(o.Store(u"v", u"x", CISsamTakeAccess), CISRegOK);
  EXPECT_EQ(Security(u"SOFTWARE"), software);
}

TEST(RegistryStore, TakeAccessIsRefusedToAnOrdinaryUser) {
  LockKey();
  std::vector<uint8_t> before = Security(u"SOFTWARE\\Locked");
  {
    // The inner scope ends the visitor's role before the checks below, which then run as the usual
    // user.
    As user("visitor", false);
    CISRegErr e;
    Path p{u"SOFTWARE", u"Locked", u"Child"};
    CISReg r(&e, u"HKEY_LOCAL_MACHINE", &p.list);
    EXPECT_EQ(r.Store(u"v", u"forced", CISsamTakeAccess), CISRegNoOwnership);
    Path q{u"SOFTWARE", u"Child"};
    CISReg s(&e, u"HKEY_LOCAL_MACHINE", &q.list);
    // SOFTWARE itself refuses the visitor as well, so the refusal does not depend on the special
    // list of Locked.
    EXPECT_EQ(s.Store(u"v", u"forced", CISsamTakeAccess), CISRegNoOwnership);
    // Its own hive is open to it.
    Path mine{u"Software", u"Mine"};
    // The store creates just the last key of a path, so the parent has to exist in the visitor's
    // hive first.
    MakeKey(HKEY_CURRENT_USER, u"Software");
    CISReg m(&e, u"HKEY_CURRENT_USER", &mine.list);
    EXPECT_EQ(m.Store(u"v", u"x", CISsamTakeAccess), CISRegOK);
  }
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Locked\\Child"));
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Child"));
  EXPECT_EQ(Security(u"SOFTWARE\\Locked"), before);
}

// A key not even an administrator may read: the store takes ownership first;
// the list comes back, the Administrators keep the key.
TEST(RegistryStore, TakeAccessOnAnUnreadableKeyLeavesTheAdministratorsOwning) {
  LockKey();
  HKEY k;
  // The usual user cannot change the list directly, which is why the next block acts as keeper.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Locked", 0, WRITE_DAC, &k), ERROR_ACCESS_DENIED);
  // Only keeper has rights now: drop Everyone's reading.
  {
    As keeper("keeper", false);
    std::vector<uint8_t> sid = Sid(u"keeper");
    alignas(8) uint8_t acl[128];
    InitializeAcl(reinterpret_cast<PACL>(acl), sizeof acl, ACL_REVISION);
    AddAccessAllowedAce(reinterpret_cast<PACL>(acl), ACL_REVISION, KEY_ALL_ACCESS, sid.data());
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, reinterpret_cast<PACL>(acl), FALSE);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Locked", 0, WRITE_DAC, &k), ERROR_SUCCESS);
    // Just the access list is replaced; keeper remains the owner, and its single entry is now the
    // whole list.
    ASSERT_EQ(RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, &sd), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  CISRegErr e;
  Path p{u"SOFTWARE", u"Locked", u"Child"};
  CISReg r(&e, u"HKEY_LOCAL_MACHINE", &p.list);
  EXPECT_EQ(r.Store(u"v", u"forced", CISsamTakeAccess), CISRegOK);
  EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Locked\\Child"));
  std::vector<uint8_t> after = Security(u"SOFTWARE\\Locked");  // readable as its owner
  PSECURITY_DESCRIPTOR sd = after.data();
  PSID owner;
  BOOL defaulted;
  // The owner and list pointers lead into the bytes of after, so that vector must live as long as
  // they are used.
  ASSERT_TRUE(GetSecurityDescriptorOwner(sd, &owner, &defaulted));
  std::vector<uint8_t> admins = Sid(u"Administrators");
  EXPECT_TRUE(EqualSid(owner, admins.data()));
  PACL dacl;
  BOOL present;
  ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
  // One entry is what keeper's list had, so nothing the store added to gain access is left behind.
  EXPECT_EQ(dacl->AceCount, 1);
}

}  // namespace
