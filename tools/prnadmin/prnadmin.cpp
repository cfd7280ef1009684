// prnadmin: the machine's printers, ports and printer drivers from the
// command line, through the spooler's own calls.
//
//   prnadmin list [printers|ports|drivers]
//   prnadmin add-printer NAME PORTS DRIVER [ATTRIBUTES (hex)]
//   prnadmin delete-printer NAME
//   prnadmin add-port NAME [MONITOR]
//   prnadmin delete-port NAME
//   prnadmin add-driver NAME DRIVER-FILE DATA-FILE CONFIG-FILE
//   prnadmin delete-driver NAME
//   prnadmin install-printer --name NAME --model MODEL --port PORT [--capfile FILE]
//        sets a printer of the system up as its installer does: the
//        driver MODEL (the graphics driver ddipers, the user interface
//        drvui), the printer on PORT ("FILE:C:\path" prints into that file
//        of the machine, whose folder is made), and the store entry
//        "1QZCFileName" of the model's section; the driver's user
//        interface writes the printer's data as the printer is added
//        ("SPLUserModePrinterDriver", "Install Time", "Printer Model
//        Name", "QZCFileName"). FILE is the model's
//        capability file in the Windows folder (default: the one its store
//        entry names); a model without a sound one is refused before
//        anything is added, and so is a printer that exists. The printer
//        appears only once all its parts are in place.
//
// Exit code 0 on success, 1 when the spooler refuses (with its error code),
// 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nt/file.h>
#include <nt/registry.h>

#include <nt/memory.h>
#include <nt/process.h>
#include <nt/spooler.h>
#include <nt/sync.h>
#include <nt/winmain.h>
#include <plat/error_message.h>
#include <plat/root.h>
#include <plat/text.h>

#include <crossinstancestore.h>

#include "validator.h"

namespace {

using Args = std::vector<std::u16string>;

std::string U8(const WCHAR* s) { return s ? plat::ToUtf8(plat::WideView(s)) : std::string(); }
WCHAR* W(std::u16string& s) { return s.data(); }

int Failed(const char* what) {
  std::fprintf(stderr, "prnadmin: %s failed, %s\n", what, plat::ErrorMessage(GetLastError()).c_str());
  return 1;
}

// The two-call pattern of the enumerations: size first, then the records.
template <typename Enum>
bool Fetch(Enum&& enumerate, std::vector<uint8_t>* buf, DWORD* count) {
  DWORD needed = 0;
  *count = 0;
  if (enumerate(nullptr, 0, &needed, count)) return true;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  buf->assign(needed, 0);
  return enumerate(buf->data(), needed, &needed, count);
}

int ListPrinters() {
  std::vector<uint8_t> buf;
  DWORD n = 0;
  if (!Fetch([](LPBYTE b, DWORD s, LPDWORD need, LPDWORD cnt) {
        return EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, b, s, need, cnt);
      },
      &buf, &n))
    return Failed("EnumPrintersW");
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  for (DWORD i = 0; i < n; ++i)
    std::printf("printer\t%s\t%s\t%s\t0x%x\n", U8(p[i].pPrinterName).c_str(), U8(p[i].pPortName).c_str(),
                U8(p[i].pDriverName).c_str(), unsigned(p[i].Attributes));
  return 0;
}

int ListPorts() {
  std::vector<uint8_t> buf;
  DWORD n = 0;
  if (!Fetch([](LPBYTE b, DWORD s, LPDWORD need, LPDWORD cnt) { return EnumPortsW(nullptr, 2, b, s, need, cnt); },
             &buf, &n))
    return Failed("EnumPortsW");
  auto* p = reinterpret_cast<PORT_INFO_2W*>(buf.data());
  for (DWORD i = 0; i < n; ++i) std::printf("port\t%s\t%s\n", U8(p[i].pPortName).c_str(), U8(p[i].pMonitorName).c_str());
  return 0;
}

