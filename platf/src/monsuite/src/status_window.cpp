/*
 * Runs the dialog procedure of the printers' status windows, each tied to one PRTCONTEXT.
 * Activation registers for traps and starts polling; traps and poll ticks then query the device,
 * update the context and redraw either the dialog's controls or the minimised sheet. A failed
 * query posts a close and may start the retry timer, which switches monitoring off and on again.
 * The timer owners and the automation window are shared by all status windows, while busy and
 * pending flags in each context keep its handlers from overlapping.
 */
#include "status_window.h"

#include <algorithm>
#include <iterator>
#include <string>

#include <cstdio>

#include <nt/debug.h>
#include <nt/gdi.h>
#include <nt/process.h>
#include <plat/user.h>

#include <cssystem.h>
#include <msgmon.h>
#include <perprinter.h>

#include "model_descriptor.h"
#include "monitor_messages.h"
#include "monitor_settings.h"
#include "printer_access.h"
#include "printer_context.h"
#include "printer_list.h"
#include "maintenance.h"
#include "procedures.h"
#include "statmon_app.h"
#include "status_drawing.h"
#include "status_text.h"
#include "ui_drawing.h"

namespace statmon {
namespace {

constexpr WCHAR kSource[] = u"u:\\vcs\\platf\\src\\monsuite\\stsdproc";
constexpr UINT kModelTitleStrings = 2048;
constexpr DWORD kRegistrationReport = 0x26041A20;
constexpr WORD kRegistrationLine = 1500;
constexpr WORD kActivationLine = 1540;
constexpr WORD kTrapLine = 1646;
constexpr UINT kCancelSelection = 9;  // CBN_SELENDOK
constexpr WPARAM kSizeMinimised = 1;  // SIZE_MINIMIZED

// State requests of FindState.
constexpr UINT kRequestProgress = 1;
constexpr UINT kRequestActivation = 2;
constexpr UINT kRequestCancelJob = 7;
constexpr UINT kRequestDialogAnswer = 8;
constexpr UINT kRequestDialogAnswerAlt = 9;
constexpr UINT kRequestStatusOnly = 10;
constexpr WPARAM kDialogAnsweredAlt = 4;  // UM_DSM_DIALOGRESULT's second answer

constexpr uint32_t kAnimationStep = 300;
constexpr uint32_t kAnimationLast = 13;

// Diagnostic lines go to the debugger output, by "tracelevel".
template <typename... Args>
void Trace(uint32_t level, const char* format, Args... args) {
  // The setting must exceed the level: a trace level of 2 prints level 1 lines but not level 2
  // lines.
  if (Settings().traceLevel <= level) return;
  char line[160];
  std::snprintf(line, sizeof line, format, args...);
  OutputDebugStringA(line);
}

// Null means the message is not traced, not even when its window has no context.
const char* NameOf(UINT message) {
  static const struct {
    UINT message;
    const char* name;
  } kNames[] = {
      {WM_INITDIALOG, "WM_INITDIALOG"},
      {WM_DESTROY, "WM_DESTROY"},
      {WM_SIZE, "WM_SIZE"},
      {WM_SETFOCUS, "WM_SETFOCUS"},
      {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
      {WM_DRAWITEM, "WM_DRAWITEM"},
      {WM_QUERYDRAGICON, "WM_QUERYDRAGICON"},
      {WM_COMMAND, "WM_COMMAND"},
      {WM_TIMER, "WM_TIMER"},
      {UM_DSM_TRAP, "UM_DSM_TRAP"},
      {UM_DSM_CLOSE, "UM_DSM_CLOSE"},
      {UM_DSM_ACTIVATEPRINTER, "UM_DSM_ACTIVATEPRINTER"},
      {UM_DSM_PAINT, "UM_DSM_PAINT"},
      {UM_DSM_FINDAUTOMATION, "UM_DSM_FINDAUTOMATION"},
      {UM_DSM_DUPDLG, "UM_DSM_DUPDLG"},
      {UM_DSM_PAGEBEGIN, "UM_DSM_PAGEBEGIN"},
      {UM_DSM_IODONE, "UM_DSM_IODONE"},
      {UM_DSM_SETDIALOG, "UM_DSM_SETDIALOG"},
      {UM_DSM_DIALOGRESULT, "UM_DSM_DIALOGRESULT"},
  };
  for (const auto& n : kNames)
    if (n.message == message) return n.name;
  return nullptr;
}

PRTCONTEXT* Lookup(HWND window) {
  MonitorSettings& s = Settings();
  return ContextOfWindow(window, static_cast<PRTCONTEXT*>(s.contextBlock), s.contextCount);
}

HWND SheetOf(HWND window) { return SheetOfStatusWindow(window); }

WORD ModelWord() { return WORD(Settings().modelCode); }

void Report(const PRTCONTEXT& c, DWORD code, WORD line, SHORT flag) {
  MonDoError(c.monitor, code, line, ModelWord(), HandleToUlong(c.statusWindow), kSource, flag);
}

bool AccessUsable(const PRTCONTEXT& c) { return c.access && c.access->IsUsable(); }

// The timers are the program's: whichever window runs one, a stop ends it.
void StopTimer(HWND& owner, UINT_PTR id) {
  if (owner) KillTimer(owner, id);
  owner = nullptr;
}

// The retry timer moves to the window that failed last. The owner is recorded only if SetTimer
// succeeds, so the slot never names a timer that was not created.
void StartRetryTimer(const PRTCONTEXT& c) {
  if (!Settings().bidiRetry || !Settings().toolsPageActive) return;
  StatusWindowsState& s = StatusWindows();
  StopTimer(s.retryTimerWindow, kRetryTimer);
  if (SetTimer(c.statusWindow, kRetryTimer, kRetryMs, nullptr)) s.retryTimerWindow = c.statusWindow;
}

void Repaint(HWND window, int control) {
  if (HWND item = GetDlgItem(window, control)) InvalidateRect(item, nullptr, TRUE);
}

// Draws directly on the sheet, outside its paint cycle. The erase comes first, or the new caption
// would be laid over the old one.
void DrawOntoSheet(const PRTCONTEXT& c, bool erase, bool progress) {
  HWND sheet = SheetOf(c.statusWindow);
  if (!sheet || !Settings().showStatus) return;
  if (erase) {
    HDC dc = GetDC(sheet);
    SendMessageW(sheet, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(sheet, dc);
  }
  DrawSheetCaption(sheet, c);
  if (progress) DrawSheetProgress(sheet, c);
  DrawSheetIcon(sheet, c);
}

bool MinimisedAndVisible(const PRTCONTEXT& c) { return c.minimised && c.visible; }

// The meter returns to progressStart, not necessarily to 0, and the controls are painted before
// the call returns.
void ResetProgress(PRTCONTEXT& c) {
  ProcedureRunning() = false;
  c.animationIndex = 0;
  c.progressValue = c.progressStart;
  if (Settings().showStatus) {
    Repaint(c.statusWindow, kMeterControl);
    Repaint(c.statusWindow, kPictureControl);
    UpdateWindow(c.statusWindow);
  }
}

// Serves a page that has just begun as well as one taken from the pending count; the count is
// lowered only when it is above 0.
void StartPage(PRTCONTEXT& c) {
  ++c.pageCount;
  c.progressMax = kProgressPage;
  c.progressValue = 0;
  c.progressStart = 0;
  if (c.pagesPending > 0) --c.pagesPending;
  c.procedureState = kProcedurePrinting;
}

// The deactivation is sent, not posted. When OnClose is the caller the handler is already busy, so
// the request is only remembered and LeaveHandler posts it afterwards.
void EndProcedure(PRTCONTEXT& c) {
  c.procedureState = kProcedureIdle;
  HWND sheet = SheetOf(c.statusWindow);
  MonitorSettings& s = Settings();
  // The flag is cleared before posting, so a deferred device change reaches the sheet once.
  // Without a sheet it stays set for a later procedure end.
  if (s.devicesChangeDeferred && sheet) {
    s.devicesChangeDeferred = 0;
    PostMessageW(sheet, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(kDevicesSection));
  }
  if (c.minimised || !s.toolsPageActive) SendMessageW(c.statusWindow, UM_DSM_ACTIVATEPRINTER, 0, 0);
}

// Puts the descriptor's first event code in place of whatever the query left, stops polling and
// arms the retry. The close is posted so that it does not run inside the handler whose query
// failed.
void QueryFailed(PRTCONTEXT& c) {
  c.deviceState.eventCode = c.descriptor ? c.descriptor->firstEventCode : 0;
  c.monitoringActive = 0;
  PostMessageW(c.statusWindow, UM_DSM_CLOSE, 0, 0);
  StopTimer(StatusWindows().pollTimerWindow, kPollTimer);
  StartRetryTimer(c);
  c.timerBusy = 0;
}

// False when the query failed (the failure has run).
bool Query(PRTCONTEXT& c, UINT request) {
  if (c.access->FindState(&c.deviceState, c.statusWindow, request) >= 0) return true;
  QueryFailed(c);
  return false;
}

// ACTIVATEPRINTER and CLOSE run one at a time: one that arrives meanwhile
// is remembered and posted again when the running one ends.
bool EnterHandler(PRTCONTEXT& c, uint32_t PRTCONTEXT::*pending) {
  if (!c.handlerBusy) {
    c.handlerBusy = 1;
    return true;
  }
  // This is a flag and not a count: several requests of one kind that arrive while busy become
  // one.
  c.*pending = 1;
  return false;
}

// The posting order decides the outcome: with both directions pending, the deactivation is handled
// last and wins. Each flag is cleared before its message is posted, so a request is not repeated
// at the next leave.
void LeaveHandler(PRTCONTEXT& c) {
  if (c.pendingClose) {
    c.pendingClose = 0;
    PostMessageW(c.statusWindow, UM_DSM_CLOSE, 0, 0);
  }
  if (c.pendingActivate) {
    c.pendingActivate = 0;
    PostMessageW(c.statusWindow, UM_DSM_ACTIVATEPRINTER, 1, 0);
  }
  if (c.pendingDeactivate) {
    c.pendingDeactivate = 0;
    PostMessageW(c.statusWindow, UM_DSM_ACTIVATEPRINTER, 0, 0);
  }
  // Cleared last; the messages above are only queued, so they find the handler free when they
  // arrive.
  c.handlerBusy = 0;
}

// Relies on OnActivatePrinter having checked that the descriptor exists.
void RegistrationFailed(PRTCONTEXT& c) {
  c.deviceState.eventCode = c.descriptor->secondEventCode;
  StartRetryTimer(c);
  Report(c, kRegistrationReport, kRegistrationLine, 0);
}

void Activate(PRTCONTEXT& c) {
  c.deviceState.eventCode = 0;
  // EnableTraps reports success as 0, so any other value counts as a failed registration.
  if (!AccessUsable(c) || c.access->EnableTraps(c.statusWindow, UM_DSM_TRAP) != 0) {
    RegistrationFailed(c);
    return;
  }
  _devstate& d = c.deviceState;
  // Answers of an earlier activation are wiped, so that old values do not remain where the query
  // fills nothing in.
  d.request3Value = 0;
  std::fill(std::begin(d.request4Text), std::end(d.request4Text), 0);
  std::fill(std::begin(d.request5Text), std::end(d.request5Text), 0);
  d.request6Value = 0;
  const bool queried = Query(c, kRequestActivation);
  // The report is made for a failed query too; the code is then the one QueryFailed has set.
  Report(c, d.eventCode, kActivationLine, d.jobOpen ? 1 : 0);
  if (!queried) return;
  // Set only after a successful query. Until then OnTrap and OnPollTick ignore what arrives.
  c.monitoringActive = 1;
  StatusWindowsState& s = StatusWindows();
  StopTimer(s.retryTimerWindow, kRetryTimer);
  // One poll timer serves the whole program: a window starts it only if no other owns it, with a
  // separate period for network printers.
  if (Settings().showStatus && !s.pollTimerWindow) {
    const UINT period = c.access->IsNetwork() ? kPollNetworkMs : kPollLocalMs;
    if (SetTimer(c.statusWindow, kPollTimer, period, nullptr)) s.pollTimerWindow = c.statusWindow;
  }
}

void Deactivate(PRTCONTEXT& c) {
  // An open job keeps monitoring on, so a request to deactivate does nothing until jobOpen is
  // cleared.
  if (c.deviceState.jobOpen) return;
  c.monitoringActive = 0;
  StatusWindowsState& s = StatusWindows();
  StopTimer(s.pollTimerWindow, kPollTimer);
  StopTimer(s.retryTimerWindow, kRetryTimer);
  // The access's own unregistration: its EnableTraps with message 0 would
  // answer at once while the traps are on, and leave them on.
  if (AccessUsable(c)) c.access->DisableTraps(c.statusWindow);
}

void OnActivatePrinter(PRTCONTEXT& c, WPARAM on) {
  if (!c.descriptor) return;  // a model without descriptor is not monitored
  // The pending flag is chosen by direction, so a busy handler remembers whether to switch on or
  // off.
  if (!EnterHandler(c, on ? &PRTCONTEXT::pendingActivate : &PRTCONTEXT::pendingDeactivate)) return;
  if (on) {
    Activate(c);
  } else {
    Deactivate(c);
  }
  LeaveHandler(c);
}

void RedrawAfterTrap(PRTCONTEXT& c, UINT request) {
  const bool showStatus = Settings().showStatus != 0;
  if (c.minimised && c.visible && showStatus) {
    DrawOntoSheet(c, true, c.deviceState.jobOpen != 0);
  } else if (showStatus) {
    Repaint(c.statusWindow, kMeterControl);
    // A status-only request leaves the picture alone unless the model animates it.
    if (request != kRequestStatusOnly || c.descriptor->animated) Repaint(c.statusWindow, kPictureControl);
  }
  UpdateWindow(c.statusWindow);
}

// Queries the device for the request the trap names, then acts on the resulting event code. After
// a completion it either starts the next pending page or ends the procedure and resets the meter.
void OnTrap(PRTCONTEXT& c, UINT request) {
  if (!c.descriptor || !c.monitoringActive || !c.access) return;
  // Only the low word names the request: 0x00050001 is handled as request 1.
  const bool queried = Query(c, request & 0xFFFF);
  const uint32_t code = c.deviceState.eventCode;
  Report(c, code, kTrapLine, c.procedureState == kProcedurePrinting ? 1 : 0);
  if (!queried) return;
  const bool completion = IsCompletion(code);
  // Ending codes are tested first. 0x30000022 is both an ending and a completion, so it switches
  // monitoring off instead of filling the meter, yet still goes through the completion steps
  // below.
  if (EndsMonitoring(code)) {
    SendMessageW(c.statusWindow, UM_DSM_ACTIVATEPRINTER, 0, 0);
  } else if (completion) {
    c.progressValue = c.progressMax;
  }
  RedrawAfterTrap(c, request & 0xFFFF);
  if (!completion) return;
  if (HWND automation = StatusWindows().automationWindow) PostMessageW(automation, UM_AUTOMATION_PAGEDONE, 0, 0);
  // Procedures beyond printing count their own pages down; the test against 0 keeps the count from
  // wrapping.
  if (c.procedureState > kProcedurePrinting && c.procedureState <= kProcedureLastBusy && c.pendingServicePages > 0)
    --c.pendingServicePages;
  // A page that began while the last one was printing takes over here, so the state stays at
  // printing and the meter starts from 0.
  if (c.pagesPending > 0) {
    StartPage(c);
    return;
  }
  // Must come before EndProcedure, whose deactivation would otherwise be refused because of the
  // open job.
  if (c.procedureState == kProcedureSelfTest) c.deviceState.jobOpen = 0;
  // While service pages remain the procedure state is kept, although the progress is still reset
  // below.
  if (c.pendingServicePages == 0) EndProcedure(c);
  Trace(1, "Msui: trap: ProgState dwMax = %ld\n", long(c.progressMax));
  ResetProgress(c);
}

// Returns the window to idle, tells the automation window and passes the close on to the sheet
// with its parameters. If a handler is running, it only leaves a request for later.
void OnClose(PRTCONTEXT& c, WPARAM w, LPARAM l) {
  if (!EnterHandler(c, &PRTCONTEXT::pendingClose)) return;
  EndProcedure(c);
  ResetProgress(c);
  if (HWND automation = StatusWindows().automationWindow) PostMessageW(automation, UM_AUTOMATION_CLOSED, 0, 0);
  if (Settings().showStatus) {
    if (MinimisedAndVisible(c)) {
      DrawOntoSheet(c, true, false);
    } else {
      Repaint(c.statusWindow, kMeterControl);
      UpdateWindow(c.statusWindow);
    }
  }
  if (HWND sheet = SheetOf(c.statusWindow)) SendMessageW(sheet, UM_DSM_CLOSE, w, l);
  LeaveHandler(c);
}

void OnPageBegin(PRTCONTEXT& c) {
  // With the status hidden, monitoring is switched on here while the page count is still 0, so
  // this must come before StartPage raises it.
  if (c.pageCount == 0 && !Settings().showStatus) SendMessageW(c.statusWindow, UM_DSM_ACTIVATEPRINTER, 1, 0);
  if (c.procedureState == kProcedurePrinting) {
    // The count stops at 255, since one more would wrap to 0 and lose the whole queue.
    if (c.pagesPending < UINT8_MAX) ++c.pagesPending;
  } else {
    StartPage(c);
  }
}

void OnPollTick(PRTCONTEXT& c) {
  if (!c.monitoringActive) return;
  if (!Query(c, kRequestProgress)) return;
  const _devstate& d = c.deviceState;
  if (!Settings().showStatus || !(d.jobOpen || d.networkFlag)) return;
  const uint32_t previous = c.progressValue;
  // A local printer's progress only moves forward: a reading of 40 after 60 keeps 60. A network
  // printer's reading is taken as it is.
  if (d.networkFlag || d.progress > c.progressValue) c.progressValue = d.progress;
  Trace(2, "Msui: DSM_TIMER: new %d, prev %d\n", int(c.progressValue), int(previous));
  // One picture per 300 units of progress: 1000 gives index 3, and from 3900 on the index stays at
  // 13.
  c.animationIndex = std::min(c.progressValue / kAnimationStep, kAnimationLast);
  Trace(2, "DSM_TIMER:nBitmapIndex %d \n", int(c.animationIndex));
  if (MinimisedAndVisible(c)) {
    DrawOntoSheet(c, false, true);
  } else {
    Repaint(c.statusWindow, kMeterControl);
    if (c.descriptor && c.descriptor->animated) Repaint(c.statusWindow, kPictureControl);
  }
}

// Monitoring counts as working if the last code does not end it and the traps are on. Otherwise it
// is switched off and on, both sent so that the first is handled before the second.
void OnRetryTick(PRTCONTEXT& c) {
  const bool working = !EndsMonitoring(c.deviceState.eventCode) && c.access->TrapsOn();
  if (working) return;
  SendMessageW(c.statusWindow, UM_DSM_ACTIVATEPRINTER, 0, 0);
  SendMessageW(c.statusWindow, UM_DSM_ACTIVATEPRINTER, 1, 0);
}

void OnTimer(PRTCONTEXT& c, UINT_PTR id) {
  // A tick that arrives while another is being handled for this context is dropped, not queued.
  if (!AccessUsable(c) || c.timerBusy) return;
  c.timerBusy = 1;
  if (id == kPollTimer) OnPollTick(c);
  if (id == kRetryTimer) OnRetryTick(c);
  c.timerBusy = 0;
}

// The answer byte is written only for a sender of this process: from
// another one lParam is no pointer of ours.
void OnDuplexDialog(WPARAM value, LPARAM answer) {
  if (!answer || plat::user::MessageSenderProcess() != GetCurrentProcessId()) return;
  // This stays the answer if the library or its entry point cannot be found.
  uint8_t result = kDuplexUnavailable;
  ULONG module = 0;
  if (CSLoadLibrary(kDuplexLibrary, &module) == 0 && module) {
    FARPROC entry = nullptr;
    if (CSGetProcAddress(module, kDuplexEntry, &entry) == 0 && entry)
      result = reinterpret_cast<DisplayDuplexDlgFn>(reinterpret_cast<void (*)()>(entry))(0, uint32_t(value));
    // The library is released only after its dialog function has returned.
    CSFreeLibrary(module);
  }
  *reinterpret_cast<uint8_t*>(answer) = result;
}

void OnCancelJob(PRTCONTEXT& c) {
  HWND button = GetDlgItem(c.statusWindow, kCancelJobControl);
  HWND parent = GetParent(c.statusWindow);
  // The focus is moved before the button is disabled, because a disabled window that keeps the
  // focus leaves the keyboard without effect. It is moved only while the parent is the active
  // window.
  if (button && GetFocus() == button && parent == GetActiveWindow()) SetFocus(parent);
  if (button) EnableWindow(button, FALSE);
  if (c.monitoringActive && c.access) Query(c, kRequestCancelJob);
}

void OnPrinterChosen(PRTCONTEXT& c) {
  HWND list = GetDlgItem(c.statusWindow, kPrinterListControl);
  const LRESULT chosen = SendMessageW(list, CB_GETCURSEL, 0, 0);
  // A list without a selection answers with a negative value.
  if (chosen < 0) return;
  auto* contexts = static_cast<PRTCONTEXT*>(Settings().contextBlock);
  const uint32_t count = Settings().contextCount;
  // The list position is used directly as an index into the context block, so both must keep the
  // same order.
  if (!contexts || uint32_t(chosen) >= count) return;
  const PRTCONTEXT& other = contexts[chosen];
  // The views compare the port names by their characters; choosing the window's own printer needs
  // no switch.
  if (std::u16string_view(other.port) == std::u16string_view(c.port)) return;
  if (HWND sheet = SheetOf(c.statusWindow))
    SendMessageW(sheet, UM_MON_SELECTPRINTER, 0, reinterpret_cast<LPARAM>(other.port));
  // This window stays tied to its own printer, so the list goes back to its entry: for contexts[2]
  // that is position 2.
  SendMessageW(list, CB_SETCURSEL, WPARAM(&c - contexts), 0);
}

BOOL OnInitDialog(HWND window, PRTCONTEXT& c) {
  // Kept first, so that everything the set-up reaches already finds the window.
  c.statusWindow = window;
  // Balanced by the Release in OnDestroy.
  StatusObjects::Acquire(window, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  // Kept in a local until the window is known to have survived. OnDestroy frees only what c.access
  // holds, so this function must delete the object itself if the window is gone.
  auto* access = new PrinterAccess(c.port, c, Settings().trapFailOk);
  if (!IsWindow(window)) {  // destroyed while its printer was looked for
    delete access;
    return FALSE;
  }
  c.access = access;
  HandleNameTypes(c.printerName, c.modelName, sizeof c.modelName);
  const std::u16string name = std::u16string(c.printerName) + u" - " + c.port;
  c.monitor = MonUseMonitor(name.c_str());
  // Without a descriptor no model title is loaded, and later activations and traps are ignored.
  c.descriptor = FindModelDescriptor(Settings().modelCode);
  if (c.descriptor)
    MonLoadString(c.monitor, UINT(kModelTitleStrings + Settings().modelCode), c.modelTitle, int(kModelTitleChars));
  HWND title = GetDlgItem(window, kPrinterTitleControl);
  if (title) {
    SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(StatusObjects::BoldFont()), FALSE);
    SetWindowTextW(title, c.printerName);
  }
  ShowWindow(GetDlgItem(window, kPrinterListControl), SW_HIDE);
  c.procedureState = kProcedureIdle;
  c.deviceState.networkFlag = 0;
  ResetProgress(c);
  // FALSE keeps the dialog manager from setting the default focus.
  return FALSE;
}

// Stops a shared timer only if this window runs it, so another window's timer goes on. Traps are
// switched off before the access object is deleted, and the cleared pointer makes later timer
// ticks return early.
void OnDestroy(PRTCONTEXT& c) {
  StatusWindowsState& s = StatusWindows();
  if (s.pollTimerWindow == c.statusWindow) StopTimer(s.pollTimerWindow, kPollTimer);
  if (s.retryTimerWindow == c.statusWindow) StopTimer(s.retryTimerWindow, kRetryTimer);
  if (c.access) {
    c.access->DisableTraps(c.statusWindow);
    delete c.access;
    c.access = nullptr;
  }
  if (c.monitor) MonFreeMonitor(c.monitor);
  c.monitor = 0;
  StatusObjects::Release();
}

void OnDrawItem(PRTCONTEXT& c, const DRAWITEMSTRUCT& item) {
  if (item.CtlID == UINT(kFrameControl)) {
    DrawEtchedFrame(item.hDC, item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
  } else if (item.CtlID == UINT(kMeterControl) && Settings().showStatus) {
    DrawMeter(item.hDC, item.rcItem, c);
  } else if (item.CtlID == UINT(kPictureControl) && Settings().showStatus) {
    DrawPicture(item.hDC, item.rcItem, c);
  }
}

// The frame gets a hollow brush so that the area it encloses is not filled over, and the meter a
// white one while the status is shown.
HBRUSH OnCtlColor(HDC dc, HWND control) {
  SetBkMode(dc, TRANSPARENT);
  const int id = control ? GetDlgCtrlID(control) : 0;
  if (id == kFrameControl) return static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
  if (id == kMeterControl && Settings().showStatus) return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  return DialogCtlColor(dc);
}

INT_PTR OnCommand(PRTCONTEXT& c, WPARAM w) {
  const int id = LOWORD(w);
  // Maintenance commands are tried first; one that is handled there goes no further.
  if (RunMaintenanceCommand(c, id)) return TRUE;
  if (id == kCancelJobControl) OnCancelJob(c);
  if (id == kPrinterListControl && HIWORD(w) == kCancelSelection) OnPrinterChosen(c);
  return TRUE;
}

}  // namespace

// Climbs until a window without the child style is found. A status window that is not a child is
// therefore its own sheet.
HWND SheetOfStatusWindow(HWND statusWindow) {
  HWND h = statusWindow;
  while (h && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) h = GetParent(h);
  return h;
}

StatusWindowsState& StatusWindows() {
  static StatusWindowsState state;
  return state;
}

INT_PTR CALLBACK StatusDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Handled before the lookup, because the context arrives in lParam and does not know its window
  // yet.
  if (message == WM_INITDIALOG) {
    auto* c = reinterpret_cast<PRTCONTEXT*>(lParam);
    return c ? OnInitDialog(window, *c) : FALSE;
  }
  PRTCONTEXT* found = Lookup(window);
  const char* name = NameOf(message);
  if (!found) {
    if (name) Trace(2, "Failed to get context from hWnd on msg 0x%x\n", message);
    return FALSE;
  }
  if (name)
    Trace(2, "%s:   hWnd(%x)   wParam(%x)   lParam(%lx)\n", name, HandleToUlong(window), unsigned(wParam),
          static_cast<unsigned long>(lParam));
  PRTCONTEXT& c = *found;
  switch (message) {
    case WM_DESTROY: OnDestroy(c); return TRUE;
    case WM_SIZE: c.minimised = wParam == kSizeMinimised; return TRUE;
    case WM_SETFOCUS: {
      HWND button = GetDlgItem(window, kCancelJobControl);
      if (button && IsWindowEnabled(button)) SetFocus(button);
      return TRUE;
    }
    case WM_SHOWWINDOW: c.visible = uint16_t(wParam != 0); return TRUE;
    case WM_DRAWITEM: OnDrawItem(c, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(StatusIcon(c));
    case WM_COMMAND: return OnCommand(c, wParam);
    case WM_TIMER: OnTimer(c, wParam); return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      // For colour messages a dialog procedure returns the brush itself, not TRUE.
      return reinterpret_cast<INT_PTR>(OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    default: break;
  }
  switch (message) {
    case UM_DSM_TRAP: OnTrap(c, UINT(wParam)); return TRUE;
    case UM_DSM_CLOSE: OnClose(c, wParam, lParam); return TRUE;
    case UM_DSM_ACTIVATEPRINTER: OnActivatePrinter(c, wParam); return TRUE;
    case UM_DSM_PAINT:
      if (wParam == 1 && c.visible) DrawOntoSheet(c, false, false);
      return TRUE;
    case UM_DSM_FINDAUTOMATION: StatusWindows().automationWindow = FindWindowW(kAutomationClass, kAutomationTitle); return TRUE;
    case UM_DSM_DUPDLG: OnDuplexDialog(wParam, lParam); return TRUE;
    case UM_DSM_PAGEBEGIN: OnPageBegin(c); return TRUE;
    case UM_DSM_IODONE:
      if (HWND sheet = SheetOf(window)) SendMessageW(sheet, UM_DSM_IODONE, 0, 0);
      return TRUE;
    case UM_DSM_SETDIALOG: RegisteredDialog() = reinterpret_cast<HWND>(wParam); return TRUE;
    case UM_DSM_DIALOGRESULT:
      RegisteredDialog() = nullptr;
      // Must be set before the call, since OnTrap ignores requests while monitoring is off. An
      // answer of 4 becomes request 9, any other request 8.
      c.monitoringActive = 1;
      OnTrap(c, wParam == kDialogAnsweredAlt ? kRequestDialogAnswerAlt : kRequestDialogAnswer);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace statmon
