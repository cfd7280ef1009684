// A helper program for the spooler's multi-process tests.
//
//   spool_child print PRINTER TAG JOBS BYTES [GO]
//        prints JOBS documents of BYTES bytes, each byte TAG, in writes of
//        65535 bytes; first waits until the host file GO exists
//   spool_child cancel PRINTER JOB
//        cancels the job
//
// Exit code 0, 1 when a spooler call fails (its error on stderr), 2 for a
// wrong command line.
#include <unistd.h>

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

int Failed(const char* what) {
  std::fprintf(stderr, "spool_child: %s failed, error %u\n", what, unsigned(GetLastError()));
  return 1;
}

unsigned long Number(const std::u16string& s) { return std::strtoul(plat::ToUtf8(s).c_str(), nullptr, 10); }

int Print(std::u16string printer, char tag, unsigned long jobs, unsigned long bytes, const std::string& go) {
  while (!go.empty() && ::access(go.c_str(), F_OK) != 0) ::usleep(1000);
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer.data(), &h, nullptr)) return Failed("OpenPrinterW");
  std::vector<uint8_t> block(65535, uint8_t(tag));
  for (unsigned long j = 0; j < jobs; ++j) {
    DOC_INFO_1W doc{const_cast<WCHAR*>(u"Pen Services"), nullptr, const_cast<WCHAR*>(u"RAW")};
    if (!StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc))) return Failed("StartDocPrinterW");
    for (unsigned long left = bytes; left > 0;) {
      DWORD n = DWORD(left < block.size() ? left : block.size()), written = 0;
      if (!WritePrinter(h, block.data(), n, &written) || written != n) return Failed("WritePrinter");
      left -= n;
    }
    if (!EndDocPrinter(h)) return Failed("EndDocPrinter");
  }
  return ClosePrinter(h) ? 0 : Failed("ClosePrinter");
}

int Cancel(std::u16string printer, DWORD job) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer.data(), &h, nullptr)) return Failed("OpenPrinterW");
  const BOOL ok = SetJobW(h, job, 0, nullptr, JOB_CONTROL_CANCEL);
  const DWORD e = GetLastError();
  ClosePrinter(h);
  SetLastError(e);
  return ok ? 0 : Failed("SetJobW");
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(commandLine, &argc);
  std::vector<std::u16string> args;
  for (int i = 0; argv && i < argc; ++i) args.emplace_back(argv[i]);
  if (argv) LocalFree(argv);
  if ((args.size() == 5 || args.size() == 6) && args[0] == u"print" && args[2].size() == 1)
    return Print(args[1], char(args[2][0]), Number(args[3]), Number(args[4]),
                 args.size() == 6 ? plat::ToUtf8(args[5]) : std::string());
  if (args.size() == 3 && args[0] == u"cancel") return Cancel(args[1], DWORD(Number(args[2])));
  std::fprintf(stderr, "usage: spool_child print PRINTER TAG JOBS BYTES [GO] | cancel PRINTER JOB\n");
  return 2;
}
