/*
 * Turns a message id into text, wraps it in an error object, shows it through the script's alert
 * display and logs it. An error object enters a shared list when constructed and stays there after
 * its report, until it is deleted. The list and the single dispatcher are reached under the engine
 * lock, which one thread must be able to take again while holding it. When the message library
 * cannot supply the text, plain message boxes take the place of the alert.
 */
#include "errors.h"

#include <algorithm>
#include <new>
#include <vector>

#include <nt/msgbox.h>

#include "cfgfile.h"
#include "engine_lock.h"
#include "installobject.h"
#include "log.h"
#include "message.h"
#include "objecttypes.h"
#include "symbol.h"

namespace {

// The list holds plain pointers: constructors add to it and destructors remove from it, so no
// entry outlives its object.
std::vector<CErrorObject*>& ErrorList() {
  static std::vector<CErrorObject*> list;
  return list;
}

std::unique_ptr<AlertDispatcher>& TheDispatcher() {
  static std::unique_ptr<AlertDispatcher> dispatcher;
  return dispatcher;
}

// Preparing the alert display reads the script, which may report: such a
// report finds no dispatcher instead of preparing it again.
bool gPreparingAlert = false;

constexpr char16_t kCaption[] = u"QZ Brevant Installer";
constexpr char16_t kRunLibrary[] = u"$(EXEPATH)$(CErrorObjectResourceDLL)";
constexpr char16_t kFallbackLibrary[] = u"$(EXEPATH)setupmsg";
constexpr char16_t kProjectLibrary[] = u"$(CPrjErrorObjectResourceDLL)";
constexpr char16_t kNoFiles[] = u"Unable to find necessary files";

}  // namespace

std::atomic<bool> AlertDispatcher::busy_{false};

CErrorObject::CErrorObject(uint32_t mask, uint32_t line, WView file, WView text)
    : mask_(mask), line_(line), file_(file), text_(text) {
  CEngineLock lock;
  ErrorList().push_back(this);
}

CErrorObject::~CErrorObject() {
  CEngineLock lock;
  auto& list = ErrorList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

int CErrorObject::Trace() {
  CLog* log = GetLog();
  LogLine(log, u"\n%d: %s \n", line_, file_);
  LogLine(log, u"   mask: %d, severity: %s, display: %s \n", mask_, severity_ == kSeverityOK ? u"OK" : u"FATAL",
          logOnly_ ? u"Log Only" : u"Display");
  return LogLine(log, u"   %s \n", text_);
}

int CErrorObject::SetSeverity() {
  severity_ = mask_ ? kSeverityOK : kSeverityFatal;
  return severity_;
}

int CErrorObject::SetLogOnly() {
  logOnly_ = false;
  return 0;
}

// Only for objects made with new. The destructor also takes the object off the list, and the
// caller must not touch it afterwards.
int CErrorObject::DeleteSelf() {
  delete this;
  return 1;
}

int CErrorObject::Report() {
  // Handling comes first because it sets the severity that Trace logs and the return value tests.
  // Without a dispatcher the error is still logged.
  if (AlertDispatcher* dispatcher = GetAlertDispatcher()) dispatcher->Handle(this);
  Trace();
  return severity_ == kSeverityOK;
}

CPrjErrorObject::CPrjErrorObject(uint32_t mask, uint32_t line, WView file, WView text)
    : CErrorObject(mask, line, file, text) {
  genericAlertText_ = false;
}

// Each early return leaves the display empty, and errors are then only logged.
AlertDisplayHolder::AlertDisplayHolder() {
  // Starting from true makes a missing or unreadable Batch symbol count as batch mode, in which no
  // dialog is prepared.
  bool batch = true;
  if (!GetBoolSymbol(u"Batch", batch) || batch) return;
  WString section;
  if (!ResolveSymbol(u"AlertDisplay", section)) return;
  std::unique_ptr<CInstallObject> display(CreateInstallObject(kTypeDisplayAction, section, false));
  if (!display) return;
  CCfgFile* script = OpenCfgFile(u"$(INIFILE)");
  if (!script || !display->ReadFromCfg(*script)) return;
  // Handed over only after its section was read in full, so a half-read display is freed and not
  // shown.
  display_ = std::move(display);
}

AlertDisplayHolder::~AlertDisplayHolder() = default;

void AlertDispatcher::Handle(CErrorObject* error) {
  // The exchange tests and sets the flag in one step, so of two threads arriving together just one
  // goes on. The flag stays set while the display runs, so an error reported from inside the
  // dialog returns here.
  if (busy_.exchange(true)) return;
  error->SetSeverity();
  error->SetLogOnly();
  if (!error->LogOnly() && holder_.Display()) {
    CEngineRelease release;
    holder_.Display()->Do();
  }
  busy_ = false;
}

AlertDispatcher* GetAlertDispatcher() {
  CEngineLock lock;
  auto& dispatcher = TheDispatcher();
  // A report made while the dispatcher is being constructed gets null from here and goes straight
  // to the log. If the allocation fails, a later report tries again.
  if (!dispatcher && !gPreparingAlert) {
    gPreparingAlert = true;
    dispatcher.reset(new (std::nothrow) AlertDispatcher);
    gPreparingAlert = false;
  }
  return dispatcher.get();
}

void DeleteAlertDispatcher() {
  CEngineLock lock;
  TheDispatcher().reset();
}

CErrorObject* GetLastErrorObject() {
  CEngineLock lock;
  auto& list = ErrorList();
  return list.empty() ? nullptr : list.back();
}

// Returns a copy of the list, so the caller can walk it without the lock. The objects themselves
// are not copied and may still be deleted by others.
std::vector<CErrorObject*> ErrorObjects() {
  CEngineLock lock;
  return ErrorList();
}

// The loop ends because each deletion shortens the list through the destructor, which takes the
// engine lock a second time.
void DeleteErrorObjects() {
  CEngineLock lock;
  auto& list = ErrorList();
  while (!list.empty()) list.back()->DeleteSelf();
}

int ReportErrorArgs(uint32_t mask, uint32_t line, WView file, uint32_t id, const FormatArg* args, size_t count) {
  WString text;
  if (LoadMessage(kRunLibrary, id, args, count, text)) {
    CErrorObject* error = new (std::nothrow) CErrorObject(mask, line, file, text);
    // The object is not freed after its report; it stays listed for DeleteErrorObjects.
    return error ? error->Report() : 0;
  }
  const WString* shown = nullptr;
  if (LoadMessage(kFallbackLibrary, kMsgNotStarted.id, args, count, text)) {
    // Listed for the end of the run, but not reported: there is no library
    // for the alert's own texts either.
    new (std::nothrow) CErrorObject(mask, line, file, text);
    shown = &text;
  }
  // The fixed text appears if no message could be loaded, or if the first box could not be shown,
  // which MessageBoxW answers with 0.
  if (!shown || MessageBoxW(nullptr, shown->c_str(), kCaption, MB_OK) == 0)
    MessageBoxW(nullptr, kNoFiles, kCaption, MB_OK);
  return 0;
}

int ReportProjectErrorArgs(uint32_t mask, uint32_t line, WView file, uint32_t id, const FormatArg* args,
                           size_t count) {
  WString text;
  // A missing project library or message fails the caller without showing or listing anything.
  if (!LoadMessage(kProjectLibrary, id, args, count, text)) return 0;
  CErrorObject* error = new (std::nothrow) CPrjErrorObject(mask, line, file, text);
  return error ? error->Report() : 0;
}
