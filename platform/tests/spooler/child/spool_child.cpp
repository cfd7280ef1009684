// A helper program for the spooler's multi-process tests.
//
//   spool_child print PRINTER TAG JOBS BYTES [GO]
//        prints JOBS documents of BYTES bytes, each byte TAG, in writes of
//        65535 bytes; first waits until the host file GO exists
//   spool_child pcl PRINTER TAG PAGES
//        prints one document in the printer language: PAGES pages of 128
//        raster rows of 1000 bytes TAG, in writes of one row
//   spool_child pages PRINTER TAG PAGES READY
//        as pcl, each page between StartPagePrinter and EndPagePrinter, but
//        after the last page writes a line to the host file READY and
//        waits to be killed, its document never ended
//   spool_child cancel PRINTER JOB
//        cancels the job
//   spool_child packet PRINTER TAG JOBS PIECES [GO]
//        prints JOBS packet documents (no data type of their own) of one
//        page each, PIECES pieces of 100 bytes TAG; first waits for GO
//   spool_child hang PRINTER READY
//        starts a packet document and a page, writes one piece, then
//        writes a line to the host file READY and waits to be killed
//
// Exit code 0, 1 when a spooler call fails (its error on stderr), 2 for a
// wrong command line.
#include <unistd.h>

#include <algorithm>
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

// A job in the printer language whose every page is rows of `tag`.
std::vector<uint8_t> PclJob(char tag, unsigned long pages) {
  auto add = [](std::vector<uint8_t>& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); };
  std::vector<uint8_t> job;
  job.reserve(22 + pages * (10 + 128 * 1008));  // also spares the optimiser a false overflow warning
  add(job, "\x1B%-12345X\x1B" "E");
  for (unsigned long p = 0; p < pages; ++p) {
    add(job, "\x1B*r1A");
    for (int row = 0; row < 128; ++row) {
      add(job, "\x1B*b1000W");
      job.insert(job.end(), 1000, uint8_t(tag));
    }
    add(job, "\x1B*rC\f");
  }
  add(job, "\x1B" "E\x1B%-12345X");
  return job;
}

int PrintPcl(std::u16string printer, char tag, unsigned long pages) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer.data(), &h, nullptr)) return Failed("OpenPrinterW");
  DOC_INFO_1W doc{const_cast<WCHAR*>(u"Pages"), nullptr, const_cast<WCHAR*>(u"RAW")};
  if (!StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc))) return Failed("StartDocPrinterW");
  std::vector<uint8_t> job = PclJob(tag, pages);
  for (size_t at = 0; at < job.size();) {
    DWORD n = DWORD(std::min<size_t>(1009, job.size() - at)), written = 0;
    if (!WritePrinter(h, job.data() + at, n, &written) || written != n) return Failed("WritePrinter");
    at += n;
  }
  if (!EndDocPrinter(h)) return Failed("EndDocPrinter");
  return ClosePrinter(h) ? 0 : Failed("ClosePrinter");
}

// Writes a line to the host file `path`, then waits to be killed.
[[noreturn]] void Ready(const std::string& path) {
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs("ready\n", f);
    std::fclose(f);
  }
  for (;;) ::pause();
}

int PrintPages(std::u16string printer, char tag, unsigned long pages, const std::string& ready) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer.data(), &h, nullptr)) return Failed("OpenPrinterW");
  DOC_INFO_1W doc{const_cast<WCHAR*>(u"Pages"), nullptr, const_cast<WCHAR*>(u"RAW")};
  if (!StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc))) return Failed("StartDocPrinterW");
  // The job's head goes with its first page, its tail would go at its end.
  const std::vector<uint8_t> job = PclJob(tag, pages);
  const size_t head = 11, page = (job.size() - head - 11) / pages;
  for (unsigned long p = 0; p < pages; ++p) {
    if (!StartPagePrinter(h)) return Failed("StartPagePrinter");
    const size_t from = p == 0 ? 0 : head + p * page, to = head + (p + 1) * page;
    DWORD written = 0;
    if (!WritePrinter(h, const_cast<uint8_t*>(job.data() + from), DWORD(to - from), &written) ||
        written != to - from)
      return Failed("WritePrinter");
    if (!EndPagePrinter(h)) return Failed("EndPagePrinter");
  }
  Ready(ready);
}

DWORD StartPacketDocument(HANDLE h) {
  DOC_INFO_1W doc{const_cast<WCHAR*>(u"Page"), nullptr, nullptr};
  return StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
}

int Packets(std::u16string printer, char tag, unsigned long jobs, unsigned long pieces, const std::string& go) {
  while (!go.empty() && ::access(go.c_str(), F_OK) != 0) ::usleep(1000);
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer.data(), &h, nullptr)) return Failed("OpenPrinterW");
  std::vector<uint8_t> piece(100, uint8_t(tag));
  for (unsigned long j = 0; j < jobs; ++j) {
    if (!StartPacketDocument(h)) return Failed("StartDocPrinterW");
    if (!StartPagePrinter(h)) return Failed("StartPagePrinter");
    for (unsigned long i = 0; i < pieces; ++i) {
      DWORD written = 0;
      if (!WritePrinter(h, piece.data(), DWORD(piece.size()), &written) || written != piece.size())
        return Failed("WritePrinter");
    }
    if (!EndPagePrinter(h)) return Failed("EndPagePrinter");
    if (!EndDocPrinter(h)) return Failed("EndDocPrinter");
  }
  return ClosePrinter(h) ? 0 : Failed("ClosePrinter");
}

int Hang(std::u16string printer, const std::string& ready) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer.data(), &h, nullptr)) return Failed("OpenPrinterW");
  if (!StartPacketDocument(h) || !StartPagePrinter(h)) return Failed("StartDocPrinterW");
  std::vector<uint8_t> piece(100, uint8_t('h'));
  DWORD written = 0;
  if (!WritePrinter(h, piece.data(), DWORD(piece.size()), &written)) return Failed("WritePrinter");
  if (FILE* f = std::fopen(ready.c_str(), "w")) {
    std::fputs("ready\n", f);
    std::fclose(f);
  }
  for (;;) ::pause();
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
  if (args.size() == 4 && args[0] == u"pcl" && args[2].size() == 1)
    return PrintPcl(args[1], char(args[2][0]), Number(args[3]));
  if (args.size() == 5 && args[0] == u"pages" && args[2].size() == 1)
    return PrintPages(args[1], char(args[2][0]), Number(args[3]), plat::ToUtf8(args[4]));
  if (args.size() == 3 && args[0] == u"cancel") return Cancel(args[1], DWORD(Number(args[2])));
  if ((args.size() == 5 || args.size() == 6) && args[0] == u"packet" && args[2].size() == 1)
    return Packets(args[1], char(args[2][0]), Number(args[3]), Number(args[4]),
                   args.size() == 6 ? plat::ToUtf8(args[5]) : std::string());
  if (args.size() == 3 && args[0] == u"hang") return Hang(args[1], plat::ToUtf8(args[2]));
  std::fprintf(stderr,
               "usage: spool_child print PRINTER TAG JOBS BYTES [GO] | pcl PRINTER TAG PAGES\n"
               "       spool_child pages PRINTER TAG PAGES READY | cancel PRINTER JOB\n"
               "       spool_child packet PRINTER TAG JOBS PIECES [GO] | hang PRINTER READY\n");
  return 2;
}
