// The port monitor and the parallel-port driver service routines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <nt/registry.h>
#include <nt/services.h>
#include <nt/spooler.h>
#include <plat/clock.h>
#include <plat/root.h>

#include "errors.h"
#include "ioinstall.h"
#include "routine_fixture.h"
#include "servicecontext.h"
#include "systemerror.h"

namespace {

constexpr char16_t kDriver[] = u"QZECP";

// The helpers read the service key and the service manager directly, so the tests check what the
// routines left on the machine and not just what they returned.
class IoRoutines : public RoutineTest {
 protected:
  void SetUp() override {
    RoutineTest::SetUp();
    // The stored symbol and kDriver hold the same name, so routines that find their service
    // through the symbol act on the one the helpers below look at by default.
    ASSERT_TRUE(StoreSymbol(u"QZECP", kDriver, u"string", false));
  }
  // The driver's image, which a start needs.
  void PutImage(const std::u16string& name = kDriver) {
    // WriteFile needs the directory on the host, so it is created first. A failing ASSERT here
    // leaves PutImage but not the test that called it.
    std::string dir;
    ASSERT_EQ(plat::path::ToHost(u"C:\\WINNT\\System32\\drivers", &dir), 0u);
    std::filesystem::create_directories(dir);
    WriteFile(u"C:\\WINNT\\System32\\drivers\\" + name + u".SYS", "driver");
  }
  static std::u16string KeyPath(const std::u16string& name = kDriver) {
    return std::u16string(SERVICES_KEYW) + u"\\" + name;
  }
  // 0xDEAD means the key could not be opened, 0xBAD that it opened but gave no such value. Neither
  // equals a number the tests expect, so a missing entry fails the comparison.
  static DWORD Number(const char16_t* value) {
    HKEY k;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return 0xDEAD;
    DWORD v = 0xBAD, type = 0, size = sizeof(v);
    RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<LPBYTE>(&v), &size);
    RegCloseKey(k);
    return v;
  }
  static std::u16string Text(const char16_t* value) {
    HKEY k;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return u"<no key>";
    WCHAR buf[300] = {};
    // The size leaves out the last two of the 600 bytes. The zeroed buffer therefore still ends in
    // a terminator when the stored text has none.
    DWORD type = 0, size = sizeof(buf) - 2;
    RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
    RegCloseKey(k);
    return buf;
  }
  // Opens the key without creating it, so a routine that registers the service has to run first.
  static void SetVersion(const char16_t* version) {
    HKEY k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    std::u16string v(version);
    // The length is in bytes and counts the terminator: "010203" gives (6 + 1) * 2 = 14.
    RegSetValueExW(k, u"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), DWORD((v.size() + 1) * 2));
    RegCloseKey(k);
  }
  // Returns 0 when the service cannot be opened or queried. No real service state has that number,
  // since SERVICE_STOPPED is 1.
  static DWORD State() {
    SC_HANDLE m = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE s = OpenServiceW(m, kDriver, SERVICE_QUERY_STATUS);
    SERVICE_STATUS st{};
    const BOOL ok = s && QueryServiceStatus(s, &st);
    if (s) CloseServiceHandle(s);
    CloseServiceHandle(m);
    return ok ? st.dwCurrentState : 0;
  }
};

TEST_F(IoRoutines, NeedInstallOnAMachineWithoutTheServiceCreatesAnAutomaticKernelDriver) {
  // The question itself registers the service: nothing else in this test does, and the values read
  // below come from that call. The state is then stopped, because registering does not start the
  // driver.
  EXPECT_EQ(DoesQZECPNeedInstall(), 1);
  EXPECT_EQ(Number(u"Type"), DWORD(SERVICE_KERNEL_DRIVER));
  EXPECT_EQ(Number(u"Start"), DWORD(SERVICE_AUTO_START));
  EXPECT_EQ(Number(u"ErrorControl"), DWORD(SERVICE_ERROR_NORMAL));
  EXPECT_EQ(Text(u"Group"), u"Base");
  EXPECT_EQ(Text(u"ImagePath"), u"\\SystemRoot\\System32\\drivers\\QZECP.SYS");
  EXPECT_EQ(State(), DWORD(SERVICE_STOPPED));
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(IoRoutines, NeedInstallComparesTheRunningDriversVersion) {
  PutImage();
  // The start comes first for two reasons: a freshly registered service that does not run answers
  // 1 without any version symbol, and SetVersion needs the key that the start leaves behind.
  ASSERT_EQ(StartQZECP(), 1);
  ASSERT_EQ(State(), DWORD(SERVICE_RUNNING));
  // A wanted version that is not older gives 1: 010203 over 010100 is installed, over 010300 it is
  // not. The seven characters 0103000 do not count as a version, so they do not hold the install
  // back.
  struct Case {
    const char16_t* installed;  // null: no value
    const char16_t* wanted;
    int result;
  } cases[] = {
      {u"010203", u"010203", 1},   // an equal version is installed again
      {u"010300", u"010203", 0},
      {u"010100", u"010203", 1},
      {nullptr, u"010203", 1},     // reads as 000000
      {u"0103000", u"010203", 1},  // longer than six: read as missing
  };
  for (const Case& c : cases) {
    if (c.installed) SetVersion(c.installed);
    // The last argument is true because the name is already in the table from the second round on.
    ASSERT_TRUE(StoreSymbol(u"QZECPVERSION", c.wanted, u"string", true));
    EXPECT_EQ(DoesQZECPNeedInstall(), c.result) << (c.installed ? Narrow(c.installed) : "none");
  }
}

TEST_F(IoRoutines, NeedInstallWithoutTheVersionSymbolReportsIt) {
  PutImage();
  ASSERT_EQ(StartQZECP(), 1);
  // This 0 is a failure, yet it is the same number as for a newer installed driver. The reported
  // error is what tells the two apart.
  EXPECT_EQ(DoesQZECPNeedInstall(), 0);
  EXPECT_EQ(Errors().back(), "The install script does not give the port driver's version (QZECPVERSION).");
}

TEST_F(IoRoutines, MissingServiceNameFailsQuietlyOrWithTheRoutinesMessage) {
  // The table is rebuilt through EngineTest::SetUp because the fixture's own SetUp would store the
  // service name again.
  DeleteSymbolTable();
  EngineTest::SetUp();
  EXPECT_EQ(DoesQZECPNeedInstall(), 0);
  EXPECT_EQ(ErrorCount(), 0u);
  EXPECT_EQ(StartQZECP(), 0);
  EXPECT_EQ(StopQZECP(), 0);
  // Comparing the whole list also shows that start and stop report one error apiece.
  EXPECT_EQ(Errors(), (std::vector<std::string>{"The port driver could not be started.",
                                                "The port driver could not be stopped."}));
}

TEST_F(IoRoutines, StartAndStopWalkTheServiceStates) {
  // On the virtual clock the stop stays pending until the test moves the time, so the checks in
  // between do not depend on how fast the machine is.
  plat::clock::SetVirtual(true, 5000);
  EXPECT_EQ(StartQZECP(), 0);  // no image yet
  PutImage();
  EXPECT_EQ(StartQZECP(), 1);
  EXPECT_EQ(StartQZECP(), 1);  // already running
  EXPECT_EQ(Is1284ByNameLoaded(kDriver), 1);
  EXPECT_EQ(StopQZECP(), 1);
  EXPECT_EQ(State(), DWORD(SERVICE_STOP_PENDING));
  EXPECT_EQ(Number(u"Start"), DWORD(SERVICE_AUTO_START));  // StopQZECP leaves it automatic
  EXPECT_EQ(Is1284ByNameLoaded(kDriver), 1);               // stopping still counts as loaded
  // Advancing by exactly the pending time is enough for the service to count as stopped.
  plat::clock::Advance(kServiceStopPendingMs);
  EXPECT_EQ(Is1284ByNameLoaded(kDriver), 0);
  plat::clock::SetVirtual(false);
}

TEST_F(IoRoutines, ServicesWithParametersSetTheStartTypeOnlyWhenTheyAct) {
  PutImage(u"Lpt1284");
  ASSERT_EQ(Start1284ByName(u"Lpt1284", SERVICE_DEMAND_START), 1);
  HKEY k;
  const std::u16string path = KeyPath(u"Lpt1284");
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  // Reads through the one handle opened above, so each call sees the value as it is at that
  // moment. The initial 0 is a start type this test does not expect.
  auto start = [&] {
    DWORD v = 0, type = 0, size = sizeof(v);
    RegQueryValueExW(k, u"Start", nullptr, &type, reinterpret_cast<LPBYTE>(&v), &size);
    return v;
  };
  EXPECT_EQ(start(), DWORD(SERVICE_DEMAND_START));
  plat::clock::SetVirtual(true, 0);
  // The service is running, so this stop has something to do and the start type moves from demand
  // to disabled.
  ASSERT_EQ(Stop1284ByName(u"Lpt1284", SERVICE_DISABLED), 1);
  EXPECT_EQ(start(), DWORD(SERVICE_DISABLED));
  // Until this moment the stop is still pending. The advance lets the next call meet a service
  // that no longer runs.
  plat::clock::Advance(kServiceStopPendingMs);
  // A service that does not run is left as it is.
  ASSERT_EQ(Stop1284ByName(u"Lpt1284", SERVICE_AUTO_START), 1);
  EXPECT_EQ(start(), DWORD(SERVICE_DISABLED));
  RegCloseKey(k);
  plat::clock::SetVirtual(false);
  // Each of them creates a missing service.
  EXPECT_EQ(Is1284ByNameLoaded(u"Fresh"), 0);
  EXPECT_EQ(Stop1284ByName(u"Fresher", SERVICE_DEMAND_START), 1);
  // The keys prove the registration, which the results do not show: the query answered 0 and the
  // stop answered 1.
  for (const char16_t* made : {u"Fresh", u"Fresher"}) {
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(made).c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
  }
}

TEST_F(IoRoutines, NamesThatDoNotFitOrLeaveTheDriverDirectoryAreRefused) {
  // One character more than fits. The two other names contain path separators, and since the
  // service name also forms the .SYS file's path, they would point elsewhere than the drivers
  // directory.
  const std::u16string tooLong(kServiceNameChars + 1, u'Q');
  for (const std::u16string& name : {tooLong, std::u16string(u"..\\evil"), std::u16string(u"a/b")}) {
    ServiceContext c;
    EXPECT_EQ(OpenOrCreateDriverService(c, name, true), 0) << Narrow(name);
    EXPECT_EQ(Start1284ByName(name, SERVICE_AUTO_START), 0);
  }
  // The table takes the long name, so the refusal below comes from the start routine and not from
  // StoreSymbol.
  EXPECT_TRUE(StoreSymbol(u"QZECP", tooLong, u"string", true));
  EXPECT_EQ(StartQZECP(), 0);
  EXPECT_EQ(Errors().back(), "The port driver could not be started.");
}

TEST_F(IoRoutines, CreationWaitsForTheDatabaseLockAndGivesUp) {
  // The clock starts at 0, so NowMs after the call is the time the routine spent waiting.
  plat::clock::SetVirtual(true, 0);
  SC_HANDLE m = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_LOCK held = LockServiceDatabase(m);
  ASSERT_NE(held, nullptr);
  ServiceContext c;
  EXPECT_EQ(OpenOrCreateDriverService(c, kDriver, true), 0);
  EXPECT_GE(plat::clock::NowMs(), uint64_t(kServiceLockWaitMs));
  // The upper bound allows two retry intervals beyond the limit, because the wait advances in
  // steps and may end past it.
  EXPECT_LT(plat::clock::NowMs(), uint64_t(kServiceLockWaitMs + 2 * kServiceLockRetryMs));
  UnlockServiceDatabase(held);
  ServiceContext after;
  EXPECT_EQ(OpenOrCreateDriverService(after, kDriver, true), 1);
  // With false a missing service is not created, so opening the unknown name fails although the
  // lock is free again.
  ServiceContext openOnly;
  EXPECT_EQ(OpenOrCreateDriverService(openOnly, u"Other", false), 0);
  CloseServiceHandle(m);
  plat::clock::SetVirtual(false);
}

TEST_F(IoRoutines, PortMonitorAddAndDeleteAcceptWhatIsAlreadySo) {
  ASSERT_TRUE(StoreSymbol(u"PortMonitorName", u"Brevant Port", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"PortMonitorDLL", u"brvmon.dll", u"string", false));
  // Removing a monitor that is absent and adding one that is present both count as success, so a
  // repeated install or uninstall step does not fail.
  EXPECT_EQ(DeletePortMonitor(), 1);  // not installed
  EXPECT_EQ(AddPortMonitor(), 1);
  EXPECT_EQ(AddPortMonitor(), 1);  // installed already
  EXPECT_EQ(DeletePortMonitor(), 1);
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(IoRoutines, PortMonitorFailuresCarryTheSystemsText) {
  ASSERT_TRUE(StoreSymbol(u"PortMonitorName", u"Brevant Port", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"PortMonitorDLL", u"brvmon.dll", u"string", false));
  ASSERT_EQ(AddPortMonitor(), 1);
  // A port that belongs to the monitor keeps it in use, which makes the spooler refuse the
  // removal.
  PORT_INFO_1W port{const_cast<LPWSTR>(u"BRV1:")};
  ASSERT_TRUE(AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&port), const_cast<LPWSTR>(u"Brevant Port")));
  EXPECT_EQ(DeletePortMonitor(), 0);
  EXPECT_EQ(Errors().back(), "The port monitor could not be removed: The specified print monitor is currently in use.\r\n");
}

TEST_F(IoRoutines, MissingMonitorSymbolsFailWithoutAMessage) {
  EXPECT_EQ(AddPortMonitor(), 0);
  EXPECT_EQ(DeletePortMonitor(), 0);
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(IoRoutines, IoLibraryNameFollowsTheKeyboard) {
  ASSERT_TRUE(StoreSymbol(u"NECIOName", u"necio.dll", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"QZIOName", u"qzio.dll", u"string", false));
  // Both library names are present, but without IsNEC there is nothing to choose by, and the
  // routine fails without reporting an error.
  EXPECT_EQ(SetupIOInstallName(), 0);  // IsNEC missing
  ASSERT_TRUE(StoreSymbol(u"IsNEC", u"FALSE", u"bool", false));
  EXPECT_EQ(SetupIOInstallName(), 1);
  EXPECT_EQ(Value(u"IODllName"), u"qzio.dll");
  // The second run has to replace the IODllName that the first one stored.
  ASSERT_TRUE(StoreSymbol(u"IsNEC", u"TRUE", u"bool", true));
  EXPECT_EQ(SetupIOInstallName(), 1);
  EXPECT_EQ(Value(u"IODllName"), u"necio.dll");
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(IoRoutines, SystemErrorTextIsTheLastErrorsAndKeepsIt) {
  SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
  WString text;
  EXPECT_TRUE(GetSystemErrorText(text));
  EXPECT_EQ(text, u"The printer driver is unknown.\r\n");
  // Fetching the text must leave the last error as it was, so code that reads it afterwards still
  // sees the original failure.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINTER_DRIVER));
  // A number without a system text empties the string, so the text from the call before does not
  // linger.
  SetLastError(4242);
  EXPECT_FALSE(GetSystemErrorText(text));
  EXPECT_EQ(text, u"");
}

}  // namespace
