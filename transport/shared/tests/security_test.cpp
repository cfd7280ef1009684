/*
 * These tests check the helpers behind shared kernel objects: the security attributes that let
 * other processes open them, the switching of privileges, and the text of the error boxes. The
 * fixture replaces the message box with a hook that records each caption and text and answers
 * IDOK, so a failure report becomes data that a test can count. The first test reads the access
 * list entry by entry and then proves it by opening a named mutex. The others provoke failures and
 * compare what was recorded or formatted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <plat/prompts.h>
#include <plat/root.h>
#include <plat/text.h>
#include <transport/security.h>

namespace {

struct Box {
  std::string caption, text;
};

class Security : public ::testing::Test {
 protected:
  plat::prompts::ScopedMessageBoxHook hook{[this](std::u16string_view caption, std::u16string_view text, UINT) {
    boxes.push_back(Box{plat::ToUtf8(caption), plat::ToUtf8(text)});
    return IDOK;
  }};
  std::vector<Box> boxes;
};

TEST_F(Security, AttributesGrantSystemAdministratorsAndAuthenticatedUsers) {
  SECURITY_ATTRIBUTES sa{};
  TransportDescriptor sd{};
  ASSERT_TRUE(SetSecurityAttributes(&sa, &sd));
  EXPECT_EQ(sa.nLength, sizeof(SECURITY_ATTRIBUTES));
  EXPECT_TRUE(sa.bInheritHandle);
  EXPECT_EQ(sa.lpSecurityDescriptor, &sd.descriptor);
  BOOL present = FALSE, defaulted = TRUE;
  PACL acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(&sd.descriptor, &present, &acl, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_EQ(acl->AceCount, 3);
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  // sub1 is 0 where count is 1: AllocateAndInitializeSid uses only the first count
  // sub-authorities, so the rest are placeholders.
  struct Want {
    BYTE count;
    DWORD sub0, sub1;
    bool full;
  } wants[] = {{1, SECURITY_LOCAL_SYSTEM_RID, 0, true},
               {2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, true},
               {1, SECURITY_AUTHENTICATED_USER_RID, 0, false}};
  for (DWORD i = 0; i < 3; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(acl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    PSID want = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, wants[i].count, wants[i].sub0, wants[i].sub1, 0, 0, 0, 0, 0, 0, &want));
    EXPECT_TRUE(EqualSid(&allowed->SidStart, want)) << i;
    FreeSid(want);
    EXPECT_EQ((allowed->Mask & GENERIC_ALL) != 0, wants[i].full) << i;
    // GENERIC_ALL is a bit of its own in the mask, so the four specific rights are tested
    // separately, and the third entry must carry them without it.
    EXPECT_EQ(allowed->Mask & (SYNCHRONIZE | MUTEX_MODIFY_STATE | FILE_MAP_READ | FILE_MAP_WRITE),
              DWORD(SYNCHRONIZE | MUTEX_MODIFY_STATE | FILE_MAP_READ | FILE_MAP_WRITE))
        << i;
  }
  // A mutex made with them opens by name.
  HANDLE m = CreateMutexW(&sa, FALSE, u"Mutex_vcomm_test");
  ASSERT_NE(m, nullptr);
  // The second open must come while m is still held, because the name disappears with the last
  // handle to the mutex.
  HANDLE again = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, u"Mutex_vcomm_test");
  EXPECT_NE(again, nullptr);
  CloseHandle(again);
  CloseHandle(m);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Security, PrivilegesOnAndBack) {
  TOKEN_PRIVILEGES previous{};
  EXPECT_FALSE(TurnPrivilegeOn("SeNoSuchPrivilege", &previous));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "LookupPrivilegeValue() failure");
  // The nine characters compared end at the first digit, so a longer code that starts with 1
  // matches too.
  EXPECT_EQ(boxes[0].text.substr(0, 9), " error==1");
  // An ordinary user lacks the debug privilege: not assigned, and the restore still works.
  ASSERT_TRUE(plat::machine::Set("Admin", "0"));
  EXPECT_FALSE(TurnPrivilegeOn("SeDebugPrivilege", &previous));
  EXPECT_TRUE(RestorePrivileges(&previous));
  // Still the one box from the unknown name: a privilege that exists but is not held is refused
  // without a message.
  EXPECT_EQ(boxes.size(), 1u);
  HANDLE token = GetProcessToken();
  EXPECT_NE(token, nullptr);
  CloseHandle(token);
}

TEST_F(Security, TheBoxTextIsCutToItsBuffer) {
  char text[100];
  LastErrorText(32, text, sizeof text);
  // 99 characters and the terminator fill the 100 bytes exactly, so the message was cut and still
  // ended properly.
  EXPECT_EQ(std::strlen(text), 99u);
  EXPECT_EQ(std::string(text).substr(0, 23), " error==32 \n message==T");
  LastErrorText(5, text, sizeof text);
  EXPECT_EQ(std::string(text), " error==5 \n message==Access is denied.\r\n");
}

}  // namespace
