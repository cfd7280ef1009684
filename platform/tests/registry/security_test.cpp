// Owners, access lists, descriptors and privileges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <nt/registry.h>
#include <nt/security.h>

namespace {

// Copies raw memory into a vector, so that EXPECT_EQ compares contents and prints the differing
// bytes. Comparing the arrays directly would compare their addresses.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

// Acts as another user (and administrator or not) until destroyed.
class As {
 public:
  // The registry and security calls of this same process look at these variables, so the change
  // applies from the next call on. No child process is involved.
  As(const char* user, bool admin) {
    ::setenv("BREVANT_USER", user, 1);
    ::setenv("BREVANT_ADMIN", admin ? "1" : "0", 1);
  }
  // Removes the variables and does not bring back earlier values. Where several of these objects
  // live in one scope, the one built last decides the identity, and the first to be destroyed
  // returns the process to its default.
  ~As() {
    ::unsetenv("BREVANT_USER");
    ::unsetenv("BREVANT_ADMIN");
  }
};

// An identifier takes 8 bytes plus 4 for each sub-authority: two of them make the 16 bytes here,
// one makes 12 in the arrays below. The tests compare against these arrays byte for byte and also
// pass them as input.
const uint8_t kAdministrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 2, 0, 0};
const uint8_t kSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, 0x12, 0, 0, 0};
const uint8_t kEveryone[] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};

// A descriptor in the caller's memory: owner and a list of allowed entries.
struct Descriptor {
  // Filled in absolute form, so it holds pointers to the list below and to the caller's owner
  // bytes. An object must therefore stay where it was built, and the owner has to outlive it.
  SECURITY_DESCRIPTOR sd;
  // Access lists are made of 32-bit fields and need 4-byte alignment, which a plain byte array
  // does not promise.
  alignas(4) uint8_t acl[256];
  // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
  // allow. A null owner leaves the owner unset. An empty entry list still gives a present access
  // list, one that grants nothing, which differs from having no list.
  Descriptor(const void* owner, std::initializer_list<std::pair<DWORD, const void*>> entries) {
    EXPECT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    EXPECT_TRUE(InitializeAcl(reinterpret_cast<PACL>(acl), sizeof acl, ACL_REVISION));
    for (auto& [mask, sid] : entries)
      EXPECT_TRUE(AddAccessAllowedAce(reinterpret_cast<PACL>(acl), ACL_REVISION, mask, const_cast<void*>(sid)));
    EXPECT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, reinterpret_cast<PACL>(acl), FALSE));
    if (owner) {
      EXPECT_TRUE(SetSecurityDescriptorOwner(&sd, const_cast<void*>(owner), FALSE));
    }
  }
};

