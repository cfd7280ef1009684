/*
 * Carries out the maintenance commands of one printer. RunMaintenanceCommand answers whether a
 * command belongs here, activates the printer if needed and then either shows instructions
 * (cleaning, alignment) or goes on to the self test or cable test, which first check the port, the
 * busy state and the model. RequestDone() is a flag shared with the sheet: a command that sets it
 * lets the request that sent it come to an end. ControlPrinterOfContext is separate and passes one
 * control call to the printer's access object.
 */
#include "maintenance.h"

#include <string_view>

#include <nt/dialog.h>
#include <nt/msgbox.h>

#include "cable_test.h"
#include "config_box.h"
#include "dialog_templates.h"
#include "model_descriptor.h"
#include "monitor_messages.h"
#include "monitor_settings.h"
#include "printer_access.h"
#include "procedures.h"
#include "request_done.h"

namespace statmon {
namespace {

constexpr UINT kInstructionStyle = MB_OK | MB_ICONINFORMATION | MB_TASKMODAL;

constexpr char16_t kCleaningTitle[] = u"Instructions for Clean Cartridges";
constexpr char16_t kCleaningText[] =
    u"Please perform the Clean Cartridges operation from the Front Panel of the\nQZ Orlenta Pro.\n\n"
    u"Instructions :\n- Press the Menu button on the front panel, until you see 'Clean Cartridges'\n"
    u"   in the display.\n- Press the Select\\Resume button.\n"
    u"- Follow the directions on the page that gets printed during the operation.";
constexpr char16_t kAlignmentTitle[] = u"Instructions for Align Cartridges";
constexpr char16_t kAlignmentText[] =
    u"Please perform the Cartridge Alignment operation from the Front Panel of the\nQZ Orlenta Pro.\n\n"
    u"Instructions :\n- Press the Menu button on the front panel, until you see 'Align Cartridges'\n"
    u"   in the display.\n- Press the Select\\Resume button.\n"
    u"- Follow the directions on the pages that print during alignment.";

bool Usable(const PRTCONTEXT& c) { return c.access && c.access->IsUsable(); }

// Event codes whose low byte says the printer cannot be monitored.
bool MonitoringWorks(const PRTCONTEXT& c) {
  // The low byte decides alone: 0x16041C21 ends in 0x21, so the answer is false even with a usable
  // access object and its traps on.
  const uint32_t low = c.deviceState.eventCode & 0xFF;
  if (low == 0x21 || low == 0x22 || low == 0x23) return false;
  return Usable(c) && c.access->TrapsOn();
}

// The comparison is exact, so "FILE" matches while "FILE:" with its colon does not.
bool NoServicePort(const PRTCONTEXT& c) {
  const std::u16string_view port(c.port);
  return port == u"FILE" || port == u"GENI";
}

// Busy if this printer's own state lies between the two limits, both included, or if
// ProcedureRunning() says so; the latter takes no context, so its answer is not tied to this
// printer.
bool Busy(const PRTCONTEXT& c) {
  return (c.procedureState >= kProcedurePrinting && c.procedureState <= kProcedureLastBusy) || ProcedureRunning();
}

void Message(const PRTCONTEXT& c, UINT first, UINT second) {
  ShowMonMessage(c.monitor, first, second, kProcedureMessageStyle);
}

void SelfTestPage(PRTCONTEXT& c) {
  if (NoServicePort(c)) Message(c, kSelfTestTitle, kNoServiceOnPortText);
  else if (Busy(c)) Message(c, kSelfTestTitle, kSelfTestBusyText);
  else if (c.descriptor && c.descriptor->selfTestKind != kNoSelfTest) RunSelfTest(c.statusWindow, c);
  // Reached on the refusals too, and when the model has no self test; without it the request that
  // sent the command would stay busy.
  RequestDone() = true;
}

void CableTestCommand(PRTCONTEXT& c) {
  if (NoServicePort(c)) {
    Message(c, kCableTestTitle, kNoServiceOnPortText);
  } else if (Busy(c)) {
    Message(c, kCableTestTitle, kCableTestBusyText);
  } else if (c.deviceState.networkFlag) {
    Message(c, kCableTestTitle, kNetworkPrinterText);
  } else if (c.descriptor && c.descriptor->hasCableTest) {
    RequestDone() = true;
    RunCableTest(c.statusWindow, c);
  }
}

}  // namespace

// Returns -1 when there is no usable access object, otherwise what ControlPrinter returns.
// SendMessageW comes back after the status window has handled the activation, so the second check
// sees its outcome. The printer is left activated.
LONG ControlPrinterOfContext(PRTCONTEXT& context, ULONG code, ULONG value) {
  if (!Usable(context)) return -1;
  if (!context.access->TrapsOn()) SendMessageW(context.statusWindow, UM_DSM_ACTIVATEPRINTER, 1, 0);
  // The activation may have found the printer gone.
  if (!Usable(context)) return -1;
  return context.access->ControlPrinter(code, value);
}

bool RunMaintenanceCommand(PRTCONTEXT& c, int command) {
  // Configuration needs no working monitoring, so it is served before the activation and the
  // checks below.
  if (command == kConfigCommand) {
    RunResourceDialogBox(c.statusWindow, kConfigTemplate, reinterpret_cast<LPARAM>(&c), ConfigDlgProc);
    return true;
  }
  if (command != kCleaningCommand && command != kAlignmentCommand && command != kSelfTestCommand &&
      command != kCableTestCommand)
    return false;
  const MonitorSettings& s = Settings();
  // With the tools page showing and activateOnPage set, the printer counts as active already. The
  // same flag guards the deactivation at the end, so a printer that was active before the command
  // stays active after it.
  const bool activated = !s.toolsPageActive || !s.activateOnPage;
  if (activated) SendMessageW(c.statusWindow, UM_DSM_ACTIVATEPRINTER, 1, 0);
  // Has to follow the activation, because the check asks for traps to be on.
  if (!MonitoringWorks(c)) {
    if (s.toolsPageActive) {
      Message(c, kNotMonitoredTitle, kNotMonitoredText);
      RequestDone() = true;
    }
  } else if (command == kCleaningCommand) {
    MessageBoxW(c.statusWindow, kCleaningText, kCleaningTitle, kInstructionStyle);
    RequestDone() = true;
  } else if (command == kAlignmentCommand) {
    MessageBoxW(c.statusWindow, kAlignmentText, kAlignmentTitle, kInstructionStyle);
    RequestDone() = true;
  } else if (command == kSelfTestCommand) {
    SelfTestPage(c);
  } else {
    CableTestCommand(c);
  }
  if (activated) SendMessageW(c.statusWindow, UM_DSM_ACTIVATEPRINTER, 0, 0);
  return true;
}

}  // namespace statmon
