/*
 * Holds what install objects have in common: lookup by section and type, the shared script keys,
 * status, and the visitor that runs a tree of them. On entering an object the visitor runs it; on
 * leaving, after its children, it writes the uninstall record, using a stack to know the parent.
 * Registry, type and status are guarded by the engine lock, while the current object and the run
 * mode are atomics. An object with a symbol group must have been read before it is run, because
 * RunObject loads the group from the script that ReadFromCfg remembered.
 */
#include "installobject.h"

#include <algorithm>
#include <atomic>

#include "cfgfile.h"
#include "engine_lock.h"
#include "errors.h"
#include "log.h"
#include "objecttypes.h"
#include "symbol.h"

namespace {

constexpr char16_t kSource[] = u"installobject";

// The list holds plain pointers and owns nothing; constructor and destructor keep it in step with
// the objects' lives. Callers hold the engine lock.
std::vector<CInstallObject*>& Registry() {
  static std::vector<CInstallObject*> registry;
  return registry;
}

// The match is exact, including case. Type() takes the engine lock again while the caller holds
// it, so that lock must be re-entrant.
CInstallObject* Registered(WView section, WView type, const CInstallObject* except) {
  for (CInstallObject* o : Registry())
    if (o != except && o->Section() == section && o->Type() == type) return o;
  return nullptr;
}

std::atomic<CInstallObject*> gCurrentObject{nullptr};
std::atomic<bool> gInstallRun{true};

const char16_t* ModeWord(int32_t mode) {
  switch (mode) {
    case kUninstallFollowsParent:
      return u"Follows Parent";
    case kUninstallRequired:
      return u"Required";
    case kUninstallNo:
      return u"No";
    default:
      return u"Optional";
  }
}

}  // namespace

CInstallObject::CInstallObject(WView section, WView type, bool optional)
    : section_(section), type_(type), optional_(optional) {
  CEngineLock lock;
  // A second object with the same section and type stays unregistered, so lookups keep finding the
  // first one. It does not move up when the first is destroyed.
  if (!Registered(section_, type_, nullptr)) Registry().push_back(this);
}

CInstallObject::~CInstallObject() {
  CEngineLock lock;
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

WString CInstallObject::Type() const {
  CEngineLock lock;
  return type_;
}

bool CInstallObject::SetType(WView type) {
  CEngineLock lock;
  auto& r = Registry();
  // Only a registered object can clash, since the registry must not hold the same section and type
  // twice. An unregistered one may take any type and stays unregistered.
  if (std::find(r.begin(), r.end(), this) != r.end() && Registered(section_, type, this)) return false;
  type_ = WString(type);
  return true;
}

int32_t CInstallObject::Status() const {
  CEngineLock lock;
  return status_;
}

void CInstallObject::SetStatus(int32_t status) {
  CEngineLock lock;
  status_ = status;
}

int CInstallObject::ReadFromCfg(CCfgFile& script) {
  // Only the address is kept, so the script must live until RunObject has loaded the symbol group
  // from it.
  script_ = &script;
  WString mode;
  script.ReadKey(section_, u"Uninstallable", mode, u"");
  // Without the key the mode stays as it was. A word that is not recognised makes the object
  // optional.
  if (!mode.empty()) {
    if (EqualNoCase(mode, u"Not") || EqualNoCase(mode, u"FALSE"))
      uninstallMode_ = kUninstallNo;
    else if (EqualNoCase(mode, u"Required") || EqualNoCase(mode, u"TRUE"))
      uninstallMode_ = kUninstallRequired;
    else
      uninstallMode_ = kUninstallOptional;
  }
  script.ReadKeyInto(section_, u"Symbols", symbolGroup_);
  if (symbolGroup_.Empty()) return 1;
  const WString group = symbolGroup_.Get(true);
  WString type;
  if (!script.ReadKey(group, u"Type", type, u""))
    return ReportError(0, __LINE__, kSource, kMsgSymbolGroupWithoutType, group);
  if (!EqualNoCase(type, kTypeSymbols)) {
    StoreSymbol(u"CurrentSection", group, kSymbolString, true);
    StoreSymbol(u"CurrentValue", type, kSymbolString, true);
    return ReportError(0, __LINE__, kSource, kMsgSymbolGroupWrongType);
  }
  return 1;
}

int CInstallObject::WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) {
  if (uninstallWritten_) return 1;
  // The flag is set before anything is written, so a repeated call cannot add a second link to the
  // parent; it returns 1 even if the first call failed.
  uninstallWritten_ = true;
  int r = 1;
  if (parent) {
    const WString parentSection(parent->Section());
    int32_t n = uninstall.AppendIndex(parentSection);
    // An optional object is linked as "Tools,optional", the form that a feature's child list is
    // read in.
    WString link = section_;
    if (IsUninstallOptional()) link += u",optional";
    r = n >= 0 ? uninstall.WriteIndexedKey(parentSection, n, link) : 0;
  }
  if (!r || symbolGroup_.Empty()) return r;
  const WString group = symbolGroup_.Get(true);
  // The symbols need a parent to write themselves under, so a local object bearing the group's
  // section name serves for the length of this call.
  CInstallAction groupParent(group, kTypeSymbols, false);
  for (CSymbol* symbol : symbols_) symbol->WriteUninstall(uninstall, &groupParent);
  r = uninstall.WriteKey(group, u"Type", kTypeSymbols);
  if (r) r = uninstall.WriteKeyFrom(section_, u"Symbols", symbolGroup_);
  return r;
}

