// What the encapsulator asks of the printer-management binder: the core's
// PMLBinder (core_binder.h) when the model's option word asks for one, or a
// stand-in that tests give the encapsulator.
#pragma once

#include <nt/base.h>

#include <event_list.h>

struct _devstate;

class BinderSeam {
 public:
  virtual ~BinderSeam() = default;
  // 0 none, 1 or 2.
  virtual LONG StatusLevel() = 0;
  virtual LONG ControlPrinter(ULONG code, long value) = 0;
  // clientType 1: the status client, 0: the job client.
  virtual LONG QueryCCMPen(int clientType, USHORT* kind) = 0;
  virtual LONG QueryPenAlign(WCHAR* port, int* needsAlignment) = 0;
  virtual LONG PreInitializePens(WCHAR* port) = 0;
  virtual LONG RegisterEventMessage(EVENT_TYPE type, void* window, USHORT message) = 0;
  virtual LONG UnregisterEventMessage(EVENT_TYPE type, void* window) = 0;
  virtual LONG FindState(_devstate* state, void* buffer, USHORT request) = 0;
  virtual LONG ProcessDSMResponse(USHORT request, EVENT_TYPE type) = 0;
  // The printer-management job of a print job.
  virtual LONG OpenJob(WCHAR*) { return 0; }
  virtual LONG CloseJob() { return 0; }
  virtual LONG CancelJob() { return 0; }
};
