// The whole system installed from its setup medium on a fresh machine, as a
// user installs it: setupeng -B from a copy of the disk set on the hard
// disk puts every file, registry value, store entry, monitor, driver,
// printer, printer datum, attribute, service and link in place; the
// installed printer prints a page; the uninstall script the install wrote
// (against a golden copy) takes everything away again, but for what the
// uninstall documents it leaves.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nt/process.h>
#include <nt/propsheet.h>
#include <nt/profile.h>
#include <nt/sync.h>
#include <nt/user.h>
#include <nt/registry.h>
#include <nt/services.h>
#include <nt/spooler.h>
#include <plat/prompts.h>
#include <plat/root.h>
#include <plat/setup.h>
#include <plat/testing.h>
#include <plat/text.h>
#include <plat/ui.h>

#include "page_inks.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kPrinter[] = u"Brevant 1400C";
constexpr char kMediumWin[] = "C:\\BRVSETUP";
constexpr char kStreamWin[] = "C:\\out\\lpt1.prn";

std::string HostOf(const std::string& win) {
  std::string host;
  EXPECT_EQ(plat::path::ToHost(plat::ToUtf16(win), &host), 0u) << win;
  return host;
}

std::string ReadText(const std::string& host) {
  std::ifstream f(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

using e2e::Outcome;

// A program run as a process of its own; its standard error is kept.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args) {
  return e2e::RunProgram(program, args, "install-stderr.txt");
}

// What a machine holds: every file of its drives (bytes) and every registry
// value (type and bytes) by its full name.
struct Snapshot {
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> values;
};

void DumpKey(HKEY root, const std::u16string& path, std::map<std::string, std::string>& out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (DWORD i = 0;; ++i) {
    WCHAR name[512];
    DWORD nameSize = 512, type = 0, size = 0;
    if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::vector<BYTE> data(size + 2);
    DWORD got = DWORD(data.size());
    nameSize = 512;
    RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data.data(), &got);
    out[plat::ToUtf8(path) + "|" + plat::ToUtf8(std::u16string(name, nameSize))] =
        std::to_string(type) + ":" + std::string(data.begin(), data.begin() + got);
  }
  std::vector<std::u16string> subkeys;
  for (DWORD i = 0;; ++i) {
    WCHAR name[512];
    DWORD nameSize = 512;
    if (RegEnumKeyExW(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.emplace_back(name, nameSize);
  }
  RegCloseKey(key);
  for (const auto& s : subkeys) DumpKey(root, path.empty() ? s : path + u"\\" + s, out);
}

Snapshot Take() {
  Snapshot s;
  for (const auto& entry : fs::recursive_directory_iterator(plat::root::Path() + "/drive_c"))
    if (entry.is_regular_file()) s.files[entry.path().string().substr(plat::root::Path().size())] = ReadText(entry.path());
  DumpKey(HKEY_LOCAL_MACHINE, u"", s.values);
  std::map<std::string, std::string> user;
  DumpKey(HKEY_CURRENT_USER, u"", user);
  for (auto& [k, v] : user) s.values["HKCU\\" + k] = v;
  return s;
}

class InstalledSystem : public ::testing::Test {
 protected:
  // A machine as the system is installed on: the folders every such machine
  // has (which the layer does not make), a printer on LPT1 whose bytes land
  // in a file, and the disk set copied onto the hard disk.
  void SetUp() override { PrepareMachine(); }
  static void PrepareMachine() {
    for (const char* dir : {"C:\\WINNT\\Profiles\\All Users\\Start Menu\\Programs", "C:\\WINNT\\system32\\drivers",
                            "C:\\out"})
      fs::create_directories(HostOf(dir));
    std::ofstream(plat::root::Folder("ports") + "/LPT1.conf") << "Backend=file\nPath=drive_c/out/lpt1.prn\n";
    fs::copy(E2E_SETUP_MEDIUM, HostOf(kMediumWin), fs::copy_options::recursive);
  }

  static Outcome Install(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"-B"};
    args.insert(args.end(), more.begin(), more.end());
    return RunProgram(HostOf(std::string(kMediumWin) + "\\setupeng.exe"), args);
  }
  // The install with its dialogs, as a user starts it; the dialogs answer
  // from the root's scripts.
  static Outcome InstallWithDialogs() { return RunProgram(HostOf(std::string(kMediumWin) + "\\setupeng.exe"), {}); }

  // The uninstall script the install wrote, by its Windows name.
  static std::string UninstallScript() {
    for (const auto& entry : fs::directory_iterator(HostOf(kMediumWin))) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("uninst ", 0) == 0) return std::string(kMediumWin) + "\\" + name;
    }
    return {};
  }
  // The install's key: the uninstall script's name carries it.
  static std::string InstallKey() {
    const std::string script = UninstallScript();
    const size_t at = script.find("uninst ");
    return script.empty() ? std::string() : script.substr(at + 7, script.size() - at - 7 - 4);
  }
  // The uninstall as its shortcut starts it: the installed setup program.
  static Outcome Uninstall() {
    std::vector<std::string> args{"-U"};
    // The program rebuilds its command line from the words; -I takes the
    // rest up to the next switch, blanks included.
    const std::string script = "-I" + UninstallScript();
    size_t start = 0;
    for (size_t blank; (blank = script.find(' ', start)) != std::string::npos; start = blank + 1)
      args.push_back(script.substr(start, blank - start));
    args.push_back(script.substr(start));
    return RunProgram(HostOf("C:\\Brevant\\setupeng.exe"), args);
  }
  static std::string Log() { return ReadText(HostOf(std::string(kMediumWin) + "\\install.log")); }
};

