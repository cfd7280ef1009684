/*
 * Checks that the process token's group list follows the machine's Admin setting and that token
 * queries respect the handle's access rights. The helper opens a new token on each call, reads its
 * groups and searches them, so running it before and after the setting changes shows the
 * difference.
 */
#include <gtest/gtest.h>

#include <vector>

#include <nt/kernel.h>
#include <nt/process.h>
#include <nt/security.h>
#include <plat/root.h>

namespace {

// Whether the process token's groups hold the built-in Administrators alias.
bool TokenHasAdministrators() {
  // Only EXPECT checks are possible here, because gtest's ASSERT macros return without a value.
  HANDLE token = nullptr;
  HANDLE thread = nullptr;
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &thread));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_TOKEN));
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD need = 0;
  // The first call, with no buffer, fails on purpose and reports the size that the second call
  // needs.
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &need));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  std::vector<uint8_t> buf(need);
  EXPECT_TRUE(GetTokenInformation(token, TokenGroups, buf.data(), need, &need));
  auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buf.data());
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                       0, &admins));
  bool found = false;
  // The loop does not return on a match, so the SID and the token are released either way.
  for (DWORD i = 0; i < groups->GroupCount; ++i) found |= EqualSid(groups->Groups[i].Sid, admins) != 0;
  FreeSid(admins);
  CloseHandle(token);
  return found;
}

TEST(Token, GroupsFollowTheMachinesAdministratorSetting) {
  EXPECT_TRUE(TokenHasAdministrators());
  ASSERT_TRUE(plat::machine::Set("Admin", "0"));
  EXPECT_FALSE(TokenHasAdministrators());
}

TEST(Token, QueryNeedsTheQueryRight) {
  HANDLE token = nullptr;
  // A valid handle without TOKEN_QUERY gives access denied; the same handle after closing gives
  // invalid handle.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
  uint8_t buf[256];
  DWORD need = 0;
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buf, sizeof buf, &need));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(token);
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buf, sizeof buf, &need));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace
