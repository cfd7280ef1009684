/*
 * Runs the monitor's main window, a property sheet with help, guide and tools pages.
 * CreateMonitorSheet creates and subclasses it, enters it in the instance table, builds the
 * printer contexts and picks the current one; after that messages go through SubclassProc to
 * Handle and on to the handlers. Later starts pass their port through the instance table and are
 * served as attach or request messages. The contexts live in Settings() and are rebuilt when the
 * device list changes, so pointers to them do not outlast that. The sheet closes itself once
 * neither user, job nor request holds it open.
 */
#include "monitor_sheet.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nt/dialog.h>
#include <nt/process.h>
#include <nt/resource.h>
#include <plat/root.h>
#include <plat/text.h>
#include <plat/user.h>

#include <msgmon.h>

#include "about_box.h"
#include "dialog_state.h"
#include "dialog_templates.h"
#include "instance_table.h"
#include "model_descriptor.h"
#include "monitor_messages.h"
#include "monitor_settings.h"
#include "port_dialog.h"
#include "printer_access.h"
#include "printer_list.h"
#include "request_done.h"
#include "scanner_tool.h"
#include "status_window.h"

namespace statmon {
namespace {

constexpr UINT kHelpTabTitle = 2100, kGuideTabTitle = 2113;
constexpr UINT kHelpIcon = 666, kGuideIcon = 667;
constexpr int kToolsPageIndex = 2;
constexpr WPARAM kSizeRestored = 0, kSizeMinimised = 1;
constexpr UINT kNcLeftButtonDown = 0x00A1;
constexpr UINT kShowDropDown = 0x014F;  // CB_SHOWDROPDOWN
constexpr int kShowMinimisedNoActivate = SW_SHOWMINNOACTIVE;

// The shell's failures and where they are reported.
constexpr INT_PTR kShellFailureLimit = 32;
// These are matched against ShellExecuteW's return value, where anything up to 32 is an error.
constexpr INT_PTR kShellNotEnoughMemory = 8;
constexpr INT_PTR kShellNoAssociation = 31;
constexpr DWORD kShellMemoryReport = 0x14002400;
constexpr DWORD kShellAssociationReport = 0x10000011;
constexpr DWORD kShellFailureReport = 0x10000012;
constexpr DWORD kPortBusyReport = 0x11060042;
constexpr WORD kShellLine = 1994;
constexpr WORD kPortBusyLine = 2026;
constexpr WCHAR kSheetSource[] = u"u:\\vcs\\platf\\src\\monsuite\\tbsheet";

// One line per event, appended whole so processes never interleave.
void Record(int32_t model, const std::string& what) {
  const std::string folder = plat::root::Folder("log");
  if (folder.empty()) return;
  const int fd = ::open((folder + "/statmon.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = std::to_string(model) + " " + what + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
  ::close(fd);
}

std::u16string ResourceString(UINT id) {
  // The zeroed buffer makes a missing string come back empty; a long one is cut to 255 characters.
  WCHAR text[256] = {};
  LoadStringW(fw::ResourceModule(), id, text, 256);
  return text;
}

void ReportSheet(HWND sheet, DWORD code, WORD line) {
  MonDoError(ProgramMonitor(), code, line, WORD(-1), HandleToUlong(sheet), kSheetSource, 1);
}

}  // namespace

// tools_ reads the startText parameter that startText_ moves from, so tools_ has to be initialised
// first. The order of declaration in the class decides that, not the order written here.
MonitorSheet::MonitorSheet(int32_t modelCode, std::u16string startText, const PrinterLinkSource* links)
    : fw::PropertySheet(ResourceString(UINT(kSheetTitleStrings + modelCode))),
      modelCode_(modelCode),
      help_(std::make_unique<ButtonPage>(kHelpPage, kButtonPageTemplate, kHelpTabTitle, kHelpIcon, modelCode, u"")),
      guide_(std::make_unique<ButtonPage>(kGuidePage, kButtonPageTemplate, kGuideTabTitle, kGuideIcon, modelCode, u"")),
      tools_(std::make_unique<ToolsPage>(modelCode, startText)),
      startText_(std::move(startText)),
      links_(links) {
  // The order fixes the page indexes: the tools page comes third and so has index 2, which
  // kToolsPageIndex relies on.
  AddPage(help_.get());
  AddPage(guide_.get());
  AddPage(tools_.get());
}

MonitorSheet::~MonitorSheet() = default;

// Null when the window's object is not a MonitorSheet, which SubclassProc tests for.
MonitorSheet* MonitorSheet::FromWindow(HWND window) { return dynamic_cast<MonitorSheet*>(fw::Window::FromHandle(window)); }

PRTCONTEXT* MonitorSheet::Contexts() const { return static_cast<PRTCONTEXT*>(Settings().contextBlock); }
PRTCONTEXT* MonitorSheet::Current() const { return static_cast<PRTCONTEXT*>(Settings().currentContext); }

// Compares the port exactly, colon and case included, and returns the first match, or null when
// none matches or no contexts exist.
PRTCONTEXT* MonitorSheet::FindPort(std::u16string_view port) const {
  PRTCONTEXT* contexts = Contexts();
  if (!contexts) return nullptr;
  for (uint32_t i = 0; i < Settings().contextCount; ++i)
    if (std::u16string_view(contexts[i].port) == port) return &contexts[i];
  return nullptr;
}

// Sent, not posted: the status window has dealt with the change before the caller goes on. A
// missing context or window is passed over.
void MonitorSheet::ActivateCurrent(WPARAM on) const {
  if (PRTCONTEXT* c = Current(); c && c->statusWindow) SendMessageW(c->statusWindow, UM_DSM_ACTIVATEPRINTER, on, 0);
}

// Hands the tools page a fresh list of window handles, so it must be called again whenever the
// contexts have been rebuilt.
void MonitorSheet::ShowStatusWindowsOnTools(PRTCONTEXT* current) {
  std::vector<HWND> windows;
  for (uint32_t i = 0; i < Settings().contextCount; ++i) windows.push_back(Contexts()[i].statusWindow);
  tools_->SetSheet(hwnd_);
  tools_->SetStatusWindows(std::move(windows), current ? current->statusWindow : nullptr);
}

// What the window's creation does: the table entry and dropped files.
bool MonitorSheet::Build() {
  InstanceTable table;
  table.Open();
  DragAcceptFiles(hwnd_, TRUE);
  tools_->SetSheet(hwnd_);
  if (!table.IsValid() || table.Add(hwnd_, modelCode_) != kTableOk) return false;
  Record(modelCode_, "created");
  return true;
}

// Returns the window, or null on failure. Until Create succeeds the sheet object is deleted here;
// once the window is subclassed, its WM_NCDESTROY deletes the object, so later failures must
// destroy the window and not delete the sheet as well.
HWND CreateMonitorSheet(int32_t modelCode, const std::u16string& startText, const PrinterLinkSource* links) {
  HWND active = GetActiveWindow();
  auto* sheet = new MonitorSheet(modelCode, startText, links);
  if (!sheet->Create()) {
    delete sheet;
    return nullptr;
  }
  HWND h = sheet->hwnd();
  sheet->original_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(h, GWLP_WNDPROC, LONG_PTR(reinterpret_cast<uintptr_t>(&MonitorSheet::SubclassProc))));
  // Replaces the whole style but carries WS_VISIBLE over, so the style keeps agreeing with whether
  // the window is shown.
  SetWindowLongW(h, GWL_STYLE, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE));
  // A monitor has no OK or Cancel: it ends by its close policy.
  for (int id : {IDOK, IDCANCEL})
    if (HWND button = GetDlgItem(h, id)) DestroyWindow(button);
  if (HMENU menu = GetSystemMenu(h, FALSE)) {
    EnableMenuItem(menu, SC_RESTORE, MF_BYCOMMAND | MF_ENABLED);
    EnableMenuItem(menu, SC_MINIMIZE, MF_BYCOMMAND | MF_ENABLED);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kAboutCommand, ResourceString(kAboutMenuText).c_str());
  }
  if (!sheet->Build()) {
    DestroyWindow(h);  // the sheet deletes itself
    return nullptr;
  }

  MonitorSettings& s = Settings();
  s.modelCode = modelCode;
  if (s.showStatus) s.activateOnPage = ReadSettingWord(kSectionStatmon, u"actvonpage", 0);
  s.trapFailOk = ReadSettingWord(kSectionStatmon, u"trapfailok", 0);
  s.traceLevel = ReadSettingWord(kSectionStatmon, u"tracelevel", 0);
  s.bidiRetry = ReadSettingWord(kSectionStatmon, u"bidiretry", 0);
  if (BuildContexts(h, s, modelCode, TRUE, links) != kContextsOk) {
    // Build has already entered the window in the table, and the entry must not outlive it. The
    // table is released before DestroyWindow runs the sheet's own handlers.
    InstanceTable table;
    if (table.Open()) table.Remove(modelCode);
    table.Release();
    DestroyWindow(h);
    return nullptr;
  }
  if (startText.empty()) {
    SelectCurrentPrinter(s, sheet->Contexts());
  } else {
    // The start text is taken as a port; if no context has it, the first context becomes the
    // current one.
    PRTCONTEXT* found = sheet->FindPort(startText);
    s.currentContext = found ? found : sheet->Contexts();
  }
  PRTCONTEXT* current = sheet->Current();
  // A printer with an event code other than 0 is not remembered as the current one.
  if (current->deviceState.eventCode == 0) StoreCurrentPrinter(current->printerName, current->port);