int ListDrivers() {
  std::vector<uint8_t> buf;
  DWORD n = 0;
  if (!Fetch([](LPBYTE b, DWORD s, LPDWORD need, LPDWORD cnt) {
        return EnumPrinterDriversW(nullptr, nullptr, 3, b, s, need, cnt);
      },
      &buf, &n))
    return Failed("EnumPrinterDriversW");
  auto* d = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  for (DWORD i = 0; i < n; ++i)
    std::printf("driver\t%s\t%s\t%s\t%s\n", U8(d[i].pName).c_str(), U8(d[i].pDriverPath).c_str(),
                U8(d[i].pDataFile).c_str(), U8(d[i].pConfigFile).c_str());
  return 0;
}

int List(const Args& a) {
  std::u16string what = a.size() > 1 ? a[1] : u"";
  if (what.empty()) return ListPrinters() | ListPorts() | ListDrivers();
  if (what == u"printers") return ListPrinters();
  if (what == u"ports") return ListPorts();
  if (what == u"drivers") return ListDrivers();
  return 2;
}

int AddPrinter(Args a) {
  PRINTER_INFO_2W info{};
  info.pPrinterName = W(a[1]);
  info.pPortName = W(a[2]);
  info.pDriverName = W(a[3]);
  std::u16string datatype = u"RAW";
  info.pDatatype = W(datatype);
  if (a.size() > 4) info.Attributes = DWORD(std::strtoul(plat::ToUtf8(a[4]).c_str(), nullptr, 16));
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!h) return Failed("AddPrinterW");
  ClosePrinter(h);
  return 0;
}

int DeletePrinterNamed(Args a) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (!OpenPrinterW(W(a[1]), &h, &defaults)) return Failed("OpenPrinterW");
  BOOL ok = DeletePrinter(h);
  DWORD e = GetLastError();
  ClosePrinter(h);
  SetLastError(e);
  return ok ? 0 : Failed("DeletePrinter");
}

int AddPort(Args a) {
  PORT_INFO_1W info{W(a[1])};
  std::u16string monitor = a.size() > 2 ? a[2] : u"Local Port";
  return AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&info), W(monitor)) ? 0 : Failed("AddPortExW");
}

int AddDriver(Args a) {
  DRIVER_INFO_3W info{};
  info.cVersion = 2;
  info.pName = W(a[1]);
  info.pDriverPath = W(a[2]);
  info.pDataFile = W(a[3]);
  info.pConfigFile = W(a[4]);
  return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info)) ? 0 : Failed("AddPrinterDriverW");
}

// "--key value" pairs; false for anything else.
bool Options(const Args& a, std::vector<std::pair<std::u16string, std::u16string>>* out) {
  for (size_t i = 1; i < a.size(); i += 2) {
    if (a[i].rfind(u"--", 0) != 0 || i + 1 >= a.size()) return false;
    out->emplace_back(a[i].substr(2), a[i + 1]);
  }
  return true;
}

constexpr const char16_t* kPrintersKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

// The model's capability file: FILE of --capfile, else the one its store
// section names (as `capdb install` leaves it), in the Windows folder.
// False, with the reason in *why, when there is none or it is unsound.
bool CheckCapabilityFile(const std::u16string& model, std::u16string* capfile, std::string* why) {
  if (capfile->empty()) {
    CISErr ce = CISErrOK;
    CrossInstanceStore store(&ce, model.c_str(), CISTypeStatmon, u"");
    WCHAR name[64] = {};
    if (ce != CISErrOK || store.RetrieveStr(u"1QZCFileName", name, 64) != CISErrOK || !name[0]) {
      *why = "no capability file is installed for model \"" + plat::ToUtf8(model) + "\" (capdb install, or --capfile)";
      return false;
    }
    *capfile = name;
  }
  WCHAR windows[MAX_PATH] = {};
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  const bool bare = capfile->find_first_of(u"\\:") == std::u16string::npos;
  const std::u16string path = bare && n > 0 && n < MAX_PATH ? std::u16string(windows) + u"\\" + *capfile : *capfile;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  capdb::Bytes bytes;
  LARGE_INTEGER size{};
  bool read = f != INVALID_HANDLE_VALUE && GetFileSizeEx(f, &size) && size.QuadPart < (int64_t(1) << 30);
  if (read) {
    bytes.resize(size_t(size.QuadPart));
    DWORD got = 0;
    read = bytes.empty() || (ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got == bytes.size());
  }
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  if (!read) {
    *why = "the capability file " + plat::ToUtf8(path) + " of model \"" + plat::ToUtf8(model) + "\" cannot be read";
    return false;
  }
  const std::vector<std::string> faults = capdb::Validate(bytes);
  if (!faults.empty()) {
    *why = "the capability file " + plat::ToUtf8(path) + " is unsound: " + faults.front();
    return false;
  }
  return true;
}

