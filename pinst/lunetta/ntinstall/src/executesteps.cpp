// The Pgm, DLL and Cmd steps of an ExecuteAction.
#include <nt/module.h>
#include <nt/process.h>
#include <nt/sync.h>
#include <nt/user.h>

#include "cfgfile.h"
#include "errors.h"
#include "executeaction.h"
#include "log.h"
#include "routines.h"

namespace {

constexpr char16_t kPgmSource[] = u"executepgm";
constexpr char16_t kDllSource[] = u"executedll";

// Appends SEP word SEP first SEP second under the parent's next number; SEP
// occurs in none of the texts.
int WriteStepLine(CCfgFile& uninstall, CInstallObject* parent, const char16_t* source, WView word, const WString& first,
                  const WString& second) {
  // The three texts are joined only so that ChooseSeparator can test them as one string; the
  // joined string itself is not written.
  WString all(word);
  all += first;
  all += second;
  const char16_t separator = ChooseSeparator(all);
  // The line opens with its own separator, which can differ from line to line. With '|' as
  // separator, PGM, a.exe and C:\T give |PGM|a.exe|C:\T; an empty second text leaves the line
  // ending in a separator.
  WString line(1, separator);
  line += word;
  line += separator;
  line += first;
  line += separator;
  line += second;
  const WString section(parent->Section());
  const int32_t n = uninstall.AppendIndex(section);
  if (n < 0) return ReportError(0, __LINE__, source, kMsgExecuteNoIndex, section);
  return uninstall.WriteIndexedKey(section, n, line);
}

// Waits for the process while the thread's messages keep being served.
void WaitServingMessages(HANDLE process) {
  for (;;) {
    const DWORD w = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
    // WAIT_OBJECT_0 + 1 means that messages are waiting. Any other result ends the wait: the
    // process has finished, or the wait itself failed and repeating it would spin.
    if (w != WAIT_OBJECT_0 + 1) return;
    MSG msg;
    // The queue is emptied before the next wait, because that wait wakes only for input that
    // arrived after the queue was last looked at.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

}  // namespace

// Two fields are the command and its working directory; four add the copy list's section and then
// the uninstall command. Any other count is refused before a member is changed.
int CExecutePgm::ParseLine(std::vector<WString>& fields, CCfgFile& script) {
  if (fields.size() != 2 && fields.size() != 4) return 0;
  command_.Set(fields[0]);
  workDir_.Set(fields[1]);
  if (fields.size() == 2) return 1;
  uninstallCommand_.Set(fields[3]);
  return AttachCopyList(script, fields[2]);
}

// The result tells only whether the process could be started. Its exit code is not read, even when
// the step waits for it.
int CExecutePgm::Do() {
  // CreateProcessW may write into the command line it is given, so it gets a local, writable copy.
  WString command = command_.Get(true);
  const WString dir = workDir_.Get(true);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_RESTORE;
  PROCESS_INFORMATION started{};
  // With no application name, the program is taken from the start of the command line. An empty
  // directory is passed as null, which starts the program in the installer's current directory.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SEPARATE_WOW_VDM | NORMAL_PRIORITY_CLASS,
                      nullptr, dir.empty() ? nullptr : dir.c_str(), &startup, &started))
    return ReportError(0, __LINE__, kPgmSource, kMsgNotStarted, command);
  // The wait needs the process handle, so it comes before the closes. Closing the handles does not
  // end a process that is still running.
  if (wait_) WaitServingMessages(started.hProcess);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return 1;
}

int CExecutePgm::WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) {
  WString command;
  // For an uninstall-only step the main command is the one to record, as Do was skipped for it
  // during the install. Otherwise the separate uninstall command is used, and with neither there
  // is nothing to write, which counts as success.
  if (uninstallOnly_ && !command_.Empty())
    command = command_.Get(true);
  else if (!uninstallCommand_.Empty())
    command = uninstallCommand_.Get(true);
  else
    return 1;
  return WriteStepLine(uninstall, parent, kPgmSource, u"PGM", command, workDir_.Get(true));
}

int CExecutePgm::Trace() {
  CLog* log = GetLog();
  int r = LogLine(log, u"Pgm: %s CurrentDir: %s\n", command_.Raw(), workDir_.Raw());
  r = CInstallObject::Trace();
  if (!uninstallCommand_.Empty()) r = LogLine(log, u"Uninstall Pgm: %s\n", uninstallCommand_.Raw());
  return r;
}

int CExecuteDLL::ParseLine(std::vector<WString>& fields, CCfgFile& script) {
  if (fields.size() != 2 && fields.size() != 4) return 0;
  library_.Set(fields[0]);
  routine_.Set(fields[1]);
  if (fields.size() == 4) {
    uninstallRoutine_.Set(fields[3]);
    if (!AttachCopyList(script, fields[2])) return 0;
  }
  // One routine is enough. A step that names only an uninstall routine is valid: Do then returns 1
  // without calling anything.
  return !routine_.Empty() || !uninstallRoutine_.Empty();
}

int CExecuteDLL::Do() {
  if (routine_.Empty()) return 1;
  // A null name yields the running module, so the routine is looked up there. The library name is
  // not loaded here; it serves the messages, the trace and the uninstall line.
  HMODULE self = GetModuleHandleW(nullptr);
  if (!self) return ReportError(0, __LINE__, kDllSource, kMsgNotStarted, library_.Get(true));
  // A routine that is not there has been reported by the lookup.
  auto routine = reinterpret_cast<ScriptRoutine>(GetProcByName(self, routine_.Get(true), RoutineKind::kScript));
  return routine ? routine() : 0;
}

int CExecuteDLL::WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) {
  if (uninstallRoutine_.Empty()) return 1;
  return WriteStepLine(uninstall, parent, kDllSource, u"DLL", library_.Get(true), uninstallRoutine_.Get(true));
}

int CExecuteDLL::Trace() {
  CLog* log = GetLog();
  int r = LogLine(log, u"DLL: %s Routine: %s\n", library_.Raw(), routine_.Raw());
  r = CInstallObject::Trace();
  if (!uninstallRoutine_.Empty()) r = LogLine(log, u"Uninstall routine: %s\n", uninstallRoutine_.Raw());
  return r;
}

// There is no working directory here, so the valid counts are one field, or three with the copy
// list's section second and the uninstall command last.
int CExecuteCmd::ParseLine(std::vector<WString>& fields, CCfgFile& script) {
  if (fields.size() != 1 && fields.size() != 3) return 0;
  command_.Set(fields[0]);
  if (fields.size() == 1) return 1;
  uninstallCommand_.Set(fields[2]);
  return AttachCopyList(script, fields[1]);
}

int CExecuteCmd::WriteUninstall(CCfgFile&, CInstallObject*) { return 1; }

int CExecuteCmd::Trace() {
  CLog* log = GetLog();
  int r = LogLine(log, u"Cmd: %s\n", command_.Raw());
  r = CInstallObject::Trace();
  if (!uninstallCommand_.Empty()) r = LogLine(log, u"Uninstall cmd: %s\n", uninstallCommand_.Raw());
  return r;
}
