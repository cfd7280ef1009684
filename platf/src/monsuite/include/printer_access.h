// The monitor's handle on one printer's virtual printer: trap registration,
// state queries and printer control, each answering -2 when the printer
// could not be had.
#pragma once

#include <cstdint>
#include <memory>

#include <nt/base.h>

#include <devstate.h>
#include <vp_results.h>

namespace statmon {

struct PRTCONTEXT;

inline constexpr LONG kAccessNotUsable = -2;
inline constexpr LONG kAccessNoPrinterPort = kPathBadPort;  // a port type without a virtual printer

// What the access asks of a virtual printer.
class PrinterLink {
 public:
  virtual ~PrinterLink() = default;
  virtual LONG EnableTraps(ULONG window, UINT message) = 0;
  virtual LONG FindState(_devstate* state, ULONG window, UINT request) = 0;
  virtual LONG ControlPrinter(ULONG code, ULONG value) = 0;
  virtual void IncrementReferenceCount() = 0;
  virtual void DecrementReferenceCount() = 0;
};

// Finds the virtual printer of a port; *result is 0 or a negative code
// (then the answer is null).
class PrinterLinkSource {
 public:
  virtual ~PrinterLinkSource() = default;
  virtual std::unique_ptr<PrinterLink> Attach(WCHAR* port, WCHAR* modelName, WCHAR* printerName,
                                              const PRTCONTEXT& context, LONG* result) const = 0;
};

// The virtual printers of this process (vpcore).
const PrinterLinkSource& VirtualPrinters();

class PrinterAccess {
 public:
  // Attaches to the printer of the port; the context gives the printer name
  // and the link source. result, when given, receives the attach's code.
  PrinterAccess(const WCHAR* port, const PRTCONTEXT& context, uint32_t keepOnFailure, LONG* result = nullptr);
  ~PrinterAccess();
  PrinterAccess(const PrinterAccess&) = delete;
  PrinterAccess& operator=(const PrinterAccess&) = delete;

  BOOL IsUsable() const;
  BOOL TrapsOn() const { return trapsRegistered_; }
  BOOL IsNetwork() const { return network_; }
  LONG EnableTraps(HWND window, UINT message);
  LONG DisableTraps(HWND window);
  LONG SetTraps(HWND window, UINT message);
  LONG FindState(_devstate* state, HWND window, UINT request);
  LONG ControlPrinter(ULONG code, ULONG value);
  // 900 busy, 901 free (vpcore's answer).
  static LONG IsPortBusy(const WCHAR* port);

 private:
  std::unique_ptr<PrinterLink> virtualPrinter_;
  uint32_t network_ = 0;
  uint32_t trapsRegistered_ = 0;
  uint32_t keepOnFailure_ = 0;
  WCHAR modelName_[64] = {};
  WCHAR port_[128] = {};
};

}  // namespace statmon
