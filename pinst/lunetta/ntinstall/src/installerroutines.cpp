#include "installerroutines.h"

#include "bvcpconfig.h"
#include "ioinstall.h"
#include "printerinstall.h"
#include "setprinterdata.h"

namespace {

struct RoutineRow {
  const char16_t* name;
  InstallerRoutine routine;
};

// The routines that take no arguments; those with parameters cannot be
// called from a step, which passes none.
constexpr RoutineRow kRoutines[] = {
    {u"AddPortMonitor", &AddPortMonitor},
    {u"DeletePortMonitor", &DeletePortMonitor},
    {u"DoesQZECPNeedInstall", &DoesQZECPNeedInstall},
    {u"StopQZECP", &StopQZECP},
    {u"StartQZECP", &StartQZECP},
    {u"SetupIOInstallName", &SetupIOInstallName},
    {u"AddPrinterDriverW", static_cast<InstallerRoutine>(&AddPrinterDriverW)},
    {u"DeletePrinterDriverW", static_cast<InstallerRoutine>(&DeletePrinterDriverW)},
    {u"AddPrinterW", static_cast<InstallerRoutine>(&AddPrinterW)},
    {u"DeletePrinter", static_cast<InstallerRoutine>(&DeletePrinter)},
    {u"DoSetPrinterData", &DoSetPrinterData},
    {u"SetPrinterAttributes", &SetPrinterAttributes},
    {u"FlagKeysInUse", &FlagKeysInUse},
    {u"GetCurrentPrinterFriendlyName", &GetCurrentPrinterFriendlyName},
    {u"InstAction_CreateBvcpCfg", &InstAction_CreateBvcpCfg},
};

}  // namespace

InstallerRoutine FindInstallerRoutine(WView name) {
  // Export names are matched exactly, as the module's lookup does.
  for (const RoutineRow& row : kRoutines)
    if (name == row.name) return row.routine;
  return nullptr;
}