  RECT r;
  GetWindowRect(h, &r);
  MoveWindow(h, ReadSettingWord(kSectionStatmon, u"x", kDefaultSheetPosition),
             ReadSettingWord(kSectionStatmon, u"y", kDefaultSheetPosition), r.right - r.left, r.bottom - r.top, TRUE);
  sheet->tools_->SetText(current->port);
  sheet->ShowStatusWindowsOnTools(current);
  // Page 2 first, so that the tools page and its status windows exist.
  sheet->SetActivePage(kToolsPageIndex);
  sheet->SetActivePage(0);
  // Creating the sheet and changing pages can move the focus, so it is given back to the window
  // that had it, if that still exists.
  if (active && IsWindow(active)) {
    SetFocus(active);
    SetActiveWindow(active);
  }
  return h;
}

void ShowMonitorSheet(HWND sheet, int showCommand) {
  ShowWindow(sheet, showCommand);
  Record(Settings().modelCode, "show " + std::to_string(showCommand));
}

LRESULT CALLBACK MonitorSheet::SubclassProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  MonitorSheet* self = FromWindow(h);
  if (!self) return DefWindowProcW(h, message, wParam, lParam);
  // The last message a window gets. The original procedure runs first, while the object still
  // exists; then the message loop is told to end and the object is deleted, so self must not be
  // touched afterwards.
  if (message == WM_NCDESTROY) {
    const WNDPROC original = self->original_;
    const LRESULT r = CallWindowProcW(original, h, message, wParam, lParam);
    PostQuitMessage(0);
    delete self;
    return r;
  }
  LRESULT result = 0;
  if (self->Handle(message, wParam, lParam, &result)) return result;
  return self->Default(message, wParam, lParam);
}

LRESULT MonitorSheet::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(original_, hwnd_, message, wParam, lParam);
}

