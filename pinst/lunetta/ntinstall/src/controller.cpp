/*
 * Carries out a complete run: RunSetup obtains the controller, Run prepares the symbols, switches
 * and semaphore, and RunScript executes the listed steps one by one. The symbol table is the
 * shared state through which switches, script and steps pass values, so it must exist before the
 * switches are parsed. The switches in turn must be parsed before the mode is announced, because
 * they can turn an install into an uninstall. An install also collects what a later uninstall
 * needs and writes it at the end.
 */
#include "controller.h"

#include <cisreg.h>
#include <nt/file.h>
#include <nt/kernel.h>
#include <nt/module.h>
#include <nt/setup.h>
#include <nt/sync.h>
#include <nt/time.h>

#include <cstdio>
#include <memory>
#include <new>

#include "cfgfile.h"
#include "engine_lock.h"
#include "environment.h"
#include "errors.h"
#include "feature.h"
#include "log.h"
#include "multistring.h"
#include "pathname.h"
#include "symbol.h"

namespace {

constexpr char16_t kSource[] = u"controller";

constexpr DWORD kExeNameStart = 81;
constexpr DWORD kExeNameGrowth = 80;
constexpr UINT kSystemDirStart = 255;
constexpr DWORD kTempPathStart = 128;
constexpr unsigned short kShellFolderChars = 255;

std::unique_ptr<CController>& Instance() {
  static std::unique_ptr<CController> controller;
  return controller;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Closes the semaphore on every path out of the run.
struct HandleGuard {
  HANDLE h = nullptr;
  ~HandleGuard() {
    if (h) CloseHandle(h);
  }
};

// The platform call cuts a long path to the buffer size, so the buffer grows from 81 to 161, 241
// and so on until the path fits with room to spare. A failed call gives an empty path.
WString ProgramPath() {
  for (DWORD size = kExeNameStart;; size += kExeNameGrowth) {
    WString buffer(size, u'\0');
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (n == 0) return {};
    if (n < size - 1) return buffer.substr(0, n);
  }
}

// When the buffer is too small the call returns the size needed, terminating zero included, so one
// retry with that size is enough. Failure gives an empty text.
WString SystemDirectory() {
  WString buffer(kSystemDirStart, u'\0');
  UINT n = GetSystemDirectoryW(buffer.data(), kSystemDirStart);
  if (n >= kSystemDirStart) {
    buffer.assign(n, u'\0');
    n = GetSystemDirectoryW(buffer.data(), n);
  }
  return n ? buffer.substr(0, n) : WString();
}

// Uses the same retry as SystemDirectory: a result as large as the buffer is the size to ask for.
WString TempDirectory() {
  WString buffer(kTempPathStart, u'\0');
  DWORD n = GetTempPathW(kTempPathStart, buffer.data());
  if (n >= kTempPathStart) {
    buffer.assign(n, u'\0');
    n = GetTempPathW(n, buffer.data());
  }
  return n ? buffer.substr(0, n) : WString();
}

bool StoreText(WView name, WView value) { return StoreSymbol(name, value, kSymbolString, false); }
bool StoreBool(WView name, bool value, bool overwrite) {
  return StoreSymbol(name, value ? u"TRUE" : u"FALSE", kSymbolBool, overwrite);
}

int StoreShellFolders() {
  CISStringList path;
  for (const char16_t* k : {u"SOFTWARE", u"Windows", u"CurrentVersion", u"Explorer", u"Shell Folders"}) path.Add(k);
  const char16_t* root = u"HKEY_LOCAL_MACHINE";
  if (!CISReg::KeyExists(root, &path)) return ReportError(0, __LINE__, kSource, kMsgRegistryKeyNotOpened);
  CISRegErr e;
  CISReg folders(&e, root, &path);
  // A value that is missing or longer than the buffer gives an empty path.
  auto read = [&](const char16_t* value) {
    WCHAR buffer[kShellFolderChars + 1];
    return folders.Retrieve(value, buffer, kShellFolderChars, u"REG_SZ") == CISRegOK ? WString(buffer) : WString();
  };
  return StoreText(u"DesktopPath", read(u"Common Desktop")) && StoreText(u"ProgramsPath", read(u"Common Programs"));
}

// The local time as the C library's date text, ":" turned into "-", so the
// key can name a section ("Sat Dec 19 12-05-09 2026").
WString InstallKey() {
  // Fixed English names keep the key independent of the user's locale.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char text[64];
  // Months count from 1, so adding 11 modulo 12 maps January to 0 and December to 11.
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d-%.2d-%.2d %d", kDays[t.wDayOfWeek % 7],
                kMonths[(t.wMonth + 11) % 12], t.wDay, t.wHour, t.wMinute, t.wSecond, t.wYear);
  return WString(text, text + std::char_traits<char>::length(text));
}

}  // namespace