int CInstallObject::WriteUninstallRecord(CCfgFile& uninstall, CInstallObject* parent, WView type) {
  // Callers write their own lines first. If there are none and no symbol group either, the parent
  // gets no link, as it would point to a section without a type.
  if (!uninstall.SectionExists(section_) && symbolGroup_.Empty()) return 1;
  int r = CInstallObject::WriteUninstall(uninstall, parent);
  if (r) r = uninstall.WriteKey(section_, u"Type", type);
  return r;
}

int CInstallObject::Trace() {
  CLog* log = GetLog();
  const WString type = Type();
  // This line is left open without a newline; one of the two calls below ends it.
  int r = LogLine(log, u"%s %s %s", type, section_, optional_ ? u"optional" : u"required");
  if (!IsInstallRun()) return LogLine(log, u"\n");
  r = LogLine(log, u" %s uninstall: %s\n", uninstallOnly_ ? u"(uninstall only)" : u"", ModeWord(uninstallMode_));
  if (copyAction_) r = copyAction_->Trace();
  return r;
}

int32_t CInstallObject::ResolveInheritance(CInstallObject* parent) {
  // Inheritance is settled once: after this the mode is a copy, and later changes to the parent do
  // not reach it.
  if (uninstallMode_ == kUninstallFollowsParent)
    uninstallMode_ = parent ? parent->uninstallMode_ : int32_t(kUninstallOptional);
  return uninstallMode_;
}

int CInstallObject::AttachCopyFilesAction(CCfgFile& script, WView section) {
  CInstallObject* action = CreateInstallObject(kTypeCopyFilesAction, section, false);
  if (!action) return ReportError(0, __LINE__, kSource, kMsgNoMemory);
  copyAction_.reset(action);
  copyAction_->ReadFromCfg(script);
  return 1;
}

CInstallObject* FindInstallObject(WView section, WView type) {
  CEngineLock lock;
  return Registered(section, type, nullptr);
}

bool SetInstallObjectStatus(WView section, WView type, int32_t status) {
  // The lock covers both lookup and update, so the object cannot leave the registry in between.
  CEngineLock lock;
  CInstallObject* o = Registered(section, type, nullptr);
  if (!o) return false;
  o->SetStatus(status);
  return true;
}

