// The service control manager: the database key, start, stop through
// STOP_PENDING, start types, the database lock and name rules.
#include <gtest/gtest.h>

#include <string>

#include <nt/debug.h>
#include <nt/file.h>
#include <nt/memory.h>
#include <nt/registry.h>
#include <nt/services.h>
#include <plat/clock.h>
#include <plat/root.h>
#include <plat/testing.h>

namespace {

// The path as a driver's key holds it. The service manager resolves it to the C:\WINNT file that
// PutImage makes, so the two must change together.
constexpr const char16_t* kImage = u"\\SystemRoot\\System32\\drivers\\QZTEST.SYS";

// Gives each test its own root, an open service manager and a virtual clock. root_ is a member, so
// it exists before SetUp opens the manager and goes after TearDown has closed it.
class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    // With virtual time a pending stop lasts until the test calls Advance, so no test has to sleep
    // or race the clock.
    plat::clock::SetVirtual(true, 1000);
    scm_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(scm_, nullptr) << GetLastError();
  }
  void TearDown() override {
    CloseServiceHandle(scm_);
    plat::clock::SetVirtual(false);
  }

  // Returns the service handle, which the caller closes, or null with the reason in GetLastError.
  // It does not need the driver file, which is first looked for at start. The dependency argument
  // u"\0" is an empty double-terminated list.
  SC_HANDLE Create(const char16_t* name, DWORD start = SERVICE_AUTO_START) {
    return CreateServiceW(scm_, name, nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, start,
                          SERVICE_ERROR_NORMAL, kImage, u"Base", nullptr, u"\0", nullptr, nullptr);
  }
  // An empty file is enough, as starting a service here needs just its presence. The directory
  // call goes unchecked because the directory may already exist; if it is truly missing, the file
  // creation fails and is reported.
  static void PutImage() {
    CreateDirectoryW(u"C:\\WINNT\\System32\\drivers", nullptr);
    HANDLE f = CreateFileW(u"C:\\WINNT\\System32\\drivers\\QZTEST.SYS", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
  }
  // Asks the manager anew on each call, so it also shows changes made by time or through another
  // handle. Checks the service type on the way.
  static DWORD State(SC_HANDLE s) {
    SERVICE_STATUS st{};
    EXPECT_TRUE(QueryServiceStatus(s, &st)) << GetLastError();
    EXPECT_EQ(st.dwServiceType, DWORD(SERVICE_KERNEL_DRIVER));
    return st.dwCurrentState;
  }
  // Reads the registry directly, so that the tests check what was recorded and not what the
  // service calls say about it. A key that does not open gives 0xDEAD, a number no test expects.
  static DWORD KeyNumber(const char16_t* name, const char16_t* value) {
    std::u16string path = std::u16string(SERVICES_KEYW) + u"\\" + name;
    HKEY k;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return 0xDEAD;
    DWORD v = 0, type = 0, size = sizeof(v);
    RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<LPBYTE>(&v), &size);
    RegCloseKey(k);
    return v;
  }
  static std::u16string KeyText(const char16_t* name, const char16_t* value) {
    std::u16string path = std::u16string(SERVICES_KEYW) + u"\\" + name;
    HKEY k;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return u"<no key>";
    // Zeroed so that the text ends properly even if the stored data has no terminator.
    WCHAR buf[300] = {};
    DWORD type = 0, size = sizeof(buf);
    RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
    RegCloseKey(k);
    return buf;
  }

  plat::testing::TempRoot root_;
  SC_HANDLE scm_ = nullptr;
};

TEST_F(Services, CreatedDriverIsRecordedInItsServicesKey) {
  SC_HANDLE s = Create(u"QzTest");
  ASSERT_NE(s, nullptr) << GetLastError();
  EXPECT_EQ(KeyNumber(u"QzTest", u"Type"), DWORD(SERVICE_KERNEL_DRIVER));
  EXPECT_EQ(KeyNumber(u"QzTest", u"Start"), DWORD(SERVICE_AUTO_START));
  EXPECT_EQ(KeyNumber(u"QzTest", u"ErrorControl"), DWORD(SERVICE_ERROR_NORMAL));
  EXPECT_EQ(KeyText(u"QzTest", u"ImagePath"), kImage);
  EXPECT_EQ(KeyText(u"QzTest", u"Group"), u"Base");
  EXPECT_EQ(State(s), DWORD(SERVICE_STOPPED));
  CloseServiceHandle(s);

  // The same name in another case is the same service: creating it again fails, and opening it by
  // that spelling works.
  EXPECT_EQ(Create(u"QZTEST"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_EXISTS));
  SC_HANDLE again = OpenServiceW(scm_, u"qztest", SERVICE_QUERY_STATUS);
  EXPECT_NE(again, nullptr);
  CloseServiceHandle(again);
}

