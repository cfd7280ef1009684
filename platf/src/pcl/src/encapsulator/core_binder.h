// The core's printer-management binder behind the encapsulator's binder
// interface; the encapsulator owns it for its lifetime.
#pragma once

#include <memory>

#include <nt/base.h>

#include <event_list.h>
#include <pml_binder.h>

#include "binder_seam.h"

class CoreBinder final : public BinderSeam {
 public:
  // The binder of the virtual printer; *result receives its construction's.
  CoreBinder(VPCapabilities* capabilities, WCHAR* port, EventList* events, long* result, WCHAR* printerName);
  ~CoreBinder() override;
  CoreBinder(const CoreBinder&) = delete;
  CoreBinder& operator=(const CoreBinder&) = delete;
  bool ok() const { return binder_ != nullptr; }

  LONG StatusLevel() override;
  LONG ControlPrinter(ULONG code, long value) override;
  LONG QueryCCMPen(int clientType, USHORT* kind) override;
  LONG QueryPenAlign(WCHAR* port, int* needsAlignment) override;
  LONG PreInitializePens(WCHAR* port) override;
  LONG RegisterEventMessage(EVENT_TYPE type, void* window, USHORT message) override;
  LONG UnregisterEventMessage(EVENT_TYPE type, void* window) override;
  LONG FindState(_devstate* state, void* buffer, USHORT request) override;
  LONG ProcessDSMResponse(USHORT request, EVENT_TYPE type) override;
  LONG OpenJob(WCHAR* jobName) override;
  LONG CloseJob() override;
  LONG CancelJob() override;

 private:
  PMLBinder* binder_;  // on the core's heap
};
