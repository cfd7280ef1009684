#include "displayaction.h"

#include <nt/module.h>

#include "cfgfile.h"
#include "errors.h"
#include "log.h"
#include "routines.h"
#include "symbol.h"

namespace {

constexpr char16_t kSource[] = u"displayaction";

bool IsTrueWord(WView text) { return EqualNoCase(text, u"TRUE") || EqualNoCase(text, u"T"); }
bool IsFalseWord(WView text) { return EqualNoCase(text, u"FALSE") || EqualNoCase(text, u"F"); }

}  // namespace

int CDisplayAction::ReadFromCfg(CCfgFile& script) {
  const int read = ReadKeys(script);
  // An action that could not be read, or that the uninstall run is not to
  // show again, keeps out of the uninstall script.
  if (!read || uninstallStartDisplay_.Empty()) uninstallMode_ = kUninstallNo;
  return read;
}

int CDisplayAction::ReadKeys(CCfgFile& script) {
  if (!CInstallObject::ReadFromCfg(script)) return 0;
  WString wait;
  script.ReadKey(section_, u"Wait", wait, u"");
  if (wait.empty()) return 0;
  if (IsTrueWord(wait)) {
    wait_ = 1;
  } else if (IsFalseWord(wait)) {
    wait_ = 0;
  } else {
    StoreSymbol(u"CurrentLine", wait, kSymbolString, true);
    StoreSymbol(u"CurrentName", section_, kSymbolString, true);
    return ReportError(0, __LINE__, kSource, kMsgBadWaitValue);
  }
  if (!script.ReadKeyInto(section_, u"DLL", library_)) return 0;
  if (!script.ReadKeyInto(section_, u"StartDisplay", startDisplay_)) return 0;
  if (!script.ReadKeyInto(section_, u"ResourceDLL", resourceLibrary_)) return 0;
  if (!script.ReadKeyInto(section_, u"UninstallStartDisplay", uninstallStartDisplay_)) return 1;
  WString copySection;
  script.ReadKey(section_, u"UninstallCopyFileSection", copySection, u"");
  if (copySection.empty()) return ReportError(0, __LINE__, kSource, kMsgNoUninstallCopySection, section_);
  AttachCopyFilesAction(script, copySection);
  return 1;
}

int CDisplayAction::Do() {
  if (!GetSymbolTable()) return 0;
  bool batch = false;
  if (!GetBoolSymbol(u"Batch", batch)) return 0;
  if (batch) return 1;
  HMODULE self = GetModuleHandleW(nullptr);
  if (!self) return ReportError(0, __LINE__, kSource, kMsgLibraryNotLoaded, library_.Get(true));
  const WString resources = resourceLibrary_.Get(true);
  // Stays loaded for the rest of the process: the display's resources come from it.
  if (!LoadLibraryW(resources.c_str())) return ReportError(0, __LINE__, kSource, kMsgLibraryNotLoaded, resources);
  auto display = reinterpret_cast<DisplayFunction>(GetProcByName(self, startDisplay_.Get(true), RoutineKind::kDisplay));
  if (!display) return 0;
  WString starterName;
  if (!ResolveSymbol(u"StartAsThread", starterName)) return ReportError(0, __LINE__, kSource, kMsgNoThreadStarter);
  auto starter = reinterpret_cast<DisplayThreadStarter>(GetProcByName(self, starterName, RoutineKind::kThreadStarter));
  if (!starter) return 0;
  WString section = section_;
  if (!starter(display, wait_, section)) return 0;
  // The display thread fails its action by setting the status to failed.
  return Status() == kStatusFailed ? 0 : 1;
}

int CDisplayAction::WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) {
  if (!uninstall.WriteKey(section_, u"Wait", wait_ ? u"TRUE" : u"FALSE")) return 0;
  if (!uninstall.WriteKey(section_, u"DLL", library_.Raw())) return 0;
  if (!uninstall.WriteKey(section_, u"ResourceDLL", resourceLibrary_.Raw())) return 0;
  const WString& start = uninstallOnly_ && !startDisplay_.Empty() ? startDisplay_.Raw() : uninstallStartDisplay_.Raw();
  if (!uninstall.WriteKey(section_, u"StartDisplay", start)) return 0;
  return WriteUninstallRecord(uninstall, parent, Type());
}

int CDisplayAction::Trace() {
  CInstallObject::Trace();
  CLog* log = GetLog();
  LogLine(log, u"DLL: %s StartDisplay: %s\n", library_.Raw(), startDisplay_.Raw());
  return LogLine(log, u"Wait for completion is %s\n", wait_ ? u"TRUE" : u"FALSE");
}