TEST_F(Services, NamesAndParametersAreChecked) {
  struct Case {
    const char16_t* name;
    DWORD error;
  } cases[] = {
      {u"a/b", ERROR_INVALID_NAME}, {u"..\\x", ERROR_INVALID_NAME}, {u"", ERROR_INVALID_NAME},
      {u"Missing", ERROR_SERVICE_DOES_NOT_EXIST},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenServiceW(scm_, c.name, SERVICE_ALL_ACCESS), nullptr);
    // Says which name failed, narrowed unit by unit since the names are ASCII.
    EXPECT_EQ(GetLastError(), c.error) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }
  // Creation applies the name rule too, so a name that would reach below the services key is
  // refused before it is recorded.
  EXPECT_EQ(Create(u"a\\b"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
  // The name is valid here; the refusal is for the service type, since this is not a driver.
  EXPECT_EQ(CreateServiceW(scm_, u"Svc", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                           SERVICE_ERROR_NORMAL, kImage, nullptr, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenSCManagerW(nullptr, u"Other", SC_MANAGER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DATABASE_DOES_NOT_EXIST));
}

TEST_F(Services, StartNeedsTheImageThenRunsUntilStopped) {
  SC_HANDLE s = Create(u"QzTest");
  ASSERT_NE(s, nullptr);
  // Creation went through without the file, so its absence is first noticed here. After PutImage
  // the same handle starts without being opened again.
  EXPECT_FALSE(StartServiceW(s, 0, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  PutImage();
  ASSERT_TRUE(StartServiceW(s, 0, nullptr)) << GetLastError();
  EXPECT_EQ(State(s), DWORD(SERVICE_RUNNING));
  EXPECT_FALSE(StartServiceW(s, 0, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_ALREADY_RUNNING));

  SERVICE_STATUS st{};
  // The stop returns at once with the state it has begun, STOP_PENDING; a second stop during that
  // time is refused.
  ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(st.dwCurrentState, DWORD(SERVICE_STOP_PENDING));
  EXPECT_FALSE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
  // Pins the boundary to the millisecond: one before the end the service is still pending, and the
  // next makes it stopped. No call is needed to finish the stop.
  plat::clock::Advance(kServiceStopPendingMs - 1);
  EXPECT_EQ(State(s), DWORD(SERVICE_STOP_PENDING));
  plat::clock::Advance(1);
  EXPECT_EQ(State(s), DWORD(SERVICE_STOPPED));
  EXPECT_FALSE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_NOT_ACTIVE));
  // The service is stopped, yet the answer is not ERROR_SERVICE_NOT_ACTIVE: the control code is
  // checked before the state.
  EXPECT_FALSE(ControlService(s, 2, &st));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_SERVICE_CONTROL));
  CloseServiceHandle(s);
}

TEST_F(Services, StartTypeChangesAloneAndDisabledDoesNotStart) {
  // With the image in place, the failed start below can be due to the start type alone and not to
  // a missing file.
  PutImage();
  SC_HANDLE s = Create(u"QzTest");
  ASSERT_NE(s, nullptr);
  // SERVICE_NO_CHANGE and the null pointers leave their fields alone; the reads below check that
  // path and group survived.
  ASSERT_TRUE(ChangeServiceConfigW(s, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(KeyNumber(u"QzTest", u"Start"), DWORD(SERVICE_DISABLED));
  EXPECT_EQ(KeyText(u"QzTest", u"ImagePath"), kImage);
  EXPECT_EQ(KeyText(u"QzTest", u"Group"), u"Base");
  EXPECT_FALSE(StartServiceW(s, 0, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_DISABLED));
  CloseServiceHandle(s);
}

TEST_F(Services, StatesAreSharedByEveryHandle) {
  PutImage();
  SC_HANDLE a = Create(u"QzTest");
  ASSERT_NE(a, nullptr);
  // Opened under another spelling, so the state must belong to the service and not to the handle
  // or the name used.
  SC_HANDLE b = OpenServiceW(scm_, u"QZTEST", SERVICE_ALL_ACCESS);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(StartServiceW(a, 0, nullptr));
  EXPECT_EQ(State(b), DWORD(SERVICE_RUNNING));
  CloseServiceHandle(a);
  CloseServiceHandle(b);
  // A closed handle is refused and not closed twice.
  EXPECT_FALSE(CloseServiceHandle(b));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(Services, OneDatabaseLockAtATime) {
  SC_LOCK first = LockServiceDatabase(scm_);
  ASSERT_NE(first, nullptr) << GetLastError();
  // Even the process that holds the lock cannot take it again; it is not counted.
  EXPECT_EQ(LockServiceDatabase(scm_), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_DATABASE_LOCKED));
  ASSERT_TRUE(UnlockServiceDatabase(first));
  // A lock value is good for one unlock. Afterwards it is refused, and the database is free for
  // the next taker.
  EXPECT_FALSE(UnlockServiceDatabase(first));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_SERVICE_LOCK));
  SC_LOCK second = LockServiceDatabase(scm_);
  EXPECT_NE(second, nullptr);
  UnlockServiceDatabase(second);
}