std::u16string PrinterText(HANDLE printer, const char16_t* name, DWORD* typeOut = nullptr) {
  DWORD type = 0, needed = 0;
  std::vector<BYTE> data(1024);
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, data.data(), DWORD(data.size()), &needed) !=
      ERROR_SUCCESS)
    return u"<missing>";
  if (typeOut) *typeOut = type;
  std::u16string text(reinterpret_cast<const char16_t*>(data.data()), needed / 2);
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

std::string Profile(const char* file, const char* section, const char* key) {
  WCHAR value[256] = {};
  GetPrivateProfileStringW(plat::ToUtf16(section).c_str(), plat::ToUtf16(key).c_str(), u"<missing>", value, 256,
                           plat::ToUtf16(file).c_str());
  return plat::ToUtf8(plat::WideView(value));
}

// The key names of a profile section, one after the other.
std::string KeysOf(const char* file, const char* section) {
  WCHAR keys[1024] = {};
  const DWORD n = GetPrivateProfileStringW(plat::ToUtf16(section).c_str(), nullptr, u"", keys, 1024,
                                           plat::ToUtf16(file).c_str());
  std::u16string list(keys, n);
  std::replace(list.begin(), list.end(), u'\0', u' ');
  return plat::ToUtf8(list);
}

std::string RegistryText(const char16_t* key, const char16_t* name) {
  WCHAR value[512] = {};
  DWORD size = sizeof value, type = 0;
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return "<missing>";
  const LONG e = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(k);
  return e == ERROR_SUCCESS ? plat::ToUtf8(plat::WideView(value)) : "<missing>";
}

// Where the install puts each file of the medium.
std::string InstalledPath(const std::string& name) {
  auto ends = [&](const char* ext) {
    return name.size() > 4 && plat::EqualNoCase(plat::ToUtf16(name.substr(name.size() - 4)), plat::ToUtf16(ext));
  };
  if (name == "setupmsg.DLL" || name == "setupres.DLL" || name == "setupprj.DLL" || name == "langlist.INI" || ends(".exe")) return "C:\\Brevant\\" + name;
  if (ends(".QZC")) return "C:\\WINNT\\" + name;
  if (ends(".SYS")) return "C:\\WINNT\\system32\\drivers\\" + name;
  return "C:\\WINNT\\system32\\" + name;
}

