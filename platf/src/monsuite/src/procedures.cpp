/*
 * Starts printer procedures, sets their progress to its starting values and shows paired messages
 * from the message library. The self-test asks the user first, then brackets its page between a
 * pending and a done control code while a page counter and the shared running flag record it. The
 * general RunSelfTest works through callbacks and references, and the PRTCONTEXT overload binds
 * these to one context.
 */
#include "procedures.h"

#include <msgmon.h>

#include "maintenance.h"
#include "model_descriptor.h"
#include "monitor_settings.h"
#include "printer_context.h"
#include "resource_dialog.h"

namespace statmon {
namespace {

constexpr int kMessageChars = 512;
constexpr WORD kSelfTestLine = 592;
constexpr char16_t kSelfTestSource[] = u"u:\\vcs\\platf\\src\\monsuite\\stsfunc";

}  // namespace

// One flag serves the whole process, not one printer; callers read and write it through the
// reference.
bool& ProcedureRunning() {
  static bool running = false;
  return running;
}

void StartProcedure(uint32_t& state, int32_t& jobOpen, uint32_t& progressMaximum, uint32_t& progressValue,
                    uint32_t& progressStart, uint32_t newState) {
  state = newState;
  jobOpen = 1;
  progressMaximum = kProcedureProgressMaximum;
  progressValue = 0;
  progressStart = 0;
  ProcedureRunning() = true;
}

void StartProcedure(PRTCONTEXT& context, uint32_t newState) {
  StartProcedure(context.procedureState, context.deviceState.jobOpen, context.progressMax, context.progressValue,
                 context.progressStart, newState);
}

int ShowMonMessage(DWORD monitor, UINT firstId, UINT secondId, UINT style) {
  WCHAR first[kMessageChars] = {}, second[kMessageChars] = {};
  // Both texts must load; if either is missing no box appears and the caller gets kMessageMissing.
  if (!MonLoadString(monitor, firstId, first, kMessageChars) ||
      !MonLoadString(monitor, secondId, second, kMessageChars))
    return kMessageMissing;
  return MonDoMessage(monitor, first, second, style);
}

bool RunSelfTest(HWND statusWindow, PRTCONTEXT* context, const PrinterControl& control,
                 const std::function<void()>& startProcedure, uint32_t& pendingServicePages,
                 const ProcedureReport& report) {
  {
    // The inner scope destroys the dialog, and with it its resources, before the printer is
    // addressed.
    ResourceDialog ask(kSelfTestTemplate, kSelfTestPicture, context);
    ask.SetParentWindow(statusWindow);
    if (ask.DoModal() != IDOK) return false;
  }
  pendingServicePages = 0;
  // A negative answer means failure. If this first code fails, the procedure is never started and
  // no page is counted.
  bool ok = control(kControlPagePending, 0) >= 0;
  if (ok) {
    if (startProcedure) startProcedure();
    ProcedureRunning() = true;
    ++pendingServicePages;
    // The done code follows only if the test page was accepted. On success the counter stays at 1.
    ok = control(kControlSelfTestPage, 0) >= 0 && control(kControlPageDone, 0) >= 0;
  }
  if (!ok) {
    // The done code is sent on failure as well, to close the pending state, and its own result is
    // ignored.
    control(kControlPageDone, 0);
    pendingServicePages = 0;
    MonDoError(report.printerMonitor, report.eventCode, kSelfTestLine, WORD(report.modelCode),
               HandleToUlong(statusWindow), kSelfTestSource, 0);
  }
  // True means that the user agreed to the test, even if the printer then refused it.
  return true;
}

bool RunSelfTest(HWND statusWindow, PRTCONTEXT& context) {
  ProcedureReport report;
  report.printerMonitor = context.monitor;
  report.eventCode = context.descriptor ? context.descriptor->firstEventCode : 0;
  report.modelCode = Settings().modelCode;
  return RunSelfTest(
      statusWindow, &context,
      [&context](ULONG code, ULONG value) { return ControlPrinterOfContext(context, code, value); },
      [&context] { StartProcedure(context, kSelfTestState); }, context.pendingServicePages, report);
}

}  // namespace statmon