// True means the message is dealt with and *result is the answer, which SubclassProc has preset to
// 0. False passes the message on to the sheet's original procedure.
bool MonitorSheet::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_CLOSE: OnClose(); return true;
    case WM_DESTROY:
      OnDestroy();
      *result = Default(message, wParam, lParam);
      return true;
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); return true;
    case WM_TIMER: OnTimer(wParam); return true;
    case WM_SIZE:
      OnSize(wParam);
      *result = Default(message, wParam, lParam);
      return true;
    case WM_SYSCOMMAND:
      if (wParam == kAboutCommand) {
        OnAbout();
        return true;
      }
      // The system uses the low four bits of the command itself: dragging the caption sends
      // 0xF012, which matches SC_MOVE (0xF010) after masking.
      if ((wParam & 0xFFF0) == SC_MOVE) CloseDroppedList();
      return false;
    case kNcLeftButtonDown: CloseDroppedList(); return false;
    case WM_PAINT: return OnPaint();
    case WM_ERASEBKGND:
      if (!Settings().minimised) return false;
      *result = DefWindowProcW(hwnd_, WM_ICONERASEBKGND, wParam, 0);
      return true;
    case WM_QUERYDRAGICON:
      if (PRTCONTEXT* c = Current(); c && c->statusWindow) {
        *result = SendMessageW(c->statusWindow, WM_QUERYDRAGICON, 0, 0);
        return true;
      }
      return false;
    case WM_WININICHANGE:
      // The text names the section that changed; changes to other sections go to the original
      // procedure.
      if (lParam && plat::ToUtf8(reinterpret_cast<const WCHAR*>(lParam)) == "devices") {
        OnDevicesChanged();
        return true;
      }
      return false;
    default: break;
  }
  if (message == UM_DSM_CLOSE) OnEndOfJob();
  else if (message == UM_MON_SHOW) OnShow(int(wParam));
  else if (message == UM_MON_KILL) {
    Record(modelCode_, "kill");
    DestroyWindow();
  } else if (message == UM_MON_REQUEST) OnRequest(UINT(wParam), lParam);
  else if (message == UM_MON_ATTACH) OnAttach();
  else if (message == UM_MON_SELECTPRINTER) {
    // Its lParam is a pointer: only the monitor's own process may send it.
    if (plat::user::MessageSenderProcess() == GetCurrentProcessId() && lParam)
      OnSelectPrinter(reinterpret_cast<const WCHAR*>(lParam));
  } else if (message == UM_DSM_IODONE) {
    // The test keeps the count from wrapping below zero. The close is posted, so OnEndOfJob runs
    // after this message has been finished.
    if (pendingJobs_ > 0) --pendingJobs_;
    if (pendingJobs_ == 0) PostMessageW(hwnd_, UM_DSM_CLOSE, 0, 0);
  } else {
    return false;
  }
  return true;
}

// Hides the sheet instead of ending it while a request is running or a printer is not ready. Being
// hidden is enough for CloseIfJobDone to send WM_CLOSE again later, so the end is put off, not
// cancelled.
void MonitorSheet::OnClose() {
  const MonitorSettings& s = Settings();
  if (requestBusy_ || !AllPrintersReady(Contexts(), s.contextCount)) {
    ::ShowWindow(hwnd_, SW_HIDE);
    return;
  }
  InstanceTable table;
  if (table.Open()) table.Remove(modelCode_);
  PRTCONTEXT* contexts = Contexts();
  for (uint32_t i = 0; contexts && i < s.contextCount; ++i) {
    if (contexts[i].statusWindow && IsWindow(contexts[i].statusWindow)) ::DestroyWindow(contexts[i].statusWindow);
    // Storing a null window clears the entry for this model and port. The handle in the context is
    // cleared too, so that the handlers DestroyWindow sets off find no dead window.
    StoreWindowHandle(nullptr, contexts[i].modelName, contexts[i].port);
    contexts[i].statusWindow = nullptr;
  }
  Record(modelCode_, "close");
  DestroyWindow();
}

// Runs for each way the window can go, a kill message or a failed rebuild included, so the saving
// and releasing are done here and not in OnClose.
void MonitorSheet::OnDestroy() {
  WinHelpW(hwnd_, nullptr, HELP_QUIT, 0);
  if (PRTCONTEXT* c = Current(); c && Contexts()) {
    StoreCurrentPrinter(c->printerName, c->port);
    // A minimised window's rectangle is not its normal place, so the position saved earlier is
    // kept.
    if (!IsIconic(hwnd_)) {
      RECT r;
      GetWindowRect(hwnd_, &r);
      HDC screen = GetDC(nullptr);
      const int width = GetDeviceCaps(screen, HORZRES), height = GetDeviceCaps(screen, VERTRES);
      ReleaseDC(nullptr, screen);
      // On a screen 768 high, a sheet whose bottom edge is at 800 counts as off, and both
      // coordinates are stored as the default.
      const bool off = r.left > width || r.bottom > height;
      StoreSettingWord(kSectionStatmon, u"x", uint16_t(off ? kDefaultSheetPosition : r.left));
      StoreSettingWord(kSectionStatmon, u"y", uint16_t(off ? kDefaultSheetPosition : r.top));
    }
  }
  ReleaseAll();
}