TEST_F(Services, OrdinaryUserOnlyQueries) {
  // Made while the user still has full rights, so that there is a service to be refused.
  SC_HANDLE s = Create(u"QzTest");
  ASSERT_NE(s, nullptr);
  CloseServiceHandle(s);
  // From here on, opening a handle is judged as for an ordinary user. That is why the tests below
  // open a new manager handle instead of using scm_.
  plat::machine::Set("Admin", "0");
  EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  SC_HANDLE reader = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  ASSERT_NE(reader, nullptr);
  // The rights asked for decide: start is denied, while status alone is granted on the same
  // service.
  EXPECT_EQ(OpenServiceW(reader, u"QzTest", SERVICE_START), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  SC_HANDLE q = OpenServiceW(reader, u"QzTest", SERVICE_QUERY_STATUS);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(State(q), DWORD(SERVICE_STOPPED));
  // The handle carries just the query right. No image was put in place either, so
  // ERROR_ACCESS_DENIED shows that rights are checked before the file.
  EXPECT_FALSE(StartServiceW(q, 0, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseServiceHandle(q);
  CloseServiceHandle(reader);
}

TEST_F(Services, LockOfAnotherProcessHoldsUntilItDies) {
  const std::string answer = plat::root::Path() + "/lock-answer";
  plat::testing::Child holder("services_child", {"lock", answer});
  // The child writes this line after it has the lock. Without the wait, the attempt below could
  // come first and succeed.
  ASSERT_EQ(plat::testing::WaitForFileLine(answer), "locked");
  EXPECT_EQ(LockServiceDatabase(scm_), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_DATABASE_LOCKED));
  holder.Kill();
  // Kill just asks for the end. The lock is free for certain once the process has gone, so the
  // wait must come before the next attempt.
  holder.Wait();
  SC_LOCK mine = LockServiceDatabase(scm_);
  EXPECT_NE(mine, nullptr) << GetLastError();
  UnlockServiceDatabase(mine);
}

TEST_F(Services, AnotherProcessSeesTheState) {
  PutImage();
  SC_HANDLE s = Create(u"QzTest");
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(StartServiceW(s, 0, nullptr));
  const std::string answer = plat::root::Path() + "/state-answer";
  // The child opens the service by name in its own process, so the running state has to be kept
  // outside this one. The different case in the name is deliberate.
  plat::testing::Child reader("services_child", {"state", "qztest", answer});
  // The child returns 0 after writing its answer, so the line is complete when it is read.
  EXPECT_EQ(reader.Wait(), 0);
  EXPECT_EQ(plat::testing::WaitForFileLine(answer), std::to_string(SERVICE_RUNNING));
  CloseServiceHandle(s);
}

TEST(SystemMessages, WideTextsOfTheSystemTable) {
  struct Case {
    DWORD code;
    const char16_t* text;
  } cases[] = {
      {3006, u"The specified print monitor has already been installed.\r\n"},
      {1797, u"The printer driver is unknown.\r\n"},
      {1060, u"The specified service does not exist as an installed service.\r\n"},
  };
  for (const Case& c : cases) {
    // With the allocate flag the function stores a new buffer's address through the cast pointer.
    // The caller has to release it with LocalFree.
    LPWSTR text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, c.code, 0,
                                   reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr) << c.code;
    // The returned count leaves out the terminator, and the texts keep their closing CR LF.
    EXPECT_EQ(std::u16string_view(text, n), c.text);
    LocalFree(text);
  }
  WCHAR small[8];
  // A buffer of 8 gets 7 characters and a terminator: the text is cut, not refused.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 1797, 0, small, 8, nullptr), 7u);
  EXPECT_EQ(std::u16string_view(small), u"The pri");
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 4242, 0, small, 8, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
}

}  // namespace
