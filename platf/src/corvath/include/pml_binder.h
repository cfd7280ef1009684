// The printer-management binder of one virtual printer: its status client
// (traps, from the status monitor's registration to its end), its job
// client (for a job or one pen operation), and one object handler per row
// of the model's object table. Traps reach it through PMLTrapMux, which
// finds it by client handle in this process's table of 15 binders.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <nt/base.h>

#include "devstate.h"
#include "event_list.h"
#include "pml_handler.h"
#include "pml_interface.h"
#include "pml_tables.h"
#include "vpcore_api.h"

class VPCapabilities;

enum PML_Status_Level : int32_t { PMLStatusNone = 0, PMLStatusLevel1 = 1, PMLStatusLevel2 = 2 };
enum PML_CLIENT_TYPE : int32_t { PMLJobClient = 0, PMLStatusClient = 1 };
using DEVICE_PARM_TYPE = int32_t;
struct tagParmValue;

// The status monitor's window message that closes it.
inline constexpr UINT UM_DSM_CLOSE = 1031;
inline constexpr int kPMLBinderEntries = 15;  // entries 1 to 15; 0 = none
inline constexpr int kPMLHandlerSlots = 50;
// How often a pen identification read is repeated while the printer answers busy.
inline constexpr int kPenReadRetries = 20;

// Device-state requests the binder answers.
enum PMLStateRequest : USHORT {
  kStateRequest1 = 1,
  kStateRequest3 = 3,
  kStateRequest4 = 4,
  kStateRequest5 = 5,
  kStateRequest6 = 6,
};
inline constexpr uint32_t kRequest1Scale = 300;
// The status monitor's answer that acts on an event.
inline constexpr USHORT kDSMResponseAct = 8;

// Printer-control codes.
enum PMLControlCode : ULONG {
  kControl101 = 101,
  kControl102 = 102,
  kControl103 = 103,
  kControl104 = 104,
  kControlContinue = 107,
  kControlCancel = 108,
  kControl110 = 110,
  kControl112 = 112,
  kControl121 = 121,
};

class VPCORE_API PMLBinder {
 public:
  // *result (when given): 0 or the first failure.
  PMLBinder(VPCapabilities* capabilities, WCHAR* port, EventList* events, long* result, WCHAR* printer);
  // The same over the calls given (tests).
  PMLBinder(VPCapabilities* capabilities, WCHAR* port, EventList* events, long* result, WCHAR* printer,
            const PMLCalls& calls);
  virtual ~PMLBinder();
  PMLBinder(const PMLBinder&) = delete;
  PMLBinder& operator=(const PMLBinder&) = delete;

  virtual LONG QueryDeviceParameter(DEVICE_PARM_TYPE type, tagParmValue* value);
  virtual LONG SetDeviceParameter(DEVICE_PARM_TYPE type, tagParmValue* value);

  LONG RegisterEventMessage(EVENT_TYPE type, HWND window, USHORT message);
  LONG UnregisterEventMessage(EVENT_TYPE type, HWND window);
  LONG RouteTrap(PMLInterfaceClass* client);
  LONG LinkDisconnect(PMLInterfaceClass* client);
  LONG FindState(_devstate* state, void* buffer, USHORT request);
  LONG ControlPrinter(ULONG code, long value);
  LONG OpenJob(WCHAR* jobName);
  LONG CloseJob();
  LONG CancelJob();
  LONG QueryCCMPen(PML_CLIENT_TYPE clientType, USHORT* penCode);
  LONG QueryPenAlign(WCHAR* port, int* needsAlignment);
  LONG PreInitializePens(WCHAR* port);
  LONG ProcessDSMResponse(USHORT response, EVENT_TYPE event);
  PML_Status_Level StatusLevel() const { return statusLevel_; }
  LONG GetNetStatus();
  LONG DevInstall(WCHAR* a, WCHAR* b, WCHAR* c);
  LONG PageEjectReported(_devstate* state);

  // What tests look at.
  WORD BinderIndex() const { return binderIndex_; }
  BYTE PortIndex() const { return portIndex_; }
  HWND StatusWindow() const { return statusWindow_; }
  USHORT Message() const { return message_; }
  PMLInterfaceClass* StatusClient() const { return statusClient_; }
  PMLInterfaceClass* JobClient() const { return jobClient_; }
  PMLObjectHandler* Handler(int row) const { return row >= 0 && row < kPMLHandlerSlots ? handlers_[row] : nullptr; }
  bool LinkLost() const { return linkLost_ != 0; }

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 protected:
  LONG EvaluateTrap(int row, uint32_t value, int trap);
  void StopDSM(int forget);
  void CleanUpDisconnect();
  LONG InitializePens(PMLInterfaceClass* client);
  LONG TouchContinueObject(PMLInterfaceClass* client);
  LONG TouchCancelObject(PMLInterfaceClass* client);
  LONG TouchPowerDownObject(PMLInterfaceClass* client);

 private:
  void CopyPort(const WCHAR* port);
  void Construct(long* result, WCHAR* printer);
  PMLInterfaceClass* NewClient(LONG* result);
  void DeleteStatusClient();
  void DeleteJobClient();
  LONG ReadValue(int row, PMLInterfaceClass* client, uint32_t* value);
  LONG WriteValue(int row, uint32_t value);
  LONG WriteThenInitialisePens(int row, long value);

  const PMLObjectTable* table_ = nullptr;
  WCHAR port_[kPMLPortNameRoom] = {};
  BYTE portIndex_ = 0;
  PMLInterfaceClass* statusClient_ = nullptr;
  PMLInterfaceClass* jobClient_ = nullptr;
  WORD binderIndex_ = 0;
  std::array<PMLObjectHandler*, kPMLHandlerSlots> handlers_ = {};
  EventList* events_;
  HWND statusWindow_ = nullptr;
  USHORT message_ = 0;
  VPCapabilities* capabilities_;
  int32_t linkLost_ = 0;
  int32_t network_ = 0;
  PML_Status_Level statusLevel_ = PMLStatusNone;
  std::unique_ptr<PMLLibrary> library_;
  const PMLCalls* calls_;
};

// The callback of every client a binder creates: the client handle in the
// high word of the low 32 bits of lParam, 0 (trap) or 1 (lost link) in the low word.
VPCORE_CAPI void WINAPI PMLTrapMux(WPARAM unused, LPARAM value);
