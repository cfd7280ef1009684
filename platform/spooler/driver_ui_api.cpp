// The print client's calls that the driver's user-interface library
// answers: document properties, device capabilities and the job check.
#include <cstring>

#include <nt/driverui.h>
#include <nt/kernel.h>
#include <nt/module.h>
#include <nt/spooler.h>
#include <plat/text.h>

#include "database.h"
#include "session.h"

using namespace plat::spool;

namespace {

// The configuration library of a printer's driver, loaded for one call.
class DriverUi {
 public:
  // No such driver, no configuration library and a failed load all leave module_ null. Entry then
  // answers null, as it does for a missing export, so callers have one case to test.
  explicit DriverUi(const Printer& p) {
    Driver d;
    if (FindDriver(p.driver, &d) == ERROR_SUCCESS && !d.configFile.empty()) module_ = LoadLibraryW(d.configFile.c_str());
  }
  // A pointer from Entry is good only while this object lives, so each caller keeps its `ui` until
  // the driver's function has returned.
  ~DriverUi() {
    if (module_) FreeLibrary(module_);
  }
  // A copy would free the same module a second time.
  DriverUi(const DriverUi&) = delete;
  DriverUi& operator=(const DriverUi&) = delete;

  template <typename Fn>
  Fn Entry(const char* name) const {
    return module_ ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name))) : nullptr;
  }

 private:
  HMODULE module_ = nullptr;
};

// The printer a call names, by its handle or else by its name.
DWORD PrinterOf(HANDLE handle, LPCWSTR name, Printer* out) {
  // A handle wins even when a name is given too; the name is then not looked at.
  if (handle) return Resolve(handle, 0, nullptr, out);
  if (!name) return ERROR_INVALID_PARAMETER;
  return FindPrinter(plat::WideView(name), out);
}

}  // namespace

LONG WINAPI DocumentPropertiesW(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in,
                                DWORD mode) {
  Printer p;
  if (DWORD e = PrinterOf(printer, deviceName, &p)) {
    SetLastError(e);
    return -1;
  }
  DriverUi ui(p);
  auto properties = ui.Entry<PFN_DRVDOCUMENTPROPERTIES>("DrvDocumentProperties");
  if (!properties) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return -1;
  }
  // The driver is given the caller's own spelling if there is one, otherwise the stored name,
  // whose copy lasts until the call returns.
  std::u16string name = p.name;
  return properties(window, printer, deviceName ? deviceName : name.data(), out, in, mode);
}

// The second parameter, left unnamed, is ignored: the printer is found by `device` alone.
int WINAPI DeviceCapabilitiesW(LPCWSTR device, LPCWSTR, WORD capability, LPWSTR output, const DEVMODEW* devmode) {
  Printer p;
  if (DWORD e = PrinterOf(nullptr, device, &p)) {
    SetLastError(e);
    return -1;
  }
  DriverUi ui(p);
  auto capabilities = ui.Entry<PFN_DRVDEVICECAPABILITIES>("DrvDeviceCapabilities");
  if (!capabilities) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return -1;
  }
  std::u16string name = p.name;
  HANDLE h = nullptr;
  // The driver's function wants a printer handle, which this call's own caller does not supply, so
  // one is opened for the length of the query and closed after it.
  OpenPrinterW(name.data(), &h, nullptr);
  const DWORD answer = capabilities(h, name.data(), capability, output, const_cast<DEVMODEW*>(devmode));
  if (h) ClosePrinter(h);
  // The driver's DWORD is handed back as a signed number: 0xFFFFFFFF becomes -1, the same value
  // the failures above return.
  return int(answer);
}

// The driver's own check; a driver without one accepts every job.
BOOL WINAPI DevQueryPrint(HANDLE printer, DEVMODEW* devmode, DWORD* errorId) {
  if (errorId) *errorId = 0;
  Printer p;
  if (DWORD e = PrinterOf(printer, nullptr, &p)) {
    SetLastError(e);
    return FALSE;
  }
  DriverUi ui(p);
  auto check = ui.Entry<PFN_DEVQUERYPRINTEX>("DevQueryPrintEx");
  if (!check) return TRUE;
  DEVQUERYPRINT_INFO info{};
  info.cbSize = sizeof info;
  info.Level = 1;
  info.hPrinter = printer;
  info.pDevMode = devmode;
  return check(&info);
}

// A printer that cannot be found is a failure with the last error set, while a driver without this
// entry gives DOCUMENTEVENT_UNSUPPORTED, so the caller can tell the two apart.
int WINAPI DocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
  Printer p;
  if (DWORD e = PrinterOf(printer, nullptr, &p)) {
    SetLastError(e);
    return DOCUMENTEVENT_FAILURE;
  }
  DriverUi ui(p);
  auto handler = ui.Entry<PFN_DRVDOCUMENTEVENT>("DrvDocumentEvent");
  if (!handler) return DOCUMENTEVENT_UNSUPPORTED;
  return handler(printer, dc, event, inSize, in, outSize, out);
}