void MonitorSheet::ReleaseAll() {
  // Each status window frees its printer's msgmon handle. The windows'
  // "MsuiWndHandles" entries are left as they are: only a close clears them,
  // and their readers check the handle.
  FreeContexts(Settings(), false);
  if (dropTimer_) KillTimer(hwnd_, kDropTimer);
  if (pageWaitTimer_) KillTimer(hwnd_, kPageWaitTimer);
  dropTimer_ = pageWaitTimer_ = false;
  // It points into the contexts released above.
  requestContext_ = nullptr;
  if (drop_) DragFinish(drop_);
  drop_ = nullptr;
  // The program's monitor handle goes as well, so OnDevicesChanged has to get a new one before it
  // builds contexts again.
  if (ProgramMonitor()) MonFreeMonitor(ProgramMonitor());
  ProgramMonitor() = 0;
}

// Jobs are counted in OnAttach just when showStatus is off, so the count is lowered under the same
// condition.
void MonitorSheet::OnEndOfJob() {
  if (!Settings().showStatus && pendingJobs_ > 0) --pendingJobs_;
  CloseIfJobDone();
}

// A hidden sheet may go at once; a visible one stays while the user opened it, it was started by
// model, a request runs or jobs are pending. OnClose still has the last word and may merely hide
// it.
void MonitorSheet::CloseIfJobDone() {
  const MonitorSettings& s = Settings();
  if (!IsWindowVisible(hwnd_) || (!s.shownByUser && !s.startedByModel && !requestBusy_ && pendingJobs_ == 0))
    SendMessageW(hwnd_, WM_CLOSE, 0, 0);
}

// Notes who the window is shown for: a minimised showing is the monitor's own, any other is the
// user's and keeps CloseIfJobDone from closing it. A minimised show of a window already visible
// leaves both flags alone. They are set before the window is shown because OnSize reads
// s.minimised.
void MonitorSheet::OnShow(int command) {
  MonitorSettings& s = Settings();
  if (!IsWindowVisible(hwnd_)) {
    const bool minimised = command == kShowMinimisedNoActivate;
    s.minimised = minimised;
    s.shownByUser = !minimised;
  } else if (command != kShowMinimisedNoActivate) {
    s.shownByUser = 1;
    s.minimised = 0;
  }
  ShowMonitorSheet(hwnd_, command);
  SetFocus(hwnd_);
}

void MonitorSheet::OnAttach() {
  // Said before the table is opened: from here on the monitor serves no
  // message until its handler is done.
  Record(modelCode_, "attaching");
  InstanceTable table;
  std::u16string port;
  if (!table.Open() || !table.TakeText(modelCode_, port)) {
    Record(modelCode_, "attach ");
    return;
  }
  Record(modelCode_, "attach " + plat::ToUtf8(port));
  PRTCONTEXT* current = Current();
  if (!current) return;
  PRTCONTEXT* found = FindPort(port);
  // The ports are compared as well as the pointers: if the current context already has this port,
  // it stays current even when FindPort returned another one.
  if (found && found != current && std::u16string_view(current->port) != port) SwitchToPort(port);
  // With the status shown, the start activates the printer. Otherwise it counts as a pending job,
  // which keeps the sheet open until UM_DSM_IODONE or UM_DSM_CLOSE counts it down. The limit stops
  // the count at 255.
  if (Settings().showStatus) ActivateCurrent(1);
  else if (pendingJobs_ < UINT8_MAX) ++pendingJobs_;
  if (!found && std::u16string_view(current->port) == port) found = current;
  if (found) {
    found->pageCount = 0;
    if (ReadSettingWord(kSectionCommon, u"TestAutomation", 0))
      SendMessageW(found->statusWindow, UM_DSM_FINDAUTOMATION, 0, 0);
  }
}

