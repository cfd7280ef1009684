// A driver user-interface library for the spooler tests: the initialise
// event records itself in the printer's data, as a real driver does.
//
// While the root holds the file "init-hold", the event also writes the
// value "Begun", says so in "init-begun" (a line) and then waits until
// "init-hold" is gone: a test looks at the printer from another process
// meanwhile, or kills the process in the middle of the initialisation.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <nt/registry.h>
#include <nt/spooler.h>
#include <plat/root.h>

namespace {

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, INT event,
                                                                              DWORD, LPARAM) {
  if (event != PRINTER_EVENT_INITIALIZE) return TRUE;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE h = nullptr;
  if (!OpenPrinterW(printerName, &h, &d)) return FALSE;
  const std::string hold = plat::root::Path() + "/init-hold";
  if (Exists(hold)) {
    DWORD begun = 1;
    SetPrinterDataW(h, const_cast<WCHAR*>(u"Begun"), REG_DWORD, reinterpret_cast<LPBYTE>(&begun), sizeof begun);
    if (std::FILE* f = std::fopen((plat::root::Path() + "/init-begun").c_str(), "w")) {
      std::fputs("begun\n", f);
      std::fclose(f);
    }
    while (Exists(hold)) ::usleep(1000);
  }
  const char16_t text[] = u"ddipers.DLL";
  DWORD e = SetPrinterDataW(h, const_cast<WCHAR*>(u"SPLUserModePrinterDriver"), 1,
                            reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text)), sizeof(text));
  ClosePrinter(h);
  return e == 0;
}