// The lock keeps two first callers from each making a controller. The caller borrows the pointer
// and must not use it after DeleteController.
CController* GetController() {
  CEngineLock lock;
  auto& c = Instance();
  if (!c) c.reset(new (std::nothrow) CController);
  return c.get();
}

void DeleteController() {
  CEngineLock lock;
  Instance().reset();
}

// A name without a backslash gives an empty path.
WString ExePathOf(WView fullExeName) {
  size_t cut = fullExeName.rfind(u'\\');
  return cut == WView::npos ? WString() : WString(fullExeName.substr(0, cut + 1));
}

WString ArgumentText(WView commandLine) {
  // The program is the first token: up to the closing quote when quoted,
  // else up to the first blank. OWNNAME may stand in a directory name too.
  size_t at = 0;
  while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
  if (at < commandLine.size() && commandLine[at] == u'"') {
    size_t close = commandLine.find(u'"', at + 1);
    at = close == WView::npos ? commandLine.size() : close + 1;
  } else {
    while (at < commandLine.size() && !IsBlank(commandLine[at])) ++at;
  }
  while (at < commandLine.size() && commandLine[at] != u' ') ++at;
  // The leading blank must stay: ParseCommandLine splits at " -" and would refuse the first switch
  // without it. For "setup.exe -U -B" the result is " -U -B".
  return TrimRight(commandLine.substr(at));
}

int CreateRunTimeSymbols(WView ownName) {
  CEnvironment* env = GetEnvironment();
  if (!env) return 0;
  auto* root = new (std::nothrow) CSymbol(u"OWNNAME", ownName, kSymbolString, u"");
  if (!root) return ReportError(0, __LINE__, kSource, kMsgRootSymbolNoMemory);
  // The root must be installed before the first StoreText, since the later symbols go into this
  // table. DeleteSymbolTable releases it at the end of the run.
  SetSymbolTable(root);
  const WString exe = ProgramPath();
  if (exe.empty()) return ReportError(0, __LINE__, kSource, kMsgNoProgramPath);
  if (!StoreText(u"FULLEXENAME", exe) || !StoreText(u"EXEPATH", ExePathOf(exe))) return 0;
  const WString system = SystemDirectory();
  if (system.empty()) return ReportError(0, __LINE__, kSource, kMsgNoSystemDirectory);
  CPathName systemPath(system);
  if (!StoreText(u"OSDRIVE", systemPath.GetDrive()) || !StoreText(u"OSPATH", systemPath.GetDriveAndDirectory()) ||
      !StoreText(u"SYSTEMPATH", system + u"\\"))
    return 0;
  if (!StoreText(u"LNG", env->GetLanguageCode(false)) || !StoreText(u"LANGUAGE", env->GetLanguageCode(true)) ||
      !StoreText(u"OS", env->GetOSName()) || !StoreBool(u"IsNEC", env->IsNECKeyboard(), false))
    return 0;
  const WString temp = TempDirectory();
  if (temp.empty()) return ReportError(0, __LINE__, kSource, kMsgNoTempDirectory);
  if (!StoreText(u"TEMPPATH", temp) || !StoreShellFolders()) return 0;
  // Stored with overwrite, unlike the symbols above.
  return StoreBool(u"IsAdministrator", env->IsAdministrator(), true) ? 1 : 0;
}

// "MODE=,FAST" is cut at the first "=" only and becomes the symbol line ",MODE,FAST", with the
// character after "=" as separator. Later "=" characters stay in the value.
int DefineSymbol(WView argument) {
  std::vector<WString> parts;
  Split(argument, u"=", parts, 1);
  if (parts.size() != 2) return ReportError(0, __LINE__, kSource, kMsgBadDefineSwitch, WString(argument));
  const WString name = Trim(parts[0]);
  // Nothing after "=" defines an empty text.
  const char16_t sep = parts[1].empty() ? ChooseSeparator(name) : parts[1][0];
  return ParseSymbolLine(WString(1, sep) + name + parts[1]) ? 1 : 0;
}

