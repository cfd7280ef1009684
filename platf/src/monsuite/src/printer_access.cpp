/*
 * Ties a port to its virtual printer and passes traps, state queries and control codes on to it.
 * Construction copies the names, checks the port type, attaches through the context's link source
 * or else VirtualPrinters(), and takes a reference that the destructor gives back. FindState and
 * ControlPrinter answer kAccessNotUsable when there is no link or a name is empty. Trap calls also
 * keep trapsRegistered_, which decides whether a request reaches the printer at all.
 */
#include "printer_access.h"

#include <comm_path.h>
#include <perprinter.h>
#include <virtual_printer.h>
#include <vp_registry.h>

#include "printer_context.h"

namespace statmon {
namespace {

// Cuts text that is too long instead of refusing it, and turns null into an empty string. With a
// capacity of 4, "LPT1" becomes "LPT". The capacity must be at least 1, since the terminator is
// written in any case.
void Copy(WCHAR* out, size_t capacity, const WCHAR* in) {
  size_t n = 0;
  if (in)
    for (; n + 1 < capacity && in[n]; ++n) out[n] = in[n];
  out[n] = 0;
}

// Forwards to a printer it does not own: destroying the link leaves the printer and its reference
// count alone, so PrinterAccess must do the counting.
class VirtualPrinterLink final : public PrinterLink {
 public:
  explicit VirtualPrinterLink(VirtualPrinter* printer) : printer_(printer) {}
  LONG EnableTraps(ULONG window, UINT message) override { return printer_->EnableTraps(window, message); }
  LONG FindState(_devstate* state, ULONG window, UINT request) override {
    return printer_->FindState(state, window, request);
  }
  LONG ControlPrinter(ULONG code, ULONG value) override { return printer_->ControlPrinter(code, value); }
  void IncrementReferenceCount() override { printer_->IncrementReferenceCount(); }
  void DecrementReferenceCount() override { printer_->DecrementReferenceCount(); }

 private:
  VirtualPrinter* printer_;  // the registry's
};

class ProcessPrinters final : public PrinterLinkSource {
 public:
  std::unique_ptr<PrinterLink> Attach(WCHAR* port, WCHAR* modelName, WCHAR* printerName, const PRTCONTEXT&,
                                      LONG* result) const override {
    VirtualPrinter* printer = nullptr;
    long creator = 0;
    *result = VPGetPointer(port, port, modelName, printerName, &printer, &creator);
    // A result that is not negative is not enough, because the pointer may still be null.
    if (*result < 0 || !printer) return nullptr;
    return std::make_unique<VirtualPrinterLink>(printer);
  }
};

}  // namespace

const PrinterLinkSource& VirtualPrinters() {
  static const ProcessPrinters printers;
  return printers;
}

PrinterAccess::PrinterAccess(const WCHAR* port, const PRTCONTEXT& context, uint32_t keepOnFailure, LONG* result)
    : keepOnFailure_(keepOnFailure) {
  Copy(port_, std::size(port_), port);
  HandleNameTypes(context.printerName, modelName_, sizeof modelName_);
  WCHAR printerName[kPrinterNameChars];
  Copy(printerName, std::size(printerName), context.printerName);
  const PORTTYPE type = GetPortType(port_);
  network_ = type == PortTypeNetwork;
  // This code stands when the port type is not one of the three accepted below, as no attach is
  // then tried.
  LONG code = kAccessNoPrinterPort;
  if (type == PortTypeLpt || type == PortTypeReserved || type == PortTypeNetwork) {
    const PrinterLinkSource& source = context.links ? *context.links : VirtualPrinters();
    virtualPrinter_ = source.Attach(port_, modelName_, printerName, context, &code);
    if (code < 0) virtualPrinter_.reset();
  }
  if (virtualPrinter_) virtualPrinter_->IncrementReferenceCount();
  if (result) *result = code;
}

PrinterAccess::~PrinterAccess() {
  if (virtualPrinter_) virtualPrinter_->DecrementReferenceCount();
}

BOOL PrinterAccess::IsUsable() const { return virtualPrinter_ && modelName_[0] && port_[0]; }

// While traps are registered this returns 0 without a call, even for another window or message;
// changing either needs DisableTraps first.
LONG PrinterAccess::EnableTraps(HWND window, UINT message) {
  if (trapsRegistered_) return 0;
  return SetTraps(window, message);
}

LONG PrinterAccess::DisableTraps(HWND window) { return trapsRegistered_ ? SetTraps(window, 0) : 0; }

LONG PrinterAccess::SetTraps(HWND window, UINT message) {
  const bool usable = IsUsable();
  LONG result = usable ? virtualPrinter_->EnableTraps(HandleToUlong(window), message) : kAccessNotUsable;
  // With keepOnFailure_ set, other failures count as success, so trapsRegistered_ follows the
  // request although the printer reported an error.
  if (keepOnFailure_ && result != kAccessNoPrinterPort && result != kAccessNotUsable) result = 0;
  if (result == 0) {
    trapsRegistered_ = message != 0;
  } else if (message && usable) {
    virtualPrinter_->DecrementReferenceCount();
  }
  return result;
}

LONG PrinterAccess::FindState(_devstate* state, HWND window, UINT request) {
  if (!IsUsable()) return kAccessNotUsable;
  // Only the low word of the request goes down: 0x12345 is sent as 0x2345.
  const LONG result = virtualPrinter_->FindState(state, HandleToUlong(window), request & 0xFFFF);
  if (state) state->networkFlag = network_;
  return result;
}

LONG PrinterAccess::ControlPrinter(ULONG code, ULONG value) {
  return IsUsable() ? virtualPrinter_->ControlPrinter(code, value) : kAccessNotUsable;
}

LONG PrinterAccess::IsPortBusy(const WCHAR* port) {
  WCHAR copy[kPortChars];
  Copy(copy, std::size(copy), port);
  // Copy makes null an empty string, so null is passed on separately to keep the two apart.
  return IsVPPortBusy(port ? copy : nullptr);
}

}  // namespace statmon
