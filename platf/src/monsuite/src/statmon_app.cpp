/*
 * Starts the monitor for one printer model, or hands the request to a monitor already running for
 * it. InitInstance loads the shared resources, parses the command line, creates a sheet if none
 * exists, and posts port and other requests as messages, so both cases share one path. Returning
 * FALSE ends this process after its work is handed over. PreTranslateMessage gives keyboard
 * handling to the registered dialog while there is one.
 */
#include "statmon_app.h"

#include <nt/dialog.h>

#include <cssystem.h>
#include <msgmon.h>

#include "dialog_state.h"
#include "instance_table.h"
#include "monitor_command.h"
#include "monitor_messages.h"
#include "monitor_settings.h"
#include "monitor_sheet.h"

namespace statmon {

HWND& RegisteredDialog() {
  static HWND dialog = nullptr;
  return dialog;
}

BOOL StatusMonitorApp::InitInstance() {
  // Held for the whole start: starts run one after another machine-wide, and
  // a second start cannot miss a monitor still making its sheet.
  InstanceTable table;
  table.Open();
  // Tested before anything is loaded, so this exit has nothing to release.
  if (commandLine() == kKillAllCommand) {
    KillAllMonitors();
    return FALSE;
  }

  RegisteredDialog() = nullptr;
  ProgramMonitor() = MonUseMonitor(u"statmon");
  ULONG module = 0;
  if (CSLoadLibrary(kResourceLibrary, &module) != 0 || module == 0) return FALSE;
  resources_ = static_cast<HMODULE>(UlongToHandle(module));
  SetResourceModule(resources_);
  dialogPicture_ = LoadBitmapW(resources_, MAKEINTRESOURCEW(kDialogPicture));
  Dialogs().resources = module;
  Dialogs().sharedPicture = dialogPicture_;
  Settings() = MonitorSettings{};

  const MonitorCommand command = ParseMonitorCommandLine(commandLine());
  // The table must be valid too, since without it a running monitor could not be recognised.
  if (!IsModelCode(command.modelCode) || !table.IsValid()) {
    FreeResources();
    return FALSE;
  }
  MonitorSettings& settings = Settings();
  settings.modelCode = command.modelCode;
  settings.showStatus = ReadSettingWord(kSectionStatmon, u"showstatus", 0);

  HWND sheet = nullptr;
  const bool otherRuns = table.HasModel(command.modelCode);
  if (!otherRuns) {
    sheet = CreateMonitorSheet(command.modelCode, command.text);
    if (!sheet) {
      FreeResources();
      return FALSE;
    }
  }
  // Only SW_SHOWMINNOACTIVE counts as minimised; another show value marks the sheet as shown by
  // the user.
  const auto setShownFlags = [&settings](int show) {
    const bool minimised = show == SW_SHOWMINNOACTIVE;
    settings.minimised = minimised;
    settings.shownByUser = !minimised;
  };
  const int show = showCommand();
  if (command.requestCode == kRequestNone) {
    if (otherRuns) {
      table.PostToModel(command.modelCode, UM_MON_SHOW, {}, WPARAM(show));
    } else {
      settings.startedByModel = 1;
      setShownFlags(show);
      ShowMonitorSheet(sheet, show);
    }
  } else if (command.requestCode == kRequestPort) {
    if (!otherRuns) {
      setShownFlags(show);
      // With showStatus off the new sheet starts hidden, whatever show command was given.
      ShowMonitorSheet(sheet, settings.showStatus ? show : SW_HIDE);
    }
    table.PostToModel(command.modelCode, UM_MON_ATTACH, command.text, 0);
  } else {
    if (!otherRuns) ShowMonitorSheet(sheet, SW_SHOWMINNOACTIVE);
    // A sheet made just above gets its request by the same message as one in another process.
    table.PostToModel(command.modelCode, UM_MON_REQUEST, command.text, WPARAM(command.requestCode));
    if (otherRuns) {
      MonFreeMonitor(ProgramMonitor());
      ProgramMonitor() = 0;
    }
  }
  // The other process does the work, so this one gives back its resources and never enters its
  // message loop.
  if (otherRuns) {
    FreeResources();
    return FALSE;
  }
  mainWindow = sheet;
  return TRUE;
}

int StatusMonitorApp::ExitInstance() {
  FreeResources();
  return Application::ExitInstance();
}

BOOL StatusMonitorApp::PreTranslateMessage(MSG* msg) {
  // While a dialog is registered the base class is not asked; FALSE lets the message go on to
  // normal dispatch.
  if (HWND dialog = RegisteredDialog()) return IsDialogMessageW(dialog, msg);
  return Application::PreTranslateMessage(msg);
}

// Each handle is cleared once released, so repeated calls are harmless. The shared dialog state is
// reset as well, because its copies would otherwise outlive the picture and module.
void StatusMonitorApp::FreeResources() {
  if (dialogPicture_) DeleteObject(dialogPicture_);
  dialogPicture_ = nullptr;
  if (resources_) FreeLibrary(resources_);
  resources_ = nullptr;
  SetResourceModule(nullptr);
  Dialogs().resources = 0;
  Dialogs().sharedPicture = nullptr;
}

}  // namespace statmon
