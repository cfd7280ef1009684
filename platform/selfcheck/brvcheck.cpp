// A short self-check of the platform layer on the machine root of
// BREVANT_ROOT: named objects, sections and the clock. Writes a report into
// the folder given on the command line.
#include <cstdio>
#include <cstring>
#include <string>

#include <nt/kernel.h>
#include <nt/winmain.h>
#include <plat/root.h>
#include <plat/text.h>

namespace {

// Puts the platform layer through a fixed series of calls and records each result as one line in
// selfcheck.txt and on standard output. Check adds up the failures in gFailures, which decides the
// exit code at the end: 0 when every check held, 1 when one failed. A run that cannot start, for
// want of a root, a folder or a writable report, returns 2.
int gFailures = 0;

void Check(FILE* report, bool ok, const char* what) {
  std::fprintf(report, "%s %s\n", ok ? "ok  " : "FAIL", what);
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++gFailures;
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  std::string out = plat::ToUtf8(commandLine);
  if (out.empty() || !plat::root::Valid()) {
    std::fprintf(stderr, "usage: BREVANT_ROOT=<root> brvcheck <report folder>\n");
    return 2;
  }
  std::string reportPath = out + "/selfcheck.txt";
  FILE* report = std::fopen(reportPath.c_str(), "w");
  if (!report) {
    std::fprintf(stderr, "brvcheck: cannot write %s\n", reportPath.c_str());
    return 2;
  }
  std::printf("machine root: %s\n", plat::root::Path().c_str());

  HANDLE m = CreateMutexW(nullptr, FALSE, u"brvcheck");
  // The zero timeout makes a mutex held elsewhere fail the check at once instead of blocking the
  // run.
  Check(report, m && WaitForSingleObject(m, 0) == WAIT_OBJECT_0 && ReleaseMutex(m), "named mutex");
  HANDLE s = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, u"brvcheck-area");
  char* p = s ? static_cast<char*>(MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
  MEMORY_BASIC_INFORMATION mbi{};
  Check(report, p && p[0] == 0 && VirtualQuery(p, &mbi, sizeof mbi) && mbi.RegionSize == 65536, "named section");
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Check(report, e && SetEvent(e) && WaitForSingleObject(e, 10) == WAIT_OBJECT_0, "event");
  DWORD t0 = GetTickCount();
  Sleep(20);
  // Unsigned subtraction survives a wrap of the counter: from 0xFFFFFFF8 to 0x0000000C it still
  // gives 20.
  Check(report, GetTickCount() - t0 >= 20, "clock");

  if (p) UnmapViewOfFile(p);
  for (HANDLE h : {m, s, e})
    if (h) CloseHandle(h);
  std::fclose(report);
  std::printf("%s: %s\n", gFailures ? "self-check failed" : "self-check passed", reportPath.c_str());
  return gFailures ? 1 : 0;
}