TEST(Security, WellKnownAndUserIdentifiers) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  // The count of 2 makes the function use the first two sub-authorities and ignore the six zeros.
  // The result is allocated and has to be released with FreeSid.
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                       &admins));
  EXPECT_EQ(GetLengthSid(admins), 16u);
  EXPECT_EQ(Bytes(admins, 16), Bytes(kAdministrators, 16));

  // Covers names with and without a domain, and in another case. The domain returned is the
  // canonical one, whatever the caller wrote, and it is empty for Everyone.
  struct Case {
    const char16_t* name;
    std::vector<uint8_t> sid;
    const char16_t* domain;
    SID_NAME_USE use;
  } cases[] = {
      {u"Administrators", Bytes(kAdministrators, 16), u"BUILTIN", SidTypeAlias},
      {u"BUILTIN\\administrators", Bytes(kAdministrators, 16), u"BUILTIN", SidTypeAlias},
      {u"SYSTEM", Bytes(kSystem, 12), u"NT AUTHORITY", SidTypeWellKnownGroup},
      {u"Everyone", Bytes(kEveryone, 12), u"", SidTypeWellKnownGroup},
  };
  for (auto& c : cases) {
    uint8_t sid[SECURITY_MAX_SID_SIZE];
    WCHAR domain[32];
    // Both sizes are in and out: bytes for the identifier, characters for the domain. Comparing
    // sidSize bytes afterwards therefore checks the returned length as well as the contents.
    DWORD sidSize = sizeof sid, domainSize = 32;
    SID_NAME_USE use;
    ASSERT_TRUE(LookupAccountNameW(nullptr, c.name, sid, &sidSize, domain, &domainSize, &use));
    EXPECT_EQ(Bytes(sid, sidSize), c.sid);
    EXPECT_EQ(std::u16string(domain), c.domain);
    EXPECT_EQ(use, c.use);
  }
  EXPECT_TRUE(EqualSid(admins, const_cast<uint8_t*>(kAdministrators)));
  FreeSid(admins);

  // Users: one identifier per name, whatever its case; sizes asked first.
  DWORD sidSize = 0, domainSize = 0;
  SID_NAME_USE use;
  // Null buffers with zero sizes make the call fail, but it still reports what is needed. 28 bytes
  // are an identifier with five sub-authorities, 8 + 5 * 4.
  EXPECT_FALSE(LookupAccountNameW(nullptr, u"alice", nullptr, &sidSize, nullptr, &domainSize, &use));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(sidSize, 28u);
  EXPECT_EQ(domainSize, 8u);  // "BREVANT" and its terminator
  uint8_t a1[28], a2[28], b[28];
  WCHAR domain[8];
  ASSERT_TRUE(LookupAccountNameW(nullptr, u"alice", a1, &sidSize, domain, &domainSize, &use));
  EXPECT_EQ(use, SidTypeUser);
  EXPECT_EQ(std::u16string(domain), u"BREVANT");
  // The previous call has written to both sizes, so they are set back to the full buffer sizes
  // before each further lookup.
  sidSize = 28, domainSize = 8;
  ASSERT_TRUE(LookupAccountNameW(u"", u"BREVANT\\ALICE", a2, &sidSize, domain, &domainSize, &use));
  sidSize = 28, domainSize = 8;
  ASSERT_TRUE(LookupAccountNameW(nullptr, u"bob", b, &sidSize, domain, &domainSize, &use));
  EXPECT_TRUE(EqualSid(a1, a2));
  EXPECT_FALSE(EqualSid(a1, b));
  sidSize = 28, domainSize = 8;
  // The user part alone would be found. The foreign domain must make the lookup fail instead of
  // being ignored.
  EXPECT_FALSE(LookupAccountNameW(nullptr, u"OTHERDOMAIN\\alice", a2, &sidSize, domain, &domainSize, &use));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NONE_MAPPED));
}

TEST(Security, AccessListsInTheCallersMemory) {
  // Chosen so that one entry fits and a second does not. The header takes 8 bytes and the entry
  // for Everyone 8 + 12 = 20, which leaves 8 of the 36. The Administrators entry would need 8 + 16
  // = 24.
  alignas(4) uint8_t acl[36];
  ASSERT_TRUE(InitializeAcl(reinterpret_cast<PACL>(acl), sizeof acl, ACL_REVISION));
  ASSERT_TRUE(
      AddAccessAllowedAce(reinterpret_cast<PACL>(acl), ACL_REVISION, KEY_READ, const_cast<uint8_t*>(kEveryone)));
  EXPECT_FALSE(AddAccessAllowedAce(reinterpret_cast<PACL>(acl), ACL_REVISION, KEY_ALL_ACCESS,
                                   const_cast<uint8_t*>(kAdministrators)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALLOTTED_SPACE_EXCEEDED));
  const uint8_t want[] = {
      2,    0, 36, 0, 1, 0, 0, 0,              // revision, size 36, one entry
      0,    0, 20, 0,                          // allowed, flags, entry size 20
      0x19, 0, 2,  0,                          // KEY_READ
      1,    1, 0,  0, 0, 0, 0, 1, 0, 0, 0, 0,  // Everyone
  };
  // Compares the 28 bytes in use, after the refused add, so that add must not have changed the
  // entry count. The size field still gives the whole 36-byte buffer and not the part in use.
  EXPECT_EQ(Bytes(acl, sizeof want), Bytes(want, sizeof want));
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(reinterpret_cast<PACL>(acl), 0, &ace));
  // The result points into the caller's list, just behind its 8-byte header, and is not a copy.
  // Index 1 is refused because the list counts a single entry.
  EXPECT_EQ(ace, acl + 8);
  EXPECT_FALSE(GetAce(reinterpret_cast<PACL>(acl), 1, &ace));
  SECURITY_DESCRIPTOR sd;
  EXPECT_FALSE(InitializeSecurityDescriptor(&sd, 2));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_REVISION));
}

