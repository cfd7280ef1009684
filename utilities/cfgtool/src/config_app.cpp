/*
 * Starts and stops the program around a single main dialog. InitInstance takes the instance mutex
 * first, then loads the resources the dialog is built from, and gives up at the first step that
 * fails. ExitInstance undoes only the steps that the members show as done.
 */
#include "config_app.h"

#include <nt/gdi.h>
#include <nt/resource.h>
#include <nt/sync.h>

#include <cssystem.h>

#include "config_dialog.h"

namespace cfgtool {

ConfigApp::ConfigApp() = default;
ConfigApp::~ConfigApp() = default;

BOOL ConfigApp::InitInstance() {
  mutex_ = CreateMutexW(nullptr, FALSE, kInstanceMutex);
  if (!mutex_) return FALSE;
  // An instance that crashed leaves the mutex abandoned; that wait owns it too.
  const DWORD wait = WaitForSingleObject(mutex_, 0);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return FALSE;
  ownsMutex_ = true;

  if (CSLoadLibrary(u"cfgres.DLL", &cfgres_) != 0) return FALSE;
  SetResourceModule(HandleFrom32<HINSTANCE>(cfgres_));
  SetDialogBackground(RGB(192, 192, 192), RGB(0, 0, 0));

  if (!CSFindResource(cfgres_, MAKEINTRESOURCEW(kMainTemplate), RT_DIALOG)) return FALSE;
  wantDialog_ = true;
  dialog_ = std::make_unique<ConfigDialog>();
  if (!dialog_->Create()) return FALSE;
  mainWindow = dialog_->hwnd();
  ShowWindow(mainWindow, showCommand());
  UpdateWindow(mainWindow);
  return TRUE;
}

int ConfigApp::ExitInstance() {
  dialog_.reset();
  // A refused instance holds a handle but not the mutex, so it may close but not release it.
  if (ownsMutex_) ReleaseMutex(mutex_);
  if (mutex_) CloseHandle(mutex_);
  if (cfgres_) {
    SetResourceModule(instance());
    CSFreeLibrary(cfgres_);
  }
  return 0;
}

}  // namespace cfgtool