// A value of the key HKLM\key, which is made when missing.
LONG SetKeyValue(const std::u16string& key, const char16_t* name, DWORD type, const void* data, size_t size) {
  HKEY k = nullptr;
  LONG e = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr);
  if (e) return e;
  e = RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), DWORD(size));
  RegCloseKey(k);
  return e;
}

// What an install that was stopped left of a printer that never appeared.
void DropLeftovers(const std::u16string& key) {
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, (key + u"\\PrinterDriverData").c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
}

// "Output File", where FILE: prints (a path of the machine), is the one
// value the printer's key takes before the printer exists; the driver's
// initialisation inside AddPrinterW writes the printer data.
LONG WriteOutputFile(const std::u16string& key, const std::u16string& output) {
  if (output.empty()) return 0;
  return SetKeyValue(key, u"Output File", REG_SZ, output.c_str(), 2 * (output.size() + 1));
}

// The spooler's database lock, held for the whole install so installs of
// one name never mix their parts.
class DatabaseLock {
 public:
  DatabaseLock() : mutex_(CreateMutexW(nullptr, FALSE, u"Global\\BrevantSpoolerDatabase")) {
    const DWORD w = mutex_ ? WaitForSingleObject(mutex_, INFINITE) : WAIT_FAILED;
    held_ = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
  }
  ~DatabaseLock() {
    if (held_) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
  }
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;
  bool held() const { return held_; }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

bool PrinterExists(std::u16string& name) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(W(name), &h, nullptr)) return false;
  ClosePrinter(h);
  return true;
}

