/*
 * Finds a routine by the name an install script gives, either in a fixed table or among a module's
 * exports. The three row helpers erase the routine's type to a plain pointer and store its kind
 * beside it. GetProcByName compares that kind for the program's own module, so a caller can turn
 * the pointer back into the right function type. The names in the table are plain literals:
 * renaming a class or changing a signature doesn't alter them, and scripts that use the old text
 * still match.
 */
#include "routines.h"

#include <cstring>
#include <string>

#include "alertdialog.h"
#include "backgroundwnd.h"
#include "cableteststatus.h"
#include "envcheck.h"
#include "glyforadialogs.h"
#include "insertdisk.h"
#include "installcompletedialog.h"
#include "licensedialog.h"
#include "uninstalldialogs.h"
#include "bvcpconfig.h"
#include "displayactionthread.h"
#include "errors.h"
#include "ioinstall.h"
#include "printerinstall.h"
#include "setprinterdata.h"

namespace {

constexpr char16_t kSource[] = u"routines";

// One name with its routine. The routine's real type is lost in the void pointer, so kind is the
// sole record of how it must be called: ScriptRoutine, DisplayFunction or DisplayStarter.
struct RoutineRow {
  const char* name;
  RoutineKind kind;
  void* routine;
};

// The parameter picks the script routine among the spooler's functions of
// the same name.
RoutineRow ScriptRow(const char* name, ScriptRoutine routine) {
  return {name, RoutineKind::kScript, reinterpret_cast<void*>(routine)};
}

// The typed parameter makes the compiler reject a start routine with another signature, which the
// cast alone would let through. StarterRow does the same for the starter.
RoutineRow DisplayRow(const char* name, DisplayFunction routine) {
  return {name, RoutineKind::kDisplay, reinterpret_cast<void*>(routine)};
}

RoutineRow StarterRow(const char* name, DisplayStarter routine) {
  return {name, RoutineKind::kThreadStarter, reinterpret_cast<void*>(routine)};
}

// The display classes' start routines and the starter go by the names the
// compiler gives these static members, as the program would export them.
// Script routines with parameters (Start1284ByName and its kin) are not
// listed: a step passes none.
const RoutineRow kRoutines[] = {
    ScriptRow("AddPortMonitor", &AddPortMonitor),
    ScriptRow("DeletePortMonitor", &DeletePortMonitor),
    ScriptRow("DoesQZECPNeedInstall", &DoesQZECPNeedInstall),
    ScriptRow("StopQZECP", &StopQZECP),
    ScriptRow("StartQZECP", &StartQZECP),
    ScriptRow("SetupIOInstallName", &SetupIOInstallName),
    ScriptRow("AddPrinterDriverW", &AddPrinterDriverW),
    ScriptRow("DeletePrinterDriverW", &DeletePrinterDriverW),
    ScriptRow("AddPrinterW", &AddPrinterW),
    ScriptRow("DeletePrinter", &DeletePrinter),
    ScriptRow("DoSetPrinterData", &DoSetPrinterData),
    ScriptRow("SetPrinterAttributes", &SetPrinterAttributes),
    ScriptRow("FlagKeysInUse", &FlagKeysInUse),
    ScriptRow("GetCurrentPrinterFriendlyName", &GetCurrentPrinterFriendlyName),
    ScriptRow("InstAction_CreateBvcpCfg", &InstAction_CreateBvcpCfg),
    DisplayRow("_ZN12CAlertDialog12StartDisplayERiP20CDisplayActionThread", &CAlertDialog::StartDisplay),
    DisplayRow("_ZN14CBackgroundWnd12StartDisplayERiP20CDisplayActionThread", &CBackgroundWnd::StartDisplay),
    DisplayRow("_ZN16CCableTestStatus12StartDisplayERiP20CDisplayActionThread", &CCableTestStatus::StartDisplay),
    DisplayRow("_ZN9CEnvCheck12StartDisplayERiP20CDisplayActionThread", &CEnvCheck::StartDisplay),
    DisplayRow("_ZN15CGlyforaInstall12StartDisplayERiP20CDisplayActionThread", &CGlyforaInstall::StartDisplay),
    DisplayRow("_ZN22CGlyforaLimitedInstall12StartDisplayERiP20CDisplayActionThread",
               &CGlyforaLimitedInstall::StartDisplay),
    DisplayRow("_ZN12CGlyforaWait12StartDisplayERiP20CDisplayActionThread", &CGlyforaWait::StartDisplay),
    DisplayRow("_ZN11CInsertDisk12StartDisplayERiP20CDisplayActionThread", &CInsertDisk::StartDisplay),
    DisplayRow("_ZN22CInstallCompleteDialog12StartDisplayERiP20CDisplayActionThread",
               &CInstallCompleteDialog::StartDisplay),
    DisplayRow("_ZN14CLicenseDialog12StartDisplayERiP20CDisplayActionThread", &CLicenseDialog::StartDisplay),
    DisplayRow("_ZN17CUninstAreYouSure12StartDisplayERiP20CDisplayActionThread", &CUninstAreYouSure::StartDisplay),
    DisplayRow("_ZN24CUninstallCompleteDialog12StartDisplayERiP20CDisplayActionThread",
               &CUninstallCompleteDialog::StartDisplay),
    StarterRow("_ZN20CDisplayActionThread13StartAsThreadEPFiRiPS_EiRNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEE",
               &CDisplayActionThread::StartAsThread),
};

}  // namespace

// Looks the name up in the table or in the module's exports, depending on the module. The caller
// must cast the result to the function type that belongs to kind. For another module kind isn't
// checked, because an export carries no such information, so the caller has to know the signature.
void* GetProcByName(HMODULE module, WView name, RoutineKind kind) {
  std::string narrow;
  narrow.reserve(name.size());
  // Export names are byte strings, so the lookup needs a narrow name. The high byte is dropped:
  // U+0141 would become 0x41, the letter "A".
  for (char16_t c : name) narrow += char(c & 0xFF);
  void* found = nullptr;
  // GetModuleHandleW with null gives the handle of the program itself. A null module matches
  // neither branch and ends in the not-found report.
  if (module && module == GetModuleHandleW(nullptr)) {
    // Matched exactly, as a module's export lookup matches.
    for (const RoutineRow& row : kRoutines)
      if (row.kind == kind && narrow == row.name) found = row.routine;
  } else if (module) {
    found = reinterpret_cast<void*>(GetProcAddress(module, narrow.c_str()));
  }
  // The report uses the name as the caller wrote it, before narrowing.
  if (!found) ReportError(0, __LINE__, kSource, kMsgRoutineNotFound, WString(name));
  return found;
}
