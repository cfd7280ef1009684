/*
 * Reads a dialog's settings from the script, starts the dialog on a display thread and records how
 * to show one in the uninstall run. Do finds two routines by name in the running program, the
 * display's start routine and the thread starter, and passes the first to the second. The display
 * reports failure indirectly, through the status of this registered object, which Do checks once
 * the starter returns.
 */
#include "displayaction.h"

#include <nt/module.h>

#include "cfgfile.h"
#include "displayactionthread.h"
#include "errors.h"
#include "log.h"
#include "objecttypes.h"
#include "routines.h"
#include "symbol.h"

namespace {

constexpr char16_t kSource[] = u"displayaction";

}  // namespace

int CDisplayAction::ReadFromCfg(CCfgFile& script) {
  // Whatever fails before UninstallStartDisplay leaves no uninstall record.
  auto fail = [this] {
    uninstallMode_ = kUninstallNo;
    return 0;
  };
  if (!CInstallObject::ReadFromCfg(script)) return fail();
  WString wait;
  script.ReadKey(section_, u"Wait", wait, u"");
  if (wait.empty()) return fail();
  if (EqualNoCase(wait, u"TRUE") || EqualNoCase(wait, u"T")) {
    wait_ = 1;
  } else if (EqualNoCase(wait, u"FALSE") || EqualNoCase(wait, u"F")) {
    wait_ = 0;
  } else {
    // Stored before the report, since error messages are expanded from symbols when they are
    // reported.
    StoreSymbol(u"CurrentLine", wait, u"string", true);
    StoreSymbol(u"CurrentName", section_, u"string", true);
    ReportError(0, __LINE__, kSource, kMsgBadWaitValue);
    return fail();
  }
  // These three keys are required, and the first empty one fails the read.
  for (auto [key, value] : {std::pair<const char16_t*, CExpandableString*>{u"DLL", &library_},
                            {u"StartDisplay", &startDisplay_},
                            {u"ResourceDLL", &resourceLibrary_}}) {
    script.ReadKeyInto(section_, key, *value);
    if (value->Empty()) return fail();
  }
  script.ReadKeyInto(section_, u"UninstallStartDisplay", uninstallStartDisplay_);
  // Without an uninstall display the read still succeeds; only the record is dropped.
  if (uninstallStartDisplay_.Empty()) {
    uninstallMode_ = kUninstallNo;
    return 1;
  }
  WString copySection;
  script.ReadKey(section_, u"UninstallCopyFileSection", copySection, u"");
  if (copySection.empty()) return ReportError(0, __LINE__, kSource, kMsgNoUninstallCopySection, section_);
  return AttachCopyFilesAction(script, copySection);
}

int CDisplayAction::Do() {
  bool batch = false;
  // A batch run shows no dialog and succeeds before any library is loaded or routine looked up.
  if (!GetBoolSymbol(u"Batch", batch)) return 0;
  if (batch) return 1;
  // A null name gives the module of the running program. The start routine is looked up there;
  // library_ serves here only as text for the error.
  HMODULE program = GetModuleHandleW(nullptr);
  if (!program) return ReportError(0, __LINE__, kSource, kMsgLibraryNotLoaded, library_.Get(true));
  // Loaded for the rest of the process: the display makes it the resource
  // module, and dialogs of later displays may still use it.
  const WString resources = resourceLibrary_.Get(true);
  if (!LoadLibraryW(resources.c_str())) return ReportError(0, __LINE__, kSource, kMsgLibraryNotLoaded, resources);
  auto display =
      reinterpret_cast<DisplayFunction>(GetProcByName(program, startDisplay_.Get(true), RoutineKind::kDisplay));
  if (!display) return 0;
  WString starterName;
  // The starter is itself named by a symbol, so its name is resolved first and its address found
  // afterwards.
  if (!ResolveSymbol(u"StartAsThread", starterName)) return ReportError(0, __LINE__, kSource, kMsgNoThreadStarter);
  auto starter = reinterpret_cast<DisplayStarter>(GetProcByName(program, starterName, RoutineKind::kThreadStarter));
  if (!starter) return 0;
  // The starter takes a non-const reference, so it gets a copy and section_ cannot change.
  WString section = section_;
  if (!starter(display, wait_, section)) return 0;
  // The display thread fails the action through its status.
  return Status() != kStatusFailed ? 1 : 0;
}

int CDisplayAction::WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) {
  if (uninstallMode_ == kUninstallNo) return 1;
  if (!uninstall.WriteKey(section_, u"Wait", wait_ ? u"TRUE" : u"FALSE")) return 0;
  // Library and routine names are written unexpanded, so the uninstall run expands them with its
  // own symbols.
  if (!uninstall.WriteKey(section_, u"DLL", library_.Raw())) return 0;
  if (!uninstall.WriteKey(section_, u"ResourceDLL", resourceLibrary_.Raw())) return 0;
  // An uninstall-only action records its own StartDisplay. Any other records UninstallStartDisplay
  // under the key StartDisplay, so the uninstall run shows that display instead of the install
  // one.
  const WString& start =
      uninstallOnly_ && !startDisplay_.Empty() ? startDisplay_.Raw() : uninstallStartDisplay_.Raw();
  if (!uninstall.WriteKey(section_, u"StartDisplay", start)) return 0;
  return WriteUninstallRecord(uninstall, parent, Type());
}

int CDisplayAction::Trace() {
  CInstallObject::Trace();
  CLog* log = GetLog();
  LogLine(log, u"DLL: %s StartDisplay: %s\n", library_.Raw(), startDisplay_.Raw());
  return LogLine(log, u"Wait for completion is %s\n", wait_ ? u"TRUE" : u"FALSE");
}

WString CDisplayAction::GetResourceDLL() { return resourceLibrary_.Get(true); }

// Gives null when the object found is not a display action.
CDisplayAction* FindDisplayAction(WView section) {
  return dynamic_cast<CDisplayAction*>(FindInstallObject(section, kTypeDisplayAction));
}