TEST(Security, KeySecurityInTheSelfRelativeForm) {
  Descriptor d(kAdministrators, {{KEY_READ, kEveryone}});
  // Passing a descriptor at creation replaces the security that the key would otherwise inherit
  // from its parent.
  SECURITY_ATTRIBUTES sa{sizeof sa, &d.sd, FALSE};
  HKEY k;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Secured", 0, nullptr, 0, KEY_ALL_ACCESS, &sa, &k, nullptr),
            ERROR_SUCCESS);
  DWORD size = 0;
  // A null buffer asks for the size: header 20, owner 16 and access list 28 give 64. The second
  // call passes that figure back as the space available.
  EXPECT_EQ(RegGetKeySecurity(k, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, &size),
            ERROR_INSUFFICIENT_BUFFER);
  ASSERT_EQ(size, 64u);
  uint8_t buf[128];
  ASSERT_EQ(RegGetKeySecurity(k, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, buf, &size), ERROR_SUCCESS);
  // In the self-relative form the owner and list are given as offsets from the start of the block,
  // not as pointers, so the result can be copied as one piece.
  const uint8_t want[] = {
      1,  0, 0x04, 0x80,                                               // revision; self-relative, access list present
      20, 0, 0,    0,                                                  // owner at 20
      0,  0, 0,    0,                                                  // no group
      0,  0, 0,    0,                                                  // no system list
      36, 0, 0,    0,                                                  // access list at 36
      1,  2, 0,    0,    0,    0, 0, 5, 0x20, 0, 0, 0, 0x20, 2, 0, 0,  // Administrators
      2,  0, 28,   0,    1,    0, 0, 0,                                // list: 28 bytes, one entry
      0,  0, 20,   0,    0x19, 0, 2, 0,                                // allowed KEY_READ
      1,  1, 0,    0,    0,    0, 0, 1, 0,    0, 0, 0,                 // Everyone
  };
  EXPECT_EQ(Bytes(buf, size), Bytes(want, sizeof want));
  // The helpers read it back.
  BOOL present = FALSE, defaulted = TRUE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(buf, &present, &dacl, &defaulted));
  EXPECT_TRUE(present);
  // The helper has to turn the stored offset 36 into an address inside the buffer. The owner is
  // found at offset 20 in the same way.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(dacl), buf + 36);
  ASSERT_TRUE(GetSecurityDescriptorOwner(buf, &owner, &defaulted));
  EXPECT_EQ(static_cast<uint8_t*>(owner), buf + 20);
  // Only what is asked for.
  size = sizeof buf;
  ASSERT_EQ(RegGetKeySecurity(k, DACL_SECURITY_INFORMATION, buf, &size), ERROR_SUCCESS);
  // Without the 16 owner bytes, the header of 20 and the list of 28 remain.
  EXPECT_EQ(size, 48u);
  // A descriptor given back is taken as it is.
  Descriptor other(nullptr, {{KEY_ALL_ACCESS, kAdministrators}, {KEY_READ, kEveryone}});
  ASSERT_EQ(RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, &other.sd), ERROR_SUCCESS);
  size = sizeof buf;
  ASSERT_EQ(RegGetKeySecurity(k, DACL_SECURITY_INFORMATION, buf, &size), ERROR_SUCCESS);
  // Header 20, list header 8, then 8 + 16 for Administrators and 8 + 12 for Everyone: 72 bytes.
  // The new list replaces the old one and is not merged with it.
  EXPECT_EQ(size, 20u + 8 + 24 + 20);
  RegCloseKey(k);
}