void MonitorSheet::SwitchToPort(std::u16string_view port) {
  if (Settings().contextCount <= 1 || port.empty()) return;
  PRTCONTEXT* found = FindPort(port);
  if (!found || found == Current()) return;
  // The message carries a bare pointer to this copy. That works because SendMessageW returns after
  // the handler has run, while the copy still exists; a posted message would find it gone.
  const std::u16string text(port);
  SendMessageW(hwnd_, UM_MON_SELECTPRINTER, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void MonitorSheet::OnSelectPrinter(const WCHAR* port) {
  PRTCONTEXT* found = FindPort(port);
  if (!found) return;  // no printer has the port: the current one stays
  MonitorSettings& s = Settings();
  // ActivateCurrent acts on whatever currentContext points to, so the old printer must be let go
  // before the pointer changes and the new one activated after.
  if (s.activateOnPage) ActivateCurrent(0);
  if (PRTCONTEXT* c = Current(); c && c->statusWindow) ::ShowWindow(c->statusWindow, SW_HIDE);
  s.currentContext = found;
  tools_->SetText(found->port);
  tools_->SetCurrentStatusWindow(found->statusWindow);
  if (s.activateOnPage) ActivateCurrent(1);
  ::ShowWindow(found->statusWindow, SW_SHOWNA);
}

void MonitorSheet::OnRequest(UINT code, LPARAM from) {
  MonitorSettings& s = Settings();
  if (requestBusy_ && !s.toolsPageActive) return;
  // The port is taken even when not needed, so it cannot be mistaken for a
  // later start's.
  std::u16string port;
  if (from != kFromToolsPage) {
    InstanceTable table;
    if (table.Open()) table.TakeText(modelCode_, port);
  }
  if (s.contextCount > 1 && from != kFromToolsPage) {
    // No port came with the request and there are several printers, so the user is asked. The
    // ports are listed in context order and the dialog's result is an index into that list; a
    // result outside it means no choice, and the request is dropped.
    if (port.empty()) {
      PortChoice choice;
      choice.requestCode = code;
      for (uint32_t i = 0; i < s.contextCount; ++i) {
        choice.ports.emplace_back(Contexts()[i].port);
        if (&Contexts()[i] == Current()) choice.current = int(i);
      }
      const INT_PTR chosen = RunResourceDialogBox(hwnd_, kPortTemplate, reinterpret_cast<LPARAM>(&choice), SelPortDlgProc);
      if (chosen < 0 || size_t(chosen) >= choice.ports.size()) {
        Record(modelCode_, "request " + std::to_string(code) + " none");
        return;
      }
      port = choice.ports[size_t(chosen)];
    }
    SwitchToPort(port);
  }
  Record(modelCode_, "request " + std::to_string(code) + " " + plat::ToUtf8(port));
  PRTCONTEXT* current = Current();
  if (!current) return;
  // Set before the command goes out: its handlers may set RequestDone() while SendMessageW is
  // still running, and requestBusy_ makes a close in that time hide the sheet and not destroy it.
  requestBusy_ = 1;
  RequestDone() = false;
  requestContext_ = current;
  int command = 0;
  // Listed codes become WM_COMMAND ids for the current status window, so 51 sends 1200. A code not
  // listed is tried as a scanner tool, and one that is neither takes back the busy state and is
  // dropped.
  switch (code) {
    case 50: command = 1311; break;
    case 51: command = 1200; break;
    case 52: command = 1203; break;
    case 56: command = 1201; break;
    default: break;
  }
  if (command) {
    SendMessageW(current->statusWindow, WM_COMMAND, WPARAM(command), 0);
  } else if (const char16_t* tool = ScannerToolOf(code)) {
    StartScannerTool(tool);
  } else {
    requestBusy_ = 0;
    requestContext_ = nullptr;
    return;
  }
  // A command that does not say it is done leaves the request busy.
  if (!RequestDone()) return;
  RequestDone() = false;
  // The command is done, but its pages may still be pending. In that case the timer set below
  // polls the count, and OnTimer ends the request when it reaches 0.
  if (!requestContext_ || requestContext_->pendingServicePages == 0) {
    EndRequest();
    return;
  }
  if (SetTimer(hwnd_, kPageWaitTimer, kPageWaitMs, nullptr)) pageWaitTimer_ = true;
}

// The request's state is cleared before CloseIfJobDone, because both that test and OnClose look at
// requestBusy_ and would otherwise keep the sheet.
void MonitorSheet::EndRequest() {
  if (pageWaitTimer_) KillTimer(hwnd_, kPageWaitTimer);
  pageWaitTimer_ = false;
  requestBusy_ = 0;
  requestContext_ = nullptr;
  CloseIfJobDone();
}

void MonitorSheet::OnDropFiles(HDROP drop) {
  if (drop_) {  // a drop is still being printed
    DragFinish(drop);
    return;
  }
  // From here the sheet owns the drop handle, until PrintNextDropped or ReleaseAll finishes it.
  drop_ = drop;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  dropCount_ = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  dropNext_ = 0;
  if (dropTimer_) KillTimer(hwnd_, kDropTimer);
  dropTimer_ = false;
  // Prints the first file at once and not a tick later. With a single file that call can already
  // finish the drop, and then drop_ is null and no timer is started.
  SendMessageW(hwnd_, WM_TIMER, kDropTimer, 0);
  if (drop_ && SetTimer(hwnd_, kDropTimer, kDropTickMs, nullptr)) dropTimer_ = true;
}

void MonitorSheet::OnTimer(UINT_PTR id) {
  PRTCONTEXT* current = Current();
  // Holds the printer for the tick.
  std::unique_ptr<PrinterAccess> access;
  if (current) access = std::make_unique<PrinterAccess>(current->port, *current, Settings().trapFailOk);
  if (id == kDropTimer && drop_) PrintNextDropped();
  // A request that has gone away ends the wait too, so the timer does not keep ticking for
  // nothing.
  if (id == kPageWaitTimer && (!requestBusy_ || !requestContext_ || requestContext_->pendingServicePages == 0))
    EndRequest();
}

// Handles one file for each tick. A busy port is reported and leaves dropNext_ as it was, so the
// same file is tried again on the next tick.
void MonitorSheet::PrintNextDropped() {
  PRTCONTEXT* current = Current();
  if (current && dropNext_ < dropCount_) {
    if (portBusy(current->port) != kPortFree) {
      ReportSheet(hwnd_, kPortBusyReport, kPortBusyLine);
      return;
    }
    WCHAR file[MAX_PATH + 1] = {};
    DragQueryFileW(drop_, dropNext_++, file, MAX_PATH + 1);
    // A file that fails to print is reported and passed over, since dropNext_ has already moved
    // on.
    const auto r = reinterpret_cast<INT_PTR>(ShellExecuteW(hwnd_, u"print", file, nullptr, u"", SW_MINIMIZE));
    if (r <= kShellFailureLimit)
      ReportSheet(hwnd_,
                  r == kShellNotEnoughMemory  ? kShellMemoryReport
                  : r == kShellNoAssociation ? kShellAssociationReport
                                             : kShellFailureReport,
                  kShellLine);
  }
  // Tested in the same call that took the last file: with three files, the third call raises
  // dropNext_ to 3 and releases the drop.
  if (dropNext_ >= dropCount_) {
    DragFinish(drop_);
    drop_ = nullptr;
    if (dropTimer_) KillTimer(hwnd_, kDropTimer);
    dropTimer_ = false;
  }
}

void MonitorSheet::OnSize(WPARAM type) {
  MonitorSettings& s = Settings();
  // A plain resize or first showing also arrives as "restored"; without this return it would count
  // as the user opening the sheet.
  if (type == kSizeRestored && !s.minimised) return;
  for (uint32_t i = 0; i < s.contextCount; ++i)
    if (HWND w = Contexts()[i].statusWindow) SendMessageW(w, WM_SIZE, type, 0);
  if (type == kSizeMinimised) {
    s.minimised = 1;
    // A minimised sheet lets its printer go; restoring takes it back further down, if the tools
    // page is showing and activates its printer.
    ActivateCurrent(0);
    return;
  }
  s.shownByUser = 1;
  s.minimised = 0;
  if (s.toolsPageActive && s.activateOnPage) ActivateCurrent(1);
  if (PRTCONTEXT* c = Current()) SetWindowTextW(hwnd_, c->modelTitle);
}

void MonitorSheet::OnAbout() {
  PRTCONTEXT* c = Current();
  AboutPrinter about;
  if (c) {
    about.port = c->port;
    about.printerName = c->printerName;
    about.firstBitmap = c->descriptor ? c->descriptor->firstBitmap : 0;
    // The dialog is modal, so about and the captured context pointer are used while this call is
    // still on the stack. A printer without an access object answers kAccessNotUsable.
    about.findState = [c](_devstate& state, USHORT request) {
      return c->access ? c->access->FindState(&state, nullptr, request) : kAccessNotUsable;
    };
  }
  RunResourceDialogBox(hwnd_, kAboutTemplate, reinterpret_cast<LPARAM>(&about), AboutDlgProc);
}

// An open drop-down list is a popup window of its own and would stay where it is while the sheet
// moves.
void MonitorSheet::CloseDroppedList() {
  PRTCONTEXT* c = Current();
  if (!Settings().toolsPageActive || !c || !c->statusWindow) return;
  if (HWND list = ::GetDlgItem(c->statusWindow, kPrinterListControl)) SendMessageW(list, kShowDropDown, FALSE, 0);
}

// Paints the minimised sheet; in its normal state false leaves the work to the original procedure.
// A visible status window does the drawing itself, otherwise the model's icon is drawn here. Both
// ways go through BeginPaint and EndPaint, since a window left invalid keeps getting WM_PAINT.
bool MonitorSheet::OnPaint() {
  if (!Settings().minimised || !IsWindowVisible(hwnd_)) return false;
  PRTCONTEXT* c = Current();
  if (c && c->statusWindow && IsWindowVisible(c->statusWindow)) {
    SendMessageW(c->statusWindow, UM_DSM_PAINT, 1, 0);
    PAINTSTRUCT ps;  // validates the sheet
    if (BeginPaint(hwnd_, &ps)) EndPaint(hwnd_, &ps);
    return true;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  if (dc && c && c->descriptor)
    DrawIcon(dc, 0, 0, LoadIconW(fw::ResourceModule(), MAKEINTRESOURCEW(c->descriptor->icon)));
  EndPaint(hwnd_, &ps);
  return true;
}

void MonitorSheet::OnDevicesChanged() {
  MonitorSettings& s = Settings();
  if (!AllPrintersReady(Contexts(), s.contextCount)) {
    s.devicesChangeDeferred = 1;  // the procedure's end posts the change again
    return;
  }
  s.devicesChangeDeferred = 0;
  if (PRTCONTEXT* c = Current(); c && c->deviceState.eventCode == 0) StoreCurrentPrinter(c->printerName, c->port);
  const int active = activeIndex();
  // The tools page holds the status windows' handles, so it is left, removed and deleted before
  // ReleaseAll frees the contexts.
  if (active == kToolsPageIndex) SetActivePage(0);
  RemovePage(tools_.get());
  tools_.reset();
  const uint32_t before = s.contextCount;
  ReleaseAll();
  ProgramMonitor() = MonUseMonitor(u"statmon");
  // Going from two printers to one is carried on with; going from two to three ends the monitor,
  // as does a failed build.
  if (BuildContexts(hwnd_, s, modelCode_, FALSE, links_) != kContextsOk || s.contextCount > before) {
    DestroyWindow();  // the monitor ends
    return;
  }
  SelectCurrentPrinter(s, Contexts());
  PRTCONTEXT* current = Current();
  StoreCurrentPrinter(current->printerName, current->port);
  tools_ = std::make_unique<ToolsPage>(modelCode_, current->port);
  ShowStatusWindowsOnTools(current);
  AddPage(tools_.get());
  // The new tools page is shown once even if another page was active, so that it and its status
  // windows exist; then the former page comes back.
  SetActivePage(tools_.get());
  if (active != kToolsPageIndex) {
    SetActivePage(active < 0 ? 0 : active);
    return;
  }
  // The new page's first activation does not set the flag; it is shown.
  s.toolsPageActive = 1;
  if (!s.minimised && s.activateOnPage) ActivateCurrent(1);
}

}  // namespace statmon