TEST_F(InstalledSystem, BatchInstallPutsEverythingInPlaceAndItsUninstallTakesItAway) {
  const Snapshot before = Take();
  const Outcome install = Install();
  ASSERT_EQ(install.exit, 0) << install.err << Log();
  EXPECT_EQ(Log().find("FATAL"), std::string::npos) << Log();

  // Every file of the medium but the script is installed, byte for byte.
  for (const auto& entry : fs::directory_iterator(E2E_SETUP_MEDIUM)) {
    const std::string name = entry.path().filename().string();
    if (name == "setupeng.ini") continue;
    EXPECT_EQ(ReadText(HostOf(InstalledPath(name))), ReadText(entry.path())) << name;
  }
  // The port configuration: port LPT1 (0), model 1400.
  EXPECT_EQ(ReadText(HostOf("C:\\Brevant\\BVCP.CFG")), std::string("\x00\x00\x78\x05", 4));
  // Registry values and store entries; the per-printer word is two bytes.
  EXPECT_EQ(RegistryText(u"SOFTWARE\\Brevant", u"InstallPath"), "C:\\Brevant\\");
  EXPECT_EQ(RegistryText(u"SOFTWARE\\Brevant", u"Printer"), "Brevant 1400C");
  EXPECT_EQ(Profile("statmon.INI", "Brevant 1400C", "1QZCFileName"), "BRV1400.QZC");
  EXPECT_EQ(Profile("statmon.INI", "LPT1,Brevant 1400C", "2DSMEnable"), "0200");
  // The port monitor and the driver service.
  EXPECT_EQ(RegistryText(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Brevant Language Monitor", u"Driver"),
            "brvlmon.DLL");
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = manager ? OpenServiceW(manager, u"brvecp", SERVICE_ALL_ACCESS) : nullptr;
  SERVICE_STATUS status{};
  ASSERT_TRUE(service && QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwServiceType, DWORD(SERVICE_KERNEL_DRIVER));
  EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_RUNNING));
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  // The printer on its driver, with its attributes and printer data: the
  // values printer initialisation wrote (the capability file from the store
  // entry) and the script's.
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, nullptr));
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(printer, 2, info.data(), needed, &needed));
  const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  EXPECT_EQ(plat::ToUtf8(plat::WideView(p2->pDriverName)), "Brevant 1400C");
  EXPECT_EQ(plat::ToUtf8(plat::WideView(p2->pPortName)), "LPT1:");
  EXPECT_EQ(p2->Attributes & (PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_ENABLE_BIDI),
            DWORD(PRINTER_ATTRIBUTE_DEFAULT));
  DWORD type = 0;
  EXPECT_EQ(PrinterText(printer, u"SPLUserModePrinterDriver"), u"ddipers.DLL");
  EXPECT_EQ(PrinterText(printer, u"QZCFileName"), u"BRV1400.QZC");
  EXPECT_EQ(PrinterText(printer, u"Printer Model Name"), u"Brevant 1400C");
  EXPECT_NE(PrinterText(printer, u"Install Time"), u"<missing>");
  EXPECT_EQ(PrinterText(printer, u"Printer Key", &type), plat::ToUtf16(InstallKey()));
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(PrinterText(printer, u"Install Path"), u"C:\\Brevant\\");
  ClosePrinter(printer);
  // The driver and its files.
  DWORD count = 0;
  EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
  std::vector<BYTE> drivers(needed);
  ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 3, drivers.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  const auto* d3 = reinterpret_cast<const DRIVER_INFO_3W*>(drivers.data());
  EXPECT_EQ(plat::ToUtf8(plat::WideView(d3->pName)), "Brevant 1400C");
  EXPECT_EQ(plat::ToUtf8(plat::WideView(d3->pDriverPath)), "ddipers.DLL");
  EXPECT_EQ(plat::ToUtf8(plat::WideView(d3->pDataFile)), "BRV1400.QZC");
  EXPECT_EQ(plat::ToUtf8(plat::WideView(d3->pConfigFile)), "drvui.DLL");
  EXPECT_EQ(plat::ToUtf8(plat::WideView(d3->pMonitorName)), "Brevant Language Monitor");
  std::vector<std::string> dependent;
  for (const WCHAR* f = d3->pDependentFiles; f && *f; f += plat::WideView(f).size() + 1)
    dependent.push_back(plat::ToUtf8(plat::WideView(f)));
  EXPECT_EQ(dependent.size(), 18u);
  EXPECT_NE(std::find(dependent.begin(), dependent.end(), "vpcore.DLL"), dependent.end());
  // The links, to the configuration tool and to the uninstall.
  const std::string group = "C:\\WINNT\\Profiles\\All Users\\Start Menu\\Programs\\Brevant\\";
  EXPECT_NE(ReadText(HostOf(group + "Brevant Configuration.lnk")).find("C:\\Brevant\\cfgtool.exe"), std::string::npos);
  EXPECT_NE(ReadText(HostOf(group + "Uninstall Brevant.lnk")).find("-U -I" + UninstallScript()), std::string::npos);

  // The uninstall script, the install's key masked.
  std::string script = ReadText(HostOf(UninstallScript()));
  for (size_t at; (at = script.find(InstallKey())) != std::string::npos;) script.replace(at, InstallKey().size(), "<INSTALLKEY>");
  EXPECT_EQ(script, ReadText(E2E_GOLDEN_UNINSTALL));

  // A status monitor of the installed printer runs, as a job on its port
  // starts one; the uninstall ends it before it removes its files.
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION monitor{};
  std::u16string line = u"\"C:\\Brevant\\statmon.exe\" LPT1:,14";
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &monitor));
  ASSERT_EQ(WaitForInputIdle(monitor.hProcess, 60000), 0u);
  EXPECT_EQ(WaitForSingleObject(monitor.hProcess, 0), DWORD(WAIT_TIMEOUT));

  const Outcome uninstall = Uninstall();
  ASSERT_EQ(uninstall.exit, 0) << uninstall.err << Log();
  EXPECT_EQ(Log().find("FATAL"), std::string::npos) << Log();
  EXPECT_EQ(WaitForSingleObject(monitor.hProcess, 60000), DWORD(WAIT_OBJECT_0)) << "the status monitor still runs";
  CloseHandle(monitor.hThread);
  CloseHandle(monitor.hProcess);
  const Snapshot after = Take();
  // What the uninstall leaves: its script and the log; the driver service
  // (its key and its file), which is never deleted; settings the programs
  // wrote while they ran: the sections of the store and of WIN.INI whose
  // keys all went, as empty headers, and the store's map of where its keys
  // live (STORECFG.INI).
  const std::set<std::string> leftFiles = {
      "/drive_c/BRVSETUP/install.log",         "/drive_c/BRVSETUP/uninst " + InstallKey() + ".ini",
      "/drive_c/WINNT/system32/drivers/brvecp.SYS", "/drive_c/WINNT/statmon.INI",
      "/drive_c/WINNT/WIN.INI",                "/drive_c/WINNT/STORECFG.INI"};
  for (const auto& [path, bytes] : after.files)
    if (!leftFiles.count(path)) {
      auto was = before.files.find(path);
      EXPECT_TRUE(was != before.files.end() && was->second == bytes) << path << " is new or changed";
    }
  for (const auto& [path, bytes] : before.files)
    EXPECT_TRUE(after.files.count(path)) << path << " is gone";
  for (auto [file, section] : {std::pair{"statmon.INI", "Brevant 1400C"}, std::pair{"statmon.INI", "LPT1,Brevant 1400C"},
                                std::pair{"WIN.INI", "devices"}, std::pair{"WIN.INI", "windows"}})
    EXPECT_EQ(KeysOf(file, section), "") << file << " [" << section << "]";
  auto leftValue = [](const std::string& name) {
    const std::string print = "SYSTEM\\CurrentControlSet\\Control\\Print\\";
    return name.rfind("SYSTEM\\CurrentControlSet\\Services\\brvecp|", 0) == 0 ||
           // The spooler writes its built-in ports and monitor down at its
           // first change, and counts the printers it ever made.
           name.rfind(print + "Ports|", 0) == 0 || name == print + "Monitors\\Local Port|Driver" ||
           name == print + "Printers|NextObjectId";
  };
  for (const auto& [name, value] : after.values)
    if (!leftValue(name)) {
      auto was = before.values.find(name);
      EXPECT_TRUE(was != before.values.end() && was->second == value) << name << " is new or changed";
    }
  for (const auto& [name, value] : before.values) EXPECT_TRUE(after.values.count(name)) << name << " is gone";
}