// Splitting at " -" means a switch argument cannot itself contain a blank followed by a hyphen.
// Switches before a bad one have already taken effect when it is refused.
int CController::ParseCommandLine(WView arguments) {
  std::vector<WString> pieces;
  Split(arguments, u" -", pieces);
  // The piece before the first " -" belongs to no switch, so it may hold nothing but white space.
  if (!pieces.empty() && !TrimLeft(pieces[0]).empty())
    return ReportError(0, __LINE__, kSource, kMsgBadCommandLine, pieces[0]);
  for (size_t i = 1; i < pieces.size(); ++i) {
    const WString& piece = pieces[i];
    // Subtracting 32 turns "a" to "z" into capitals, so "-u" and "-U" are the same switch. An
    // empty piece gets key 0 and is refused by the default case.
    const char16_t key =
        piece.empty() ? u'\0' : char16_t(piece[0] >= u'a' && piece[0] <= u'z' ? piece[0] - 32 : piece[0]);
    const WString argument = piece.empty() ? WString() : piece.substr(1);
    bool ok = true;
    switch (key) {
      case u'B':
        ok = StoreSymbol(u"BATCH", u"TRUE", kSymbolBool, true);
        break;
      case u'D':
        ok = DefineSymbol(argument);
        break;
      case u'I':
        ok = StoreSymbol(u"INIFILE", Trim(argument), kSymbolString, true);
        break;
      case u'M':
        // Lets Run continue although the semaphore already exists.
        secondInstance_ = 1;
        break;
      case u'P':
        ok = StoreSymbol(u"PRODUCT", Trim(argument), kSymbolString, true);
        break;
      case u'U':
        // Run reads this mode after parsing, and RunScript then skips the work that only an
        // install needs.
        installMode_ = 0;
        ok = StoreSymbol(u"UNINSTALL", u"TRUE", kSymbolBool, true);
        break;
      case u'W':
        break;  // the window was chosen from the same command line
      default:
        return ReportError(0, __LINE__, kSource, kMsgBadCommandLine, piece.substr(0, piece.empty() ? 0 : 1));
    }
    if (!ok) return 0;
  }
  return 1;
}

// Builds the step's object tree from its section, logs it with the symbol table, and runs it only
// if it was read successfully. Tracing and freeing happen after a failed read too, so the log
// shows how far reading came and the tree is not leaked.
int RunStep(WView step, CCfgFile& script) {
  if (!script.SectionExists(step)) return ReportError(0, __LINE__, kSource, kMsgStepSectionMissing);
  auto* product = new (std::nothrow) CFeature(step, u"Product", false);
  if (!product) return ReportError(0, __LINE__, kSource, kMsgProductNoMemory);
  int r = product->ReadFromCfg(script);
  CLog* log = GetLog();
  LogLine(log, u"\nTracing product...\n");
  CTraceVisitor traceProduct(kVisitEnter);
  product->Accept(traceProduct);
  LogLine(log, u"Tracing product complete\n");
  CTraceVisitor traceSymbols(kVisitBetween);
  WalkSymbolTable(traceSymbols);
  LogLine(log, u"Tracing symbols complete\n");
  if (r) {
    CController* controller = GetController();
    // The uninstall file is null in an uninstall run, as RunScript sets it only when installing.
    CInstallObjectDoVisitor run(controller ? controller->GetUninstallFile() : nullptr);
    r = product->Accept(run);
  }
  // The tree is freed on leaving each object, once the walk has finished with what lies below it.
  CDeleteVisitor freeAll(kVisitLeave);
  product->Accept(freeAll);
  return r;
}

int CController::Run(WView ownName, WView commandLine) {
  if (CreateRunTimeSymbols(ownName)) {
    const WString arguments = ArgumentText(commandLine);
    StoreSymbol(u"RunTimeArgs", arguments, kSymbolString, false);
    // A bad switch has been reported; the run goes on without the rest.
    if (!arguments.empty()) ParseCommandLine(arguments);
  }
  // Must follow the parsing, because -U changes installMode_.
  SetInstallRun(installMode_ != 0);
  // Not inheritable: a program a step starts may outlive the installer and
  // must not keep every later install out.
  HandleGuard semaphore;
  semaphore.h = CreateSemaphoreW(nullptr, 0, 1, kInstallerSemaphore);
  // An existing semaphore still yields a valid handle, and only the last error tells the
  // difference, so it must be read before another call can change it. The guard closes the handle
  // on this return.
  if (!semaphore.h || (GetLastError() == ERROR_ALREADY_EXISTS && !secondInstance_)) return 0;
  int r = RunScript();
  // Released before the reboot prompt, so a prompt left open does not block another install.
  // Clearing the handle keeps the guard from closing it twice.
  CloseHandle(semaphore.h);
  semaphore.h = nullptr;
  if (r && rebootNeeded_) SetupPromptReboot(nullptr, nullptr, FALSE);
  return r;
}