// Everything the printer needs is put in place first (its driver, the
// model's store entry, the folder it prints into, its output file);
// AddPrinterW then has the driver set the printer up and makes it appear
// once that is done, so a stopped install leaves no printer or a whole one.
int InstallPrinter(Args a) {
  std::vector<std::pair<std::u16string, std::u16string>> opts;
  if (!Options(a, &opts)) return 2;
  std::u16string name, model, port, capfile;
  for (auto& [k, v] : opts) {
    if (k == u"name") name = v;
    else if (k == u"model") model = v;
    else if (k == u"port") port = v;
    else if (k == u"capfile") capfile = v;
    else return 2;
  }
  if (name.empty() || model.empty() || port.empty()) return 2;
  std::u16string output;
  if (port.size() > 5 && plat::EqualNoCase(std::u16string_view(port).substr(0, 5), u"FILE:")) {
    output = port.substr(5);
    port = u"FILE:";
  } else if (plat::EqualNoCase(port, u"FILE:")) {
    std::fprintf(stderr, "prnadmin: a FILE: port needs the file it prints into (FILE:C:\\path)\n");
    return 2;
  }
  std::string why;
  if (!CheckCapabilityFile(model, &capfile, &why)) {
    std::fprintf(stderr, "prnadmin: %s; printer \"%s\" not installed\n", why.c_str(), plat::ToUtf8(name).c_str());
    return 1;
  }
  DatabaseLock lock;
  if (!lock.held()) return Failed("taking the printer database's lock");
  if (PrinterExists(name)) {
    std::fprintf(stderr, "prnadmin: printer \"%s\" already exists\n", plat::ToUtf8(name).c_str());
    return 1;
  }
  std::u16string driverPath = u"ddipers.DLL", dataFile = capfile, config = u"drvui.DLL", raw = u"RAW";
  DRIVER_INFO_3W driver{};
  driver.cVersion = 2;
  driver.pName = W(model);
  driver.pDriverPath = W(driverPath);
  driver.pDataFile = W(dataFile);
  driver.pConfigFile = W(config);
  driver.pDefaultDataType = W(raw);
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) return Failed("AddPrinterDriverW");
  CISErr ce = CISErrOK;
  CrossInstanceStore store(&ce, model.c_str(), CISTypeStatmon, u"");
  if (ce != CISErrOK || store.StoreStr(u"1QZCFileName", capfile.c_str()) != CISErrOK) {
    std::fprintf(stderr, "prnadmin: cannot store 1QZCFileName\n");
    return 1;
  }
  const size_t slash = output.rfind(u'\\');
  if (slash != std::u16string::npos && slash > 2) CreateDirectoryW(output.substr(0, slash).c_str(), nullptr);
  const std::u16string key = kPrintersKey + name;
  DropLeftovers(key);
  if (LONG e = WriteOutputFile(key, output)) {
    DropLeftovers(key);
    SetLastError(DWORD(e));
    return Failed("writing the printer's values");
  }
  PRINTER_INFO_2W info{};
  std::u16string processor = u"BrvPrint";
  info.pPrinterName = W(name);
  info.pPortName = W(port);
  info.pDriverName = W(model);
  info.pPrintProcessor = W(processor);
  info.pDatatype = W(raw);
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!added) {
    const DWORD e = GetLastError();
    DropLeftovers(key);
    SetLastError(e);
    return Failed("AddPrinterW");
  }
  ClosePrinter(added);
  return 0;
}

struct Command {
  const char16_t* name;
  size_t minArgs;
  int (*run)(Args);
};

const Command kCommands[] = {
    {u"list", 0, [](Args a) { return List(a); }},
    {u"add-printer", 3, AddPrinter},
    {u"delete-printer", 1, DeletePrinterNamed},
    {u"add-port", 1, AddPort},
    {u"delete-port", 1, [](Args a) { return DeletePortW(nullptr, nullptr, W(a[1])) ? 0 : Failed("DeletePortW"); }},
    {u"add-driver", 4, AddDriver},
    {u"delete-driver", 1,
     [](Args a) { return DeletePrinterDriverW(nullptr, nullptr, W(a[1])) ? 0 : Failed("DeletePrinterDriverW"); }},
    {u"install-printer", 6, InstallPrinter},
};

int Usage() {
  std::fprintf(stderr,
               "usage: prnadmin list [printers|ports|drivers]\n"
               "       prnadmin add-printer NAME PORTS DRIVER [ATTRIBUTES]\n"
               "       prnadmin delete-printer NAME\n"
               "       prnadmin add-port NAME [MONITOR]\n"
               "       prnadmin delete-port NAME\n"
               "       prnadmin add-driver NAME DRIVER-FILE DATA-FILE CONFIG-FILE\n"
               "       prnadmin delete-driver NAME\n"
               "       prnadmin install-printer --name NAME --model MODEL --port PORT [--capfile FILE]\n");
  return 2;
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(commandLine, &argc);
  Args args;
  for (int i = 0; argv && i < argc; ++i) args.emplace_back(argv[i]);
  if (argv) LocalFree(argv);
  if (args.empty()) return Usage();
  for (const Command& c : kCommands)
    if (args[0] == c.name) {
      if (args.size() < c.minArgs + 1) return Usage();
      // Installing a printer sets a machine up: the one command that may make the root.
      if (!(std::u16string_view(c.name) == u"install-printer" ? plat::root::Create() : plat::root::Valid())) {
        std::fprintf(stderr, "prnadmin: %s\n", plat::root::Problem().c_str());
        return 1;
      }
      int r = c.run(args);
      return r == 2 ? Usage() : r;
    }
  return Usage();
}