// The port the wizard would choose, given on the command line instead: the
// printer, its store section and the port configuration follow it.
TEST_F(InstalledSystem, ThePrinterGoesOnThePortTheSymbolsName) {
  const Outcome install = Install({"-DPORT=!LPT2:", "-DPORTNC=!LPT2"});
  ASSERT_EQ(install.exit, 0) << install.err << Log();
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, nullptr));
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(printer, 2, info.data(), needed, &needed));
  EXPECT_EQ(plat::ToUtf8(plat::WideView(reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pPortName)), "LPT2:");
  ClosePrinter(printer);
  EXPECT_EQ(Profile("statmon.INI", "LPT2,Brevant 1400C", "2DSMEnable"), "0200");
  EXPECT_EQ(KeysOf("statmon.INI", "LPT1,Brevant 1400C"), "");
  EXPECT_EQ(ReadText(HostOf("C:\\Brevant\\BVCP.CFG")), std::string("\x01\x00\x78\x05", 4));
}

// Installed again while a program holds one of its files: that file waits
// for the machine's restart, which the install asks for at its end.
TEST_F(InstalledSystem, ReinstallOverABusyFileAsksForTheRestartThatReplacesIt) {
  ASSERT_EQ(Install().exit, 0) << Log();
  const std::string busy = HostOf("C:\\Brevant\\statmon.exe");
  { std::ofstream(busy, std::ios::binary | std::ios::trunc) << "an older monitor"; }
  const int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const Outcome again = Install();
  ::close(held);
  ASSERT_EQ(again.exit, 0) << again.err << Log();
  EXPECT_NE(Log().find("C:\\BRVSETUP\\statmon.exe copied to C:\\Brevant\\statmon.exe upon reboot"),
            std::string::npos)
      << Log();
  EXPECT_EQ(plat::setup::RebootRequests(), 1);
  EXPECT_EQ(ReadText(busy), "an older monitor");
  ASSERT_TRUE(plat::setup::Reboot());
  EXPECT_EQ(ReadText(busy), ReadText(std::string(E2E_SETUP_MEDIUM) + "/statmon.exe"));
}