int CController::RunScript() {
  const bool install = installMode_ != 0;
  WString value;
  if (!ResolveSymbol(u"INIFILE", value)) {
    if (!install) return ReportError(0, __LINE__, kSource, kMsgUninstallWithoutIniFile);
    // Without -I an install uses the script named after OWNNAME beside the program. An uninstall
    // has no such default and fails above.
    if (!StoreSymbol(u"INIFILE", u"$(EXEPATH)$(OWNNAME).ini", kSymbolString, false)) return 0;
  }
  CCfgFile* script = OpenCfgFile(u"$(INIFILE)");
  if (!script) return ReportError(0, __LINE__, kSource, kMsgInstallScriptNotOpened);
  if (install) {
    if (!StoreSymbol(u"INSTALLKEY", InstallKey(), kSymbolString, false)) return 0;
    // UNINSTALLFILE may still be undefined here, since the script's own symbols are loaded below.
    // The object holds the unexpanded name, and writes are skipped until it can be formed.
    SetUninstallFile(OpenCfgFile(u"$(UNINSTALLFILE)"));
    if (!uninstall_) return ReportError(0, __LINE__, kSource, kMsgUninstallScriptNotOpened);
  }
  std::vector<CSymbol*> installSymbols;
  LoadSymbolSection(u"InstallSymbols", *script, installSymbols);
  WString alertSection;
  CMultiString alertKeys;
  if (install) {
    // Only an install needs this symbol, and it fails without a message when the symbol is
    // missing.
    if (!ResolveSymbol(u"AlertDisplay", alertSection)) return 0;
    script->ReadSection(alertSection, alertKeys);
  }
  WString steps;
  if (!GetRawSymbolValue(u"InstallSteps", kSymbolString, steps) || steps.empty())
    return ReportError(0, __LINE__, kSource, kMsgInstallStepsBad);
  // The first character of the list is its separator: "|Files|Fonts,optional" gives the steps
  // "Files" and "Fonts,optional".
  const WString sep = steps.substr(0, 1);
  if (sep == u",") ReportError(0, __LINE__, kSource, kMsgInstallStepsBad);
  std::vector<WString> list;
  Split(WView(steps).substr(1), sep, list);

  int r = 1;
  WString newSteps;
  // Each step is copied because the suffix is cut off and symbols are expanded in place.
  for (WString step : list) {
    // A failed required step ends the loop, so the steps after it do not run.
    if (!r) break;
    bool optional = false;
    size_t comma = step.rfind(u',');
    if (comma != WString::npos && EqualNoCase(WView(step).substr(comma + 1), u"optional")) {
      optional = true;
      step.resize(comma);
    }
    ExpandText(step);
    // An optional step counts as successful even when it fails, but it is still run.
    r = RunStep(step, *script) || optional;
    // Only steps that left a section in the uninstall script are listed. Each is added with its
    // separator in front, so the result has the same form as the list read above, such as
    // "|Files|Fonts,optional".
    if (install && uninstall_->SectionExists(step)) newSteps += sep + step + (optional ? u",optional" : u"");
  }
  if (install && !newSteps.empty()) {
    // The shortened list replaces the original before the symbols are written to the uninstall
    // script.
    StoreSymbol(u"InstallSteps", newSteps, kSymbolString, true);
    if (r) {
      // A temporary parent that supplies the section and type under which the symbols are
      // recorded.
      CInstallAction symbolsParent(u"InstallSymbols", kTypeSymbols, false);
      for (CSymbol* symbol : installSymbols)
        if (!symbol->WriteUninstall(*uninstall_, &symbolsParent)) break;
      uninstall_->WriteKey(u"InstallSymbols", u"Type", kTypeSymbols);
      uninstall_->WriteSection(alertSection, alertKeys);
    }
  }
  return r;
}

// The result is kept in a local because everything the run made is released before returning. The
// controller goes before the script files, as it holds a borrowed pointer to one of them. Setting
// the install mode again restores the default for another run in the same process.
int RunSetup(WView ownName, WView commandLine) {
  CController* controller = GetController();
  int r = controller ? controller->Run(ownName, commandLine) : ReportError(0, __LINE__, kSource, kMsgNoController);
  DeleteController();
  DeleteSymbolTable();
  DeleteErrorObjects();
  DeleteAlertDispatcher();
  DeleteEnvironment();
  CloseLog();
  FreeCfgFiles();
  SetInstallRun(true);
  return r;
}