TEST(Security, OrdinaryUsersReadTheMachineAndOwnTheirOwnKeys) {
  HKEY k;
  // Created under the default identity and without a descriptor, so the key has the inherited
  // security that carol is tested against below.
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
      ERROR_SUCCESS);
  RegCloseKey(k);
  As user("carol", false);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  // Access is decided at open according to the rights asked for: the same key that opens for
  // KEY_READ is refused for KEY_SET_VALUE.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_SET_VALUE, &k), ERROR_ACCESS_DENIED);
  EXPECT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared\\Mine", 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr),
      ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared"), ERROR_ACCESS_DENIED);
  // A handle opened for reading cannot write.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_READ, &k), ERROR_SUCCESS);
  const DWORD v = 1;
  EXPECT_EQ(RegSetValueExW(k, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  // A predefined root is not exempt, although the caller never opened it with particular rights.
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
            ERROR_ACCESS_DENIED);
  RegCloseKey(k);
  // Creating below an open key takes that handle's right to.
  As admin("carol", true);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_READ, &k), ERROR_SUCCESS);
  HKEY sub;
  // Carol is an administrator by now and could create the key through a path from the root. The
  // refusal comes from the handle, which was opened with KEY_READ alone.
  EXPECT_EQ(RegCreateKeyExW(k, u"Sub", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_CREATE_SUB_KEY, &k), ERROR_SUCCESS);
  // One call creates both missing levels. The handle's KEY_CREATE_SUB_KEY right is enough,
  // although it carries no right to read.
  EXPECT_EQ(RegCreateKeyExW(k, u"Sub\\Deeper", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_SUCCESS);
  RegCloseKey(sub);
  RegCloseKey(k);
  As back("carol", false);
  // The user's own hive is theirs.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Carol", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(k, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(k);
  // Nobody else's.
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, u"user\\Software", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST(Security, TakingOwnershipOfAKeyThatRefusesEveryone) {
  // A key that only SYSTEM may touch.
  {
    // The block ends this identity before the checks that follow, which have to run as somebody
    // the list does not name.
    As system("SYSTEM", true);
    Descriptor d(kSystem, {{KEY_ALL_ACCESS, kSystem}});
    SECURITY_ATTRIBUTES sa{sizeof sa, &d.sd, FALSE};
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Locked", 0, nullptr, 0, KEY_ALL_ACCESS, &sa, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  HKEY k;
  // The three rights are tried one by one, because the later steps gain them separately:
  // WRITE_OWNER through the privilege, WRITE_DAC through ownership.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Locked", 0, KEY_READ, &k), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Locked", 0, WRITE_OWNER, &k), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Locked", 0, WRITE_DAC, &k), ERROR_ACCESS_DENIED);

  // An administrator enables the take-ownership privilege, makes the
  // Administrators the owner, and then may rewrite the list.
  HANDLE token;
  // The value -1 is the pseudo handle for the current process, which needs no closing. The token
  // does, and is closed at the end.
  ASSERT_TRUE(OpenProcessToken(reinterpret_cast<HANDLE>(intptr_t(-1)), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  // The identifier starts as zero and is filled in by the lookup below, because privileges are
  // adjusted by number and not by name.
  TOKEN_PRIVILEGES tp{1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_TAKE_OWNERSHIP_NAME, &tp.Privileges[0].Luid));
  TOKEN_PRIVILEGES previous{};
  DWORD len = 0;
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, sizeof previous, &previous, &len));
  // The adjust call returns TRUE even when it could not enable everything asked for, so the last
  // error has to be checked as well.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  // The former state lists the privileges that were changed. Attributes of 0 show that this one
  // was held but disabled, which explains the refusals above.
  EXPECT_EQ(previous.PrivilegeCount, 1u);
  EXPECT_EQ(previous.Privileges[0].Attributes, 0u);

  // The access list is still the one that names SYSTEM alone, so it is the enabled privilege that
  // grants this right.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Locked", 0, WRITE_OWNER, &k), ERROR_SUCCESS);
  Descriptor owner(kAdministrators, {});
  EXPECT_EQ(RegSetKeySecurity(k, OWNER_SECURITY_INFORMATION, &owner.sd), ERROR_SUCCESS);
  EXPECT_EQ(RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, &owner.sd), ERROR_ACCESS_DENIED);  // not asked at open
  // Nobody may make SYSTEM the owner but SYSTEM (or a restorer).
  Descriptor toSystem(kSystem, {});
  // The handle has WRITE_OWNER, so it is the choice of owner that is refused here, with a
  // different error from a missing right.
  EXPECT_EQ(RegSetKeySecurity(k, OWNER_SECURITY_INFORMATION, &toSystem.sd), ERROR_INVALID_OWNER);
  RegCloseKey(k);

  // Back to the former state: the owner's rights stay.
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  // With the privilege disabled again, WRITE_OWNER is refused as before. Being an owner does not
  // bring that right.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Locked", 0, WRITE_OWNER, &k), ERROR_ACCESS_DENIED);
  // The list still grants the Administrators nothing. An owner may read and rewrite the list
  // regardless, so this open also proves that the change of owner was stored.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Locked", 0, READ_CONTROL | WRITE_DAC, &k), ERROR_SUCCESS);
  Descriptor open(nullptr, {{KEY_ALL_ACCESS, kAdministrators}});
  EXPECT_EQ(RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, &open.sd), ERROR_SUCCESS);
  RegCloseKey(k);
  // Full access now comes from the new list alone, with neither the privilege nor ownership
  // needed.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Locked", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  CloseHandle(token);
}