// A medium that lacks a file: the copy fails, the install stops there with
// its report in the log, and no printer appears.
TEST_F(InstalledSystem, AFileMissingFromTheMediumStopsTheInstallBeforeThePrinter) {
  fs::remove(HostOf(std::string(kMediumWin) + "\\vpcore.DLL"));
  const Outcome install = Install();
  EXPECT_EQ(install.exit, 1);
  EXPECT_NE(Log().find("FATAL"), std::string::npos) << Log();
  EXPECT_NE(Log().find("End CopyFilesAction Libraries failed"), std::string::npos) << Log();
  HANDLE printer = nullptr;
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, nullptr));
  EXPECT_EQ(ReadText(HostOf(UninstallScript())).find("[InstallSymbols]"), std::string::npos);
}

TEST_F(InstalledSystem, TheInstalledPrinterPrintsAPage) {
  const Outcome install = Install();
  ASSERT_EQ(install.exit, 0) << install.err << Log();
  const Outcome print = RunProgram(E2E_PRINT_COMMAND, {plat::ToUtf8(kPrinter), E2E_SAMPLE});
  ASSERT_EQ(print.exit, 0) << print.err;
  std::ifstream f(HostOf(kStreamWin), std::ios::binary);
  const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  const e2e::DecodedPages decoded = e2e::DecodeInks(stream);
  ASSERT_TRUE(decoded.result.ok());
  ASSERT_EQ(decoded.pages.size(), 2u);
  for (const e2e::InkPage& page : decoded.pages) {
    double ink = 0;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) ink += page.Total(x, y);
    EXPECT_GT(ink, 100.0) << "a printed page carries ink";
  }
}

}  // namespace

// --- The install with its dialogs, answered from the root's scripts ---------------

