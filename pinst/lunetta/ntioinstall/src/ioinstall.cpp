/*
 * Adds and removes the print monitor, and starts, stops and checks the driver service, with names
 * and versions taken from symbols. The service routines go through StartByName and StopByName,
 * which first ask Runs whether there is anything to do. A state that is already as wanted counts
 * as success, so the routines can be repeated. Most failures of the system end in a ReportError
 * whose result is returned.
 */
#include "ioinstall.h"

#include <cisreg.h>
#include <cisstringlist.h>
#include <nt/services.h>
#include <nt/spooler.h>

#include "errors.h"
#include "servicecontext.h"
#include "symbol.h"
#include "systemerror.h"

namespace {

constexpr char16_t kSource[] = u"ioinstall";

// The installed version when the value is missing (or too long to compare).
constexpr char16_t kNoVersion[] = u"000000";
// Versions are compared as text of this length; the buffer in InstalledVersion has one more place
// for the closing zero.
constexpr size_t kVersionChars = 6;

// Asking is not free of effects: a service that does not exist is created by the open.
bool Runs(ServiceContext& c, WView name) {
  return OpenOrCreateDriverService(c, name, true) && IsDriverServiceRunning(c);
}

int StartByName(WView name, uint32_t startType) {
  ServiceContext c;
  if (Runs(c, name)) return 1;
  return OpenOrCreateDriverService(c, name, true) && StartDriverService(c, startType);
}

// Also answers 1 when Runs is false because the service could not be opened.
int StopByName(WView name, uint32_t startType) {
  ServiceContext c;
  if (!Runs(c, name)) return 1;
  return OpenOrCreateDriverService(c, name, true) && StopDriverService(c, startType);
}

// The string value "Version" of the service's key; false when the key
// cannot be opened.
bool InstalledVersion(const WString& service, WString& version) {
  CISStringList path;
  for (const char16_t* key : {u"SYSTEM", u"CurrentControlSet", u"Services"}) path.Add(key);
  path.Add(service.c_str());
  if (!CISReg::KeyExists(u"HKEY_LOCAL_MACHINE", &path)) return false;
  CISRegErr e = CISRegOK;
  CISReg reg(&e, u"HKEY_LOCAL_MACHINE", &path);
  version = kNoVersion;
  if (e != CISRegOK) return false;
  WCHAR text[kVersionChars + 1] = {};
  // If the value cannot be read, version keeps "000000", which sorts no higher than any version
  // made of six digits.
  if (reg.Retrieve(u"Version", text, kVersionChars, u"REG_SZ") == CISRegOK) version = text;
  return true;
}

}  // namespace

int AddPortMonitor() {
  WString dll, name;
  if (!ResolveSymbol(u"PortMonitorDLL", dll) || !ResolveSymbol(u"PortMonitorName", name)) return 0;
  MONITOR_INFO_2W info{name.data(), nullptr, dll.data()};
  if (AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info))) return 1;
  // A monitor left by an earlier install is as good as a new one.
  if (GetLastError() == ERROR_PRINT_MONITOR_ALREADY_INSTALLED) return 1;
  WString text;
  // The text belongs to the thread's last error, so it is fetched before any other call can change
  // that.
  GetSystemErrorText(text);
  return ReportError(0, __LINE__, kSource, kMsgMonitorNotAdded, text);
}

int DeletePortMonitor() {
  WString name;
  if (!ResolveSymbol(u"PortMonitorName", name)) return 0;
  if (DeleteMonitorW(nullptr, nullptr, name.data())) return 1;
  if (GetLastError() == ERROR_UNKNOWN_PRINT_MONITOR) return 1;
  WString text;
  GetSystemErrorText(text);
  return ReportError(0, __LINE__, kSource, kMsgMonitorNotDeleted, text);
}

// A driver that does not run needs installing whatever its version, so the registry is read only
// for a running one. The versions are compared as text, which orders them properly only at equal
// length: "000900" is below "001000", but "900" would be above "1000".
int DoesQZECPNeedInstall() {
  WString service;
  if (!ResolveSymbol(u"QZECP", service)) return 0;
  {
    ServiceContext c;
    if (!Runs(c, service)) return 1;
  }
  WString installed;
  if (!InstalledVersion(service, installed)) return ReportError(0, __LINE__, kSource, kMsgServiceKeyNotOpened);
  WString wanted;
  if (!ResolveSymbol(u"QZECPVERSION", wanted)) return ReportError(0, __LINE__, kSource, kMsgNoDriverVersion);
  // An equal version is installed again.
  return installed.compare(wanted) <= 0 ? 1 : 0;
}

// A missing QZECP symbol and a failed stop end in the same report.
int StopQZECP() {
  WString service;
  if (ResolveSymbol(u"QZECP", service) && StopByName(service, SERVICE_AUTO_START)) return 1;
  return ReportError(0, __LINE__, kSource, kMsgDriverNotStopped);
}

int StartQZECP() {
  WString service;
  if (ResolveSymbol(u"QZECP", service) && StartByName(service, SERVICE_AUTO_START)) return 1;
  return ReportError(0, __LINE__, kSource, kMsgDriverNotStarted);
}

// Both names have to resolve, even though only one is used.
int SetupIOInstallName() {
  bool nec = false;
  WString necName, name;
  if (!GetBoolSymbol(u"IsNEC", nec) || !ResolveSymbol(u"NECIOName", necName) || !ResolveSymbol(u"QZIOName", name))
    return 0;
  // Overwrites, so that a second call can replace the earlier choice.
  return StoreSymbol(u"IODllName", nec ? necName : name, kSymbolString, true) ? 1 : 0;
}

// Unlike Stop1284ByName, this adds no report of its own when the start fails.
int Start1284ByName(const WString& name, short startType) { return StartByName(name, uint32_t(startType)); }

int Stop1284ByName(const WString& name, short startType) {
  if (StopByName(name, uint32_t(startType))) return 1;
  return ReportError(0, __LINE__, kSource, kMsgDriverNotStopped);
}

int Is1284ByNameLoaded(const WString& name) {
  ServiceContext c;
  return Runs(c, name) ? 1 : 0;
}
