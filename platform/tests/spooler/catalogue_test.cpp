// Drivers, ports and monitors.
#include <algorithm>
#include <cstring>

#include "spooler_fixture.h"

using namespace spooltest;

namespace {

// Tests the spooler's lists of ports, drivers and monitors through the Win32 calls that add,
// enumerate and delete them. Records does the usual two-step enumeration, asking for the size and
// then filling a buffer, and PortNames builds on it. The tests also cover how entries depend on
// each other: a port needs its monitor, a printer needs its driver and ports, and an entry in use
// cannot be deleted. The strings in the returned records point into the caller's buffer, so it
// must outlive them.
template <typename Info, typename Enum>
std::vector<Info> Records(Enum&& enumerate, std::vector<uint8_t>* buf) {
  DWORD needed = 0, n = 0;
  // With no buffer, success means there is nothing to list, so n stays 0 and the second call is
  // skipped. Otherwise the failure must be the one that reports the needed size.
  if (!enumerate(nullptr, 0, &needed, &n)) {
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    buf->assign(needed, 0);
    EXPECT_TRUE(enumerate(buf->data(), needed, &needed, &n));
  }
  std::vector<Info> out(n);
  // The bytes are copied into properly typed records because the buffer is a plain byte array.
  // Only the structs at its front are copied, not the strings behind them.
  if (n) std::memcpy(out.data(), buf->data(), n * sizeof(Info));
  return out;
}

std::vector<std::u16string> PortNames() {
  std::vector<uint8_t> buf;
  auto ports = Records<PORT_INFO_1W>(
      [](LPBYTE b, DWORD s, LPDWORD need, LPDWORD n) { return EnumPortsW(nullptr, 1, b, s, need, n); }, &buf);
  std::vector<std::u16string> names;
  // Each name is copied into its own string here, since buf is gone once the function returns.
  for (auto& p : ports) names.push_back(p.pName);
  return names;
}

BOOL AddPort(const char16_t* name, const char16_t* monitor = u"Local Port") {
  PORT_INFO_1W p{W(name)};
  return AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&p), W(monitor));
}

BOOL AddMonitor(const char16_t* name, const char16_t* dll = u"brvlm.DLL") {
  MONITOR_INFO_2W m{W(name), nullptr, W(dll)};
  return AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&m));
}