namespace {

const std::string kFinish = "click " + std::to_string(ID_WIZFINISH);
constexpr int kPortList = 1007;  // the wizard's first page: the ports, LPT3: LPT2: LPT1:

// A user who accepts the licence and finishes the wizard on its first page
// after the commands given for it (the machine is Windows NT 4.0).
void AnswerTheWelcome(const std::string& onWizardPage = "") {
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#109", "click 1000"));
  ASSERT_TRUE(plat::ui::AddDialogAnswer("Printer Setup", onWizardPage + kFinish));
}
void AnswerTheSummary() { ASSERT_TRUE(plat::ui::AddDialogAnswer("#119", "click 1019")); }
// The answers no dialog took.
std::string DialogsLeft() { return ReadText(plat::ui::DialogScriptPath()); }

// A snapshot as two installs can share it: without the log and the
// uninstall script, the install's key masked, its time left out.
Snapshot Comparable(Snapshot s, const std::string& key) {
  // Files hold the key as text, registry values as UTF-16.
  const std::u16string wide = plat::ToUtf16(key);
  const std::string keyBytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  auto mask = [&](std::string text) {
    for (const std::string& k : {key, keyBytes})
      for (size_t at; !k.empty() && (at = text.find(k)) != std::string::npos;) text.replace(at, k.size(), "<KEY>");
    return text;
  };
  Snapshot out;
  for (const auto& [path, bytes] : s.files)
    if (path != "/drive_c/BRVSETUP/install.log" && path.find("/drive_c/BRVSETUP/uninst ") != 0)
      out.files[mask(path)] = mask(bytes);
  for (const auto& [name, value] : s.values)
    if (name.size() < 13 || name.compare(name.size() - 13, 13, "|Install Time") != 0)
      out.values[mask(name)] = mask(value);
  return out;
}

void ExpectSame(const Snapshot& want, const Snapshot& got) {
  for (const auto& [path, bytes] : want.files) {
    auto it = got.files.find(path);
    EXPECT_TRUE(it != got.files.end() && it->second == bytes) << path << " is missing or differs";
  }
  for (const auto& [path, bytes] : got.files) EXPECT_TRUE(want.files.count(path)) << path << " is new";
  for (const auto& [name, value] : want.values) {
    auto it = got.values.find(name);
    EXPECT_TRUE(it != got.values.end() && it->second == value) << name << " is missing or differs";
  }
  for (const auto& [name, value] : got.values) EXPECT_TRUE(want.values.count(name)) << name << " is new";
}

bool HasPrinter() {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, nullptr)) return false;
  ClosePrinter(printer);
  return true;
}

std::string PrinterPort() {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, nullptr)) return "<no printer>";
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  std::string port = "<unknown>";
  if (GetPrinterW(printer, 2, info.data(), needed, &needed))
    port = plat::ToUtf8(plat::WideView(reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pPortName));
  ClosePrinter(printer);
  return port;
}

// The user's way through the dialogs leaves the machine the batch install
// leaves (on a second machine, from the same medium).
TEST_F(InstalledSystem, AnInstallWithItsDialogsLeavesWhatTheBatchInstallLeaves) {
  ASSERT_EQ(Install().exit, 0) << Log();
  const Snapshot batch = Comparable(Take(), InstallKey());
  ASSERT_TRUE(plat::root::Use(plat::root::Path() + "/second"));
  PrepareMachine();
  AnswerTheWelcome();
  AnswerTheSummary();
  const Outcome install = InstallWithDialogs();
  ASSERT_EQ(install.exit, 0) << install.err << Log();
  EXPECT_EQ(DialogsLeft(), "") << "a dialog was not shown";
  EXPECT_EQ(Log().find("FATAL"), std::string::npos) << Log();
  ExpectSame(batch, Comparable(Take(), InstallKey()));
}

TEST_F(InstalledSystem, ARefusedLicenceInstallsNothing) {
  const Snapshot before = Comparable(Take(), "");
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#109", "click 2"));  // Cancel, then the question's Cancel: leave
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#123", "click 2"));
  const Outcome install = InstallWithDialogs();
  EXPECT_EQ(install.exit, 1) << install.err << Log();
  EXPECT_EQ(DialogsLeft(), "");
  EXPECT_FALSE(HasPrinter());
  ExpectSame(before, Comparable(Take(), ""));
}

