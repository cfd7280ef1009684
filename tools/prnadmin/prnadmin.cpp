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
//
// Exit code 0 on success, 1 when the spooler refuses (with its error code),
// 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nt/memory.h>
#include <nt/process.h>
#include <nt/spooler.h>
#include <nt/winmain.h>
#include <plat/text.h>

namespace {

using Args = std::vector<std::u16string>;

std::string U8(const WCHAR* s) { return s ? plat::ToUtf8(plat::WideView(s)) : std::string(); }
WCHAR* W(std::u16string& s) { return s.data(); }

int Failed(const char* what) {
  std::fprintf(stderr, "prnadmin: %s failed, error %u\n", what, unsigned(GetLastError()));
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
};

int Usage() {
  std::fprintf(stderr,
               "usage: prnadmin list [printers|ports|drivers]\n"
               "       prnadmin add-printer NAME PORTS DRIVER [ATTRIBUTES]\n"
               "       prnadmin delete-printer NAME\n"
               "       prnadmin add-port NAME [MONITOR]\n"
               "       prnadmin delete-port NAME\n"
               "       prnadmin add-driver NAME DRIVER-FILE DATA-FILE CONFIG-FILE\n"
               "       prnadmin delete-driver NAME\n");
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
      int r = c.run(args);
      return r == 2 ? Usage() : r;
    }
  return Usage();
}