// The symbols are loaded first, so that texts expanded by the steps can refer to them. An
// uninstall-only object skips Do but still runs its copy action, whose result then decides; after
// a failed Do the copy action is not run.
int RunObject(CInstallObject* o) {
  if (!o->SymbolGroup().Empty()) {
    if (!o->Script()) return 0;
    if (!LoadSymbolSection(o->SymbolGroup().Get(true), *o->Script(), o->Symbols())) return 0;
  }
  int r = 1;
  if (!o->IsUninstallOnly()) r = o->Do();
  if (r && o->CopyAction()) return o->CopyAction()->Do();
  return r;
}

CInstallObject* GetCurrentObject() { return gCurrentObject.load(); }
void SetCurrentObject(CInstallObject* object) { gCurrentObject.store(object); }
bool IsInstallRun() { return gInstallRun.load(); }
void SetInstallRun(bool install) { gInstallRun.store(install); }

CInstallObjectDoVisitor::CInstallObjectDoVisitor(CCfgFile* uninstall, CInstallObject* parentAction)
    : uninstall_(uninstall) {
  // The given object becomes the bottom of the stack, so the outermost visited objects inherit
  // from it and link themselves under it.
  if (parentAction) stack_.push_back(parentAction);
}

int CInstallObjectDoVisitor::Visit(CSElement* element, int32_t kind) {
  auto* o = dynamic_cast<CInstallObject*>(element);
  if (!o) return status_;
  CLog* log = GetLog();
  // An object that has already run is neither run again nor pushed. A visit of kind kVisitAny goes
  // through both halves in one call.
  if ((kind == kVisitEnter || kind == kVisitAny) && o->Status() == kStatusNotRun) {
    LogLine(log, u"\nBegin... ");
    o->Trace();
    SetCurrentObject(o);
    status_ = RunObject(o);
    SetCurrentObject(nullptr);
    o->SetStatus(status_ ? kStatusSucceeded : kStatusFailed);
    // The object keeps its true result, while the walk's status is softened: a failed optional
    // object has status failed, yet 0 | 1 gives 1 and the walk goes on.
    status_ |= o->IsOptional();
    if (!stack_.empty()) o->ResolveInheritance(stack_.back());
    // The object is pushed even when it failed, so that its leave visit finds it on top.
    stack_.push_back(o);
  }
  if (kind == kVisitLeave || kind == kVisitAny) {
    // Only the object that entered leaves: one that had run already was not pushed.
    if (stack_.empty() || stack_.back() != o) return status_;
    stack_.pop_back();
    CInstallObject* parent = stack_.empty() ? nullptr : stack_.back();
    status_ |= o->IsOptional();
    // Passing null turns a mode that still follows a parent into optional, so such an object is
    // recorded; only the mode No keeps it out.
    if (status_ && uninstall_ && o->ResolveInheritance(nullptr) != kUninstallNo) {
      status_ = o->WriteUninstall(*uninstall_, parent);
      o->SetStatus(status_ ? kStatusSucceeded : kStatusFailed);
      status_ |= o->IsOptional();
    }
    // A failure still standing here comes from a required object, so it marks the parent as failed
    // too. An optional one has already raised the status to 1.
    if (parent && status_ == 0) parent->SetStatus(kStatusFailed);
    const int32_t s = o->Status();
    LogLine(log, u"\nEnd %s %s %s\n", o->Type(), o->Section(),
            s == kStatusSucceeded ? u"successful" : (o->IsOptional() ? u"failed but optional" : u"failed"));
  }
  return status_;
}

int CInstallObjectWriteUninstallVisitor::Visit(CSElement* element, int32_t kind) {
  // Visits of another kind count as success, so the walk continues; kVisitAny passes whatever kind
  // was asked for.
  if (kind != kind_ && kind != kVisitAny) return 1;
  auto* o = dynamic_cast<CInstallObject*>(element);
  return o ? o->WriteUninstall(uninstall_, parent_) : 1;
}