TEST(Ports, NewMachineHasTheBuiltInPortsInOrder) {
  std::vector<std::u16string> builtIn = {u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:", u"COM2:", u"COM3:", u"COM4:", u"FILE:"};
  EXPECT_EQ(PortNames(), builtIn);
  std::vector<uint8_t> buf;
  auto two = Records<PORT_INFO_2W>(
      [](LPBYTE b, DWORD s, LPDWORD need, LPDWORD n) { return EnumPortsW(nullptr, 2, b, s, need, n); }, &buf);
  ASSERT_EQ(two.size(), 8u);
  EXPECT_EQ(Str(two[0].pMonitorName), u"Local Port");
  DWORD needed = 0, n = 0;
  EXPECT_FALSE(EnumPortsW(nullptr, 3, nullptr, 0, &needed, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

TEST(Ports, AddAndDelete) {
  AddDriver();
  ASSERT_TRUE(AddPort(u"LPT4:")) << GetLastError();
  EXPECT_EQ(PortNames().back(), u"LPT4:");
  EXPECT_FALSE(AddPort(u"lpt4:"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(AddPort(u"LPT5:", u"No Monitor"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINT_MONITOR));
  // A comma separates the ports in a printer's port list, as in the pool below, so a port name may
  // not hold one.
  EXPECT_FALSE(AddPort(u"A,B"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // The pool prints to two ports, which makes LPT4: busy although it is only the second in the
  // list.
  ASSERT_EQ(AddPrinter(u"Pool", u"LPT2:,LPT4:"), 0u);
  EXPECT_FALSE(DeletePortW(nullptr, nullptr, W(u"LPT4:")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));
  EXPECT_TRUE(DeletePortW(nullptr, nullptr, W(u"LPT3:")));
  EXPECT_FALSE(DeletePortW(nullptr, nullptr, W(u"LPT3:")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PORT));
  auto names = PortNames();
  // Eight built-in ports plus LPT4: less LPT3: leaves eight, so the count alone would not show
  // which one went.
  EXPECT_EQ(names.size(), 8u);
  EXPECT_EQ(std::count(names.begin(), names.end(), u"LPT3:"), 0);
}

TEST(Drivers, RecordedAtLevelThreeAndListed) {
  DRIVER_INFO_3W d{};
  d.cVersion = 2;
  d.pName = W(u"Brevant 990 Series");
  d.pEnvironment = W(u"Windows NT x86");
  d.pDriverPath = W(u"ddipers.DLL");
  d.pDataFile = W(u"brv990.qzc");
  d.pConfigFile = W(u"drvui.DLL");
  // The list ends with an empty string: the literal writes one null after the last name and the
  // compiler adds the other.
  d.pDependentFiles = W(u"vpcore.DLL\0comsvc.DLL\0");
  d.pMonitorName = W(u"QZ Mirrak Language Monitor");
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
  AddDriver(u"Another");
  std::vector<uint8_t> buf;
  auto drivers = Records<DRIVER_INFO_3W>(
      [](LPBYTE b, DWORD s, LPDWORD need, LPDWORD n) { return EnumPrinterDriversW(nullptr, nullptr, 3, b, s, need, n); },
      &buf);
  ASSERT_EQ(drivers.size(), 2u);
  // Another was added second but is listed first, so the list does not follow the order of adding.
  EXPECT_EQ(Str(drivers[0].pName), u"Another");
  const DRIVER_INFO_3W& r = drivers[1];
  EXPECT_EQ(r.cVersion, 2u);
  EXPECT_EQ(Str(r.pEnvironment), u"Windows NT x86");
  EXPECT_EQ(Str(r.pDataFile), u"brv990.qzc");
  // The explicit length is needed because a plain string would stop at the first null. Two names
  // of 10 characters with a null each make 22, and the closing null makes 23.
  EXPECT_EQ(std::u16string(r.pDependentFiles, 23), std::u16string(u"vpcore.DLL\0comsvc.DLL\0\0", 23));
  EXPECT_EQ(Str(r.pMonitorName), u"QZ Mirrak Language Monitor");
  EXPECT_EQ(Str(r.pDefaultDataType), u"");
  // The rest of the record is still the one accepted above, so the missing data file alone causes
  // the refusal.
  d.pDataFile = nullptr;
  EXPECT_FALSE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Drivers, DeleteRefusesUnknownAndUsed) {
  AddDriver();
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, W(u"Unknown")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINTER_DRIVER));
  ASSERT_EQ(AddPrinter(u"P"), 0u);
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, W(kDriver)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINTER_DRIVER_IN_USE));
  HANDLE h = Open(u"P");
  // Deleting the only printer that uses the driver frees it, so the same delete call that was
  // refused above now succeeds.
  ASSERT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
  EXPECT_TRUE(DeletePrinterDriverW(nullptr, nullptr, W(kDriver)));
  // AddPrinter returns the error code itself, with 0 for success, so GetLastError is not needed
  // here.
  EXPECT_EQ(AddPrinter(u"P"), DWORD(ERROR_UNKNOWN_PRINTER_DRIVER));
}

TEST(Monitors, AddOnceDeleteWhenUnused) {
  ASSERT_TRUE(AddMonitor(u"QZ Mirrak Language Monitor")) << GetLastError();
  // Differs from the first name only in case, so monitor names are compared without regard to it.
  EXPECT_FALSE(AddMonitor(u"qz mirrak language monitor"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_MONITOR_ALREADY_INSTALLED));
  EXPECT_FALSE(AddMonitor(u"No Library", u""));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(AddPort(u"BRV1:", u"QZ Mirrak Language Monitor"));
  EXPECT_FALSE(DeleteMonitorW(nullptr, nullptr, W(u"QZ Mirrak Language Monitor")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_MONITOR_IN_USE));
  // The port has to go first, because a monitor stays in use while a port belongs to it.
  ASSERT_TRUE(DeletePortW(nullptr, nullptr, W(u"BRV1:")));
  EXPECT_TRUE(DeleteMonitorW(nullptr, nullptr, W(u"QZ Mirrak Language Monitor")));
  EXPECT_FALSE(DeleteMonitorW(nullptr, nullptr, W(u"QZ Mirrak Language Monitor")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINT_MONITOR));
  // The built-in ports hold this monitor, so it is in use even though the test added none to it.
  EXPECT_FALSE(DeleteMonitorW(nullptr, nullptr, W(u"Local Port")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_MONITOR_IN_USE));
}

TEST(Catalogue, OrdinaryUsersReadButDoNotChange) {
  // Stays in scope to the end of the test, so each call below runs as an ordinary user.
  AsOrdinaryUser user;
  EXPECT_EQ(PortNames().size(), 8u);
  EXPECT_FALSE(AddPort(u"LPT4:"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeletePortW(nullptr, nullptr, W(u"LPT1:")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(AddMonitor(u"M"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  DRIVER_INFO_3W d{};
  d.pName = W(u"D");
  // The file fields are filled in because a null data file is refused as an invalid parameter,
  // which could hide the access check.
  d.pDriverPath = d.pDataFile = d.pConfigFile = W(u"x");
  EXPECT_FALSE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

}  // namespace
