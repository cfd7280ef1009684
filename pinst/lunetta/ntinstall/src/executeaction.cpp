/*
 * Reads an action's Wait key and numbered step lines into owned step objects, runs them in order
 * and records the action for the uninstall run. ReadFromCfg builds the steps and must come before
 * Do, which first hands each one the wait flag and then runs it. The uninstall-only mark moves
 * from the action to its steps during reading. RunningSymbols gives running steps the symbol list
 * of their action.
 */
#include "executeaction.h"

#include <new>

#include "cfgfile.h"
#include "controller.h"
#include "errors.h"
#include "log.h"
#include "symbol.h"

namespace {

constexpr char16_t kSource[] = u"executeaction";

// Any type that is not DLL or Pgm becomes a command step, so the caller has to reject unknown
// types first, as ReadFromCfg does.
CExecuteStep* MakeStep(const WString& type, const WString& section, CExecuteAction* action) {
  if (EqualNoCase(type, kStepDll)) return new (std::nothrow) CExecuteDLL(section, type, action);
  if (EqualNoCase(type, kStepPgm)) return new (std::nothrow) CExecutePgm(section, type, action);
  return new (std::nothrow) CExecuteCmd(section, type, action);
}

}  // namespace

// CInstallObject is a virtual base, so the most derived step class constructs it and the
// initializer here is passed over. Each concrete step class has to name it in its own constructor.
CExecuteStep::CExecuteStep(WView section, WView type, CExecuteAction* action)
    : CInstallObject(section, type, false), action_(action) {}

int CExecuteStep::AttachCopyList(CCfgFile& script, const WString& section) {
  return section.empty() ? 1 : AttachCopyFilesAction(script, section);
}

// The action owns its steps, and a deleting visitor frees each one.
CExecuteAction::~CExecuteAction() {
  CDeleteVisitor freeSteps(kVisitLeave);
  for (CExecuteStep* step : steps_) step->Accept(freeSteps);
}

int CExecuteAction::ReadFromCfg(CCfgFile& script) {
  int r = CInstallObject::ReadFromCfg(script);
  if (!r) return r;
  WString wait;
  script.ReadKey(section_, u"Wait", wait, u"");
  if (wait.empty()) return 0;
  if (EqualNoCase(wait, u"TRUE") || EqualNoCase(wait, u"T")) {
    wait_ = 1;
  } else if (EqualNoCase(wait, u"FALSE") || EqualNoCase(wait, u"F")) {
    wait_ = 0;
  } else {
    StoreSymbol(u"CurrentLine", wait, kSymbolString, true);
    StoreSymbol(u"CurrentName", section_, kSymbolString, true);
    return ReportError(0, __LINE__, kSource, kMsgBadExecuteWait);
  }
  for (int32_t index = 0; r; ++index) {
    WString line;
    script.ReadIndexedKey(section_, index, line, u"");
    if (line.empty()) break;
    // Each line brings its own separator: "/Pgm/setup.exe/work" gives Pgm, setup.exe and work. The
    // type is then removed, and ParseLine sees only the last two.
    const WString separator = line.substr(0, 1);
    const WString rest = line.substr(1);
    std::vector<WString> fields;
    Split(rest, separator, fields);
    if (fields.size() < 2) {
      StoreSymbol(u"CurrentName", section_, kSymbolString, true);
      StoreSymbol(u"CurrentLine", rest, kSymbolString, true);
      return ReportError(0, __LINE__, kSource, kMsgBadExecuteLine);
    }
    const WString type = fields.front();
    fields.erase(fields.begin());
    if (!EqualNoCase(type, kStepDll) && !EqualNoCase(type, kStepPgm) && !EqualNoCase(type, kStepCmd))
      return ReportError(0, __LINE__, kSource, kMsgBadExecuteType, type);
    CExecuteStep* step = MakeStep(type, section_ + DecimalText(index), this);
    if (!step) return ReportError(0, __LINE__, kSource, kMsgExecuteStepNoMemory);
    // Copied before the line is parsed and before the action's own mark is cleared at the end.
    step->SetUninstallOnly(uninstallOnly_);
    r = step->ParseLine(fields, script);
    // Stored even when parsing failed, so that the destructor frees the step.
    steps_.push_back(step);
  }
  // The action itself runs so that its steps, which keep the mark, can
  // write their uninstall lines.
  uninstallOnly_ = false;
  return r;
}

int CExecuteAction::Do() {
  CController* controller = GetController();
  if (!controller) return ReportError(0, __LINE__, kSource, kMsgExecuteNoController);
  // A separate pass, finished before the first step runs, so that every step knows whether to
  // wait.
  CExecuteStepDoVisitor giveWait(wait_);
  for (CExecuteStep* step : steps_)
    if (!step->Accept(giveWait)) return 0;
  // The steps write their lines into the run's uninstall script, which an
  // uninstall run does not have.
  CInstallObjectDoVisitor run(controller->GetUninstallFile(), this);
  // An action without steps succeeds.
  int r = 1;
  for (CExecuteStep* step : steps_) {
    r = step->Accept(run);
    if (!r) break;
  }
  return r;
}

int CExecuteAction::WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) {
  // The section exists in the uninstall script only if something was written to it, normally by a
  // step during Do. Without it there is nothing to undo, which counts as success.
  if (!uninstall.SectionExists(section_)) return 1;
  int r = WriteUninstallRecord(uninstall, parent, Type());
  // Wait has to be written because ReadFromCfg fails on a section without it.
  if (r) r = uninstall.WriteKey(section_, u"Wait", wait_ ? u"TRUE" : u"FALSE");
  return r;
}

int CExecuteAction::Trace() {
  int r = LogLine(GetLog(), u"Wait for completion is %s\n", wait_ ? u"TRUE" : u"FALSE");
  for (CExecuteStep* step : steps_) r = step->Trace();
  return r;
}

int CExecuteStepDoVisitor::Visit(CSElement* element, int32_t) {
  if (auto* step = dynamic_cast<CExecuteStep*>(element)) step->SetWait(wait_);
  return 1;
}

// The result points into the running object and is good only as long as that object lives. A step
// without an action falls back to its own symbols.
std::vector<CSymbol*>* RunningSymbols() {
  CInstallObject* running = GetCurrentObject();
  if (!running) return nullptr;
  auto* step = dynamic_cast<CExecuteStep*>(running);
  if (step && step->Action()) return &step->Action()->Symbols();
  return &running->Symbols();
}
