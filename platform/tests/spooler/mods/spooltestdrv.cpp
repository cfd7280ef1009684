// A graphics driver for the spooler's packet-job tests. Every hook appends a
// line to "spooltestdrv.log" in the machine root, and the driver writes a
// small printer stream through WritePrinter on the handle the spooler gave
// it: "<JOB n>", "<PAGE>", each piece as it came, "</PAGE>", and "</JOB>" or
// "<ABORTED>" when the job closes.
//
// A piece's first byte steers the answer: 'N' answers no (written 0),
// 'H' yes for half of it; anything else yes for all of it.
#include <cstdio>
#include <string>

#include <nt/spooler.h>
#include <plat/root.h>

#define DRV_API extern "C" __attribute__((visibility("default")))

namespace {

struct Job {
  HANDLE printer;
  DWORD id;
  bool aborted = false;
};

void Log(const std::string& line) {
  const std::string path = plat::root::Path() + "/spooltestdrv.log";
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

void Emit(Job* j, const void* data, size_t size) {
  DWORD written = 0;
  if (!WritePrinter(j->printer, const_cast<void*>(data), DWORD(size), &written) || written != size)
    Log("emit failed " + std::to_string(GetLastError()));
}

void Emit(Job* j, const std::string& s) { Emit(j, s.data(), s.size()); }

Job* Of(HANDLE h) { return static_cast<Job*>(h); }

}  // namespace

DRV_API HANDLE WINAPI DrvSplStartDoc(HANDLE printer, DWORD jobId) {
  // The handle reads the printer as any handle does.
  WCHAR model[64] = {};
  DWORD type = 0, needed = 0;
  const DWORD e = GetPrinterDataW(printer, const_cast<WCHAR*>(u"Printer Model Name"), &type,
                                  reinterpret_cast<LPBYTE>(model), sizeof(model) - 2, &needed);
  std::string m;
  for (size_t i = 0; e == 0 && i < needed / 2; ++i) m.push_back(char(model[i]));
  Log("startdoc " + std::to_string(jobId) + " " + (m.empty() ? "-" : m));
  auto* j = new Job{printer, jobId};
  Emit(j, "<JOB " + std::to_string(jobId) + ">");
  return j;
}

DRV_API BOOL WINAPI DrvSplStartPage(HANDLE h) {
  Log("startpage");
  Emit(Of(h), "<PAGE>");
  return TRUE;
}

DRV_API BOOL WINAPI DrvSplWritePrinter(HANDLE h, LPVOID buffer, DWORD count, LPDWORD written) {
  Log("write " + std::to_string(count));
  const auto* b = static_cast<const uint8_t*>(buffer);
  if (count && b[0] == 'N') {
    *written = 0;
    return FALSE;
  }
  Emit(Of(h), buffer, count);
  *written = count && b[0] == 'H' ? count / 2 : count;
  return TRUE;
}

DRV_API BOOL WINAPI DrvSplEndPage(HANDLE h) {
  Log("endpage");
  Emit(Of(h), "</PAGE>");
  return TRUE;
}

DRV_API void WINAPI DrvSplEndDoc(HANDLE) { Log("enddoc"); }

DRV_API void WINAPI DrvSplAbort(HANDLE h) {
  Log("abort");
  Of(h)->aborted = true;
}

DRV_API void WINAPI DrvSplClose(HANDLE h) {
  Log("close");
  Job* j = Of(h);
  Emit(j, j->aborted ? "<ABORTED>" : "</JOB>");
  delete j;
}