TEST_F(InstalledSystem, ThePortTheWizardChoosesIsThePrintersPort) {
  AnswerTheWelcome("select " + std::to_string(kPortList) + " 1;");
  AnswerTheSummary();
  const Outcome install = InstallWithDialogs();
  ASSERT_EQ(install.exit, 0) << install.err << Log();
  EXPECT_EQ(DialogsLeft(), "");
  EXPECT_EQ(PrinterPort(), "LPT2:");
  EXPECT_EQ(Profile("statmon.INI", "LPT2,Brevant 1400C", "2DSMEnable"), "0200");
  EXPECT_EQ(KeysOf("statmon.INI", "LPT1,Brevant 1400C"), "");
  EXPECT_EQ(ReadText(HostOf("C:\\Brevant\\BVCP.CFG")), std::string("\x01\x00\x78\x05", 4));
}

// The uninstall of an install with dialogs asks first; its No leaves
// everything, and a later Yes takes the system away.
TEST_F(InstalledSystem, NoAtTheUninstallQuestionRemovesNothing) {
  AnswerTheWelcome();
  AnswerTheSummary();
  ASSERT_EQ(InstallWithDialogs().exit, 0) << Log();
  const Snapshot installed = Comparable(Take(), InstallKey());
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#120", "click " + std::to_string(IDNO)));
  // The No fails the confirmation; the part it belongs to is optional in
  // the uninstall script, so the run itself ends well.
  const Outcome no = Uninstall();
  EXPECT_EQ(no.exit, 0) << no.err << Log();
  EXPECT_EQ(DialogsLeft(), "");
  EXPECT_NE(Log().find("End DisplayAction Confirm failed"), std::string::npos) << Log();
  ExpectSame(installed, Comparable(Take(), InstallKey()));

  ASSERT_TRUE(plat::ui::AddDialogAnswer("#120", "click " + std::to_string(IDYES)));
  const Outcome yes = Uninstall();
  ASSERT_EQ(yes.exit, 0) << yes.err << Log();
  EXPECT_EQ(DialogsLeft(), "");
  EXPECT_FALSE(HasPrinter());
  EXPECT_FALSE(fs::exists(HostOf("C:\\Brevant")));
}

// A library whose place is taken by a folder cannot be copied: the alert
// shows, the install stops there and no printer appears.
TEST_F(InstalledSystem, ACopyErrorShowsTheAlertAndStopsTheInstall) {
  fs::create_directories(HostOf("C:\\WINNT\\system32\\vpcore.DLL"));
  AnswerTheWelcome();
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#2000", "click 1"));
  const Outcome install = InstallWithDialogs();
  EXPECT_EQ(install.exit, 1) << install.err << Log();
  EXPECT_EQ(DialogsLeft(), "") << "the alert was not shown";
  EXPECT_NE(Log().find("End CopyFilesAction Libraries failed"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("End DisplayAction Complete"), std::string::npos) << Log();
  EXPECT_FALSE(HasPrinter());
}

// Installed again with the dialogs while a program holds one of its files:
// the restart is asked for, and requested only when the user says yes.
TEST_F(InstalledSystem, ABusyFileAsksTheUserForTheRestart) {
  ASSERT_EQ(Install().exit, 0) << Log();
  const std::string busy = HostOf("C:\\Brevant\\statmon.exe");
  for (const char* answer : {"IDNO", "IDYES"}) {
    SCOPED_TRACE(answer);
    const int requestsBefore = plat::setup::RebootRequests();
    { std::ofstream(busy, std::ios::binary | std::ios::trunc) << "an older monitor"; }
    const int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    plat::root::Folder("ui");
    { std::ofstream(plat::prompts::MessageBoxScriptPath(), std::ios::app) << "Restart now?\t" << answer << "\n"; }
    AnswerTheWelcome();
    AnswerTheSummary();
    const Outcome again = InstallWithDialogs();
    ::close(held);
    ASSERT_EQ(again.exit, 0) << again.err << Log();
    EXPECT_EQ(DialogsLeft(), "");
    EXPECT_NE(ReadText(plat::prompts::MessageBoxLogPath()).find("System Settings Change\t"), std::string::npos);
    EXPECT_EQ(plat::setup::RebootRequests() - requestsBefore, std::string(answer) == "IDYES" ? 1 : 0);
    EXPECT_EQ(ReadText(busy), "an older monitor");
  }
  ASSERT_TRUE(plat::setup::Reboot());
  EXPECT_EQ(ReadText(busy), ReadText(std::string(E2E_SETUP_MEDIUM) + "/statmon.exe"));
}

}  // namespace
