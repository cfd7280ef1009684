/*
 * Carries a display from its thread to a modal dialog and back to a result. RunDisplay first makes
 * the display's own library the resource module, because the dialog template is loaded from there,
 * then runs the dialog, whose OnInitDialog publishes its window in the thread. The text helpers
 * read from that same module or from the open dialog's controls.
 */
#include "displaycommon.h"

#include <nt/module.h>
#include <nt/resource.h>
#include <nt/sync.h>

#include "displayaction.h"
#include "engine_lock.h"
#include "errors.h"
#include "log.h"

BOOL CDisplayDialog::OnInitDialog() {
  if (thread_) thread_->mainWindow = hwnd_;
  return fw::Dialog::OnInitDialog();
}

bool CDisplayDialog::ComeForward() const { return SetForegroundWindow(hwnd_) != FALSE; }

void DisplayFailed(WView source, uint32_t line, WView logText) {
  LogText(GetLog(), logText);
  ReportProjectError(0, line, source, kPrjDisplayFailed);
}

void UseDisplayResources(CDisplayActionThread* thread) {
  WString section;
  thread->GetSectionName(section);
  WString library;
  {
    // Held for the lookup and the copy of the name only; the library is loaded after the lock is
    // gone.
    CEngineLock lock;
    CDisplayAction* action = FindDisplayAction(section);
    if (!action) return;
    library = action->GetResourceDLL();
  }
  // Never freed: the dialogs of this display, and of later ones that
  // find it current, come from it.
  if (HMODULE module = LoadLibraryW(library.c_str())) fw::SetResourceModule(module);
}

int RunDisplay(fw::Dialog& dialog, int& keepThread, CDisplayActionThread* thread, bool failWhenNotShown) {
  UseDisplayResources(thread);
  const INT_PTR result = dialog.DoModal();
  // The window no longer exists once DoModal returns, so the thread must not keep its handle.
  thread->mainWindow = nullptr;
  keepThread = 0;
  if (result == IDABORT) return 0;
  return failWhenNotShown && result == -1 ? 0 : 1;
}

void WaitForBackgroundWindow() {
  HANDLE up = OpenEventW(SYNCHRONIZE, FALSE, kBackgroundWindowUpEvent);
  if (!up) {
    LogText(GetLog(), u"\nCould not get BackgroundWindowUp event handle\n");
    return;
  }
  WaitForSingleObject(up, INFINITE);
  CloseHandle(up);
}

WString ResourceString(UINT id) {
  WCHAR buffer[4096];
  int n = LoadStringW(fw::ResourceModule(), id, buffer, 4096);
  return n > 0 ? WString(buffer, size_t(n)) : WString();
}

WString FormatControl(HWND dialog, int id, const FormatArg& argument) {
  WCHAR buffer[1024];
  int n = GetDlgItemTextW(dialog, id, buffer, 1024);
  // An empty or missing control gives a length of 0 and so an empty format.
  return FormatText(WView(buffer, size_t(n > 0 ? n : 0)), &argument, 1);
}