TEST(Security, OrdinaryUsersHoldNoOwnershipPrivilege) {
  As user("dave", false);
  HANDLE token;
  ASSERT_TRUE(OpenProcessToken(reinterpret_cast<HANDLE>(intptr_t(-1)), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES tp{1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "SeTakeOwnershipPrivilege", &tp.Privileges[0].Luid));
  TOKEN_PRIVILEGES previous{};
  DWORD len = 0;
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, sizeof previous, &previous, &len));
  // Dave does not hold the privilege at all, so the call returns TRUE with this error. Nothing
  // changed, and the former state is therefore empty.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ALL_ASSIGNED));
  EXPECT_EQ(previous.PrivilegeCount, 0u);
  // Giving back an empty former state is valid and changes nothing. It also has to replace the
  // earlier last error with success.
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  LUID luid;
  EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_SUCH_PRIVILEGE));
  // Without TOKEN_ADJUST_PRIVILEGES nothing changes.
  HANDLE query;
  ASSERT_TRUE(OpenProcessToken(reinterpret_cast<HANDLE>(intptr_t(-1)), TOKEN_QUERY, &query));
  // Here the call itself fails, unlike the case of a privilege that is not held, because the token
  // handle lacks the right to adjust.
  EXPECT_FALSE(AdjustTokenPrivileges(query, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(query);
  CloseHandle(token);
  // The owner of a key can only become the user itself.
  HKEY k;
  // Dave has full access to a key in his own hive, WRITE_OWNER included, so the refusal below is
  // about the proposed owner and not about the handle.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Dave", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  Descriptor admins(kAdministrators, {});
  EXPECT_EQ(RegSetKeySecurity(k, OWNER_SECURITY_INFORMATION, &admins.sd), ERROR_INVALID_OWNER);
  RegCloseKey(k);
}

}  // namespace
