// A driver user-interface library for the spooler tests: the initialise
// event records itself in the printer's data, as a real driver does.
#include <nt/spooler.h>

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, INT event,
                                                                              DWORD, LPARAM) {
  if (event != PRINTER_EVENT_INITIALIZE) return TRUE;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE h = nullptr;
  if (!OpenPrinterW(printerName, &h, &d)) return FALSE;
  const char16_t text[] = u"ddipers.DLL";
  DWORD e = SetPrinterDataW(h, const_cast<WCHAR*>(u"SPLUserModePrinterDriver"), 1,
                            reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text)), sizeof(text));
  ClosePrinter(h);
  return e == 0;
}
