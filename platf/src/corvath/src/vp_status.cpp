// The link between a virtual printer and the status monitor program.
#include <cstdio>
#include <string>

#include <cssystem.h>
#include <nt/user.h>

#include "comm_path.h"
#include "devstate.h"
#include "encapsulator.h"
#include "qz_wrappers.h"
#include "settings_access.h"
#include "virtual_printer.h"
#include "vp_registry.h"
#include "vp_status.h"
#include "vpcaps.h"

namespace {

// Registering and unregistering in EnableTraps both use this value, so the second call undoes the
// first.
constexpr EVENT_TYPE kAllEventTypes = EVENT_TYPE(55);
// Program-start results: 32 and above is success, 8 is out of memory.
constexpr int kStartSucceeded = 100;
constexpr int kStartNoMemory = 8;

HWND Window(ULONG w) { return static_cast<HWND>(UlongToHandle(w)); }

// Holds the result of one CISGetPtr for a scope and frees the pointer only if the call succeeded.
// Copying is deleted because two copies would free the same pointer twice.
class StoreRef {
 public:
  StoreRef() { result_ = CISGetPtr(&store_); }
  ~StoreRef() {
    if (result_ >= 0) CISFreePtr(store_);
  }
  StoreRef(const StoreRef&) = delete;
  StoreRef& operator=(const StoreRef&) = delete;
  LONG result() const { return result_; }
  CrossInstanceStore* get() const { return store_; }

 private:
  CrossInstanceStore* store_ = nullptr;
  LONG result_ = 0;
};

}  // namespace

// The line is the monitor file, a space, the port, a comma and the model number; a null port
// leaves its place empty. Nothing is written to out unless the text and its terminator both fit:
// 20 characters need a capacity of 21.
bool BuildStatusMonitorLine(const WCHAR* port, uint32_t modelNumber, WCHAR* out, size_t capacity) {
  std::u16string line = kStatusMonitorFile;
  line += u' ';
  if (port) line += port;
  line += u',';
  char digits[16];
  // The number is printed as signed, so 0xFFFFFFFF becomes -1. The longest result, with sign and
  // terminator, takes 12 of the 16 bytes.
  std::snprintf(digits, sizeof digits, "%d", int32_t(modelNumber));
  for (const char* d = digits; *d; ++d) line += char16_t(*d);
  if (line.size() + 1 > capacity) return false;
  line.copy(out, line.size());
  out[line.size()] = 0;
  return true;
}

// A return of 0 can also mean that nothing was started: the port type is none or file, or
// DSMEnable holds something other than 1 or 2. Negative values are failures.
LONG VirtualPrinter::StartDSM(WCHAR* port, UINT showCommand) {
  StoreRef store;
  if (store.result() < 0) return store.result();
  const PORTTYPE type = GetPortType(port);
  if (type == PortTypeNone || type == PortTypeFile) return 0;
  uint16_t enable = 0;
  const uint16_t defaultWord = 2;
  USHORT length = sizeof enable;
  // The default handed in is 2, one of the two values that pass the check below.
  LONG result = CISRetrieveOrStoreBytes(store.get(), identityPortName_, shortPrinterName_, const_cast<WCHAR*>(u"2"),
                                        const_cast<WCHAR*>(u"DSMEnable"), &defaultWord, sizeof defaultWord,
                                        &enable, &length);
  if (result < 0) return result;
  if (enable != 1 && enable != 2) return 0;
  EncapsulatorData data{};
  result = capabilities_->GetEncapsulatorData(&data);
  if (result < 0) return result;
  WCHAR line[kStatusMonitorLineChars];
  // words[9] is the printer index that GetEncapsulatorData takes from the main capability record.
  if (!BuildStatusMonitorLine(port, data.words[9], line, kStatusMonitorLineChars)) return -8;
  const LONG started = CSCreateProcess(line, SHORT(showCommand));
  // Maps the result to the start scale: zero or more becomes 100, CSSYS_PROCESS_NOT_STARTED
  // becomes 8 and any other failure 0. The caller then gets the result of PqxYield, -3 or -8
  // respectively.
  const int outcome = started >= 0 ? kStartSucceeded : started == CSSYS_PROCESS_NOT_STARTED ? kStartNoMemory : 0;
  if (outcome >= 32) return PqxYield(nullptr, 4, 0);
  return outcome == kStartNoMemory ? -3 : -8;
}

LONG VirtualPrinter::StopDSM() {
  // The window may be gone since EnableTraps stored it, hence the IsWindow test. The message is
  // posted, so this does not wait for the monitor to close.
  if (statusWindow_ && IsWindow(Window(statusWindow_))) PostMessageW(Window(statusWindow_), kUmDsmClose, 0, 0);
  return 0;
}

// A nonzero message registers the window and remembers it for StopDSM; message 0 unregisters it
// and forgets it.
LONG VirtualPrinter::EnableTraps(ULONG window, UINT message) {
  if (!encapsulator_) return kVPNoEncapsulator;
  // Paired with the decrement at the end, so a return added between them would leave the count one
  // too high.
  IncrementReferenceCount();
  LONG result = 0;
  if (message) {
    result = encapsulator_->RegisterEventMessage(kAllEventTypes, Window(window), USHORT(message));
    statusWindow_ = window;
  } else {
    result = encapsulator_->UnregisterEventMessage(kAllEventTypes, Window(window));
    statusWindow_ = 0;
  }
  DecrementReferenceCount();
  return result;
}

LONG VirtualPrinter::FindState(_devstate* state, ULONG buffer, UINT request) {
  if (!encapsulator_) return kVPNoEncapsulator;
  if (state) {
    // The job name is handed over only while a job token is held; without one the caller sees a
    // null name.
    if (jobToken_) {
      state->jobOpen = 1;
      state->jobName = jobName_;
    } else {
      state->jobName = nullptr;
    }
  }
  const LONG result = encapsulator_->FindState(state, UlongToHandle(buffer), USHORT(request));
  // Requests 7 and 16 also set the cancel state of the open job, after the encapsulator has
  // handled them and whatever it returned.
  if ((request == 7 || request == 16) && jobToken_) PqxSetCancelState(portName_, shortPrinterName_, 1, 1);
  return result;
}

LONG VirtualPrinter::SetEventClientHwnd(ULONG window) {
  if (!encapsulator_) return kVPNoEncapsulator;
  return encapsulator_->SetEventClientHwnd(Window(window));
}

LONG VirtualPrinter::ControlPrinter(ULONG code, ULONG value) {
  if (!encapsulator_) return kVPNoEncapsulator;
  return encapsulator_->ControlPrinter(code, long(value), identityPortName_);
}

LONG VPStartDSM(WCHAR* port, WCHAR* shortPrinterName) {
  VirtualPrinter* vp = nullptr;
  long creator = 0;
  // vp is used only after a result of 0 or more; a negative one goes back to the caller unchanged.
  const LONG result = VPGetPointer(port, port, shortPrinterName, nullptr, &vp, &creator);
  if (result < 0) return result;
  return vp->StartDSM(port, 1);
}

LONG VPFindState(WCHAR* port, WCHAR* shortPrinterName, _devstate* state, ULONG buffer, UINT request) {
  VirtualPrinter* vp = nullptr;
  long creator = 0;
  const LONG result = VPGetPointer(port, port, shortPrinterName, nullptr, &vp, &creator);
  if (result < 0) return result;
  return vp->FindState(state, buffer, request);
}
