/*
 * Connects one printer port to the PML objects of its model: it builds a handler per table row,
 * turns printer traps into driver events, and serves state, control and pen requests. Construction
 * settles the port's attributes, the status level, a process-wide entry and the handlers that the
 * other methods index by row. Registering a window opens the status client and starts traps; a
 * notice then finds its binder through the shared entry, which drains the client and evaluates the
 * values. A separate job client exists only while a job or a pen request runs.
 */
#include "pml_binder.h"

#include <cstring>
#include <new>

#include <nt/user.h>

#include "core_heap.h"
#include "settings_access.h"
#include "vp_results.h"
#include "vpcaps.h"

namespace {

// The process's binders, entries 1 to 15; an entry is free while it has no binder.
struct BinderEntry {
  PMLBinder* binder;
  // Notices identify their client by this value; it is set when a status client is registered and
  // goes back to 0 when that client is deleted.
  WORD handle;
  PMLInterfaceClass* client;
};
// Entry 0 is left out of use, so that a binder index of 0 can mean no entry.
BinderEntry gBinders[kPMLBinderEntries + 1];

constexpr int kSelectorWord = 8;         // of EncapsulatorData: the object-table selector
constexpr uint32_t kPathPrinterPort = 0x1;  // of DataCommPathData word 1: a managed printer port
constexpr uint32_t kPenCodeUnknown = 23;
constexpr size_t kPenTextRoom = 32;
constexpr size_t kStateTextRoom = 64;
constexpr size_t kCapsPrinterNameRoom = 64;
constexpr uint32_t kTouchValue = 2;      // continue (row 1) and cancel (row 6)
constexpr uint32_t kPowerDownValue = 1;  // the monitor's answer to event 44 (row 17)

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// "LPTn" followed by ":" or the end, or "LPTn.DOS": the parallel-port index
// of n (LPT1 = 0).
bool ParallelPortIndex(const WCHAR* port, BYTE* index) {
  // The tests run left to right and stop at the first mismatch, so a short name is not read past
  // its terminator; port[4] is reached only once port[3] is known to be nonzero.
  if (!port || Upper(port[0]) != u'L' || Upper(port[1]) != u'P' || Upper(port[2]) != u'T' || !port[3]) return false;
  const bool plain = port[4] == 0 || port[4] == u':';
  const bool dos = port[4] == u'.' && Upper(port[5]) == u'D' && Upper(port[6]) == u'O' && Upper(port[7]) == u'S';
  if (!plain && !dos) return false;
  *index = BYTE(port[3] - u'1');
  return true;
}

uint32_t ValueOf(const BYTE* bytes) {
  uint32_t v = 0;
  std::memcpy(&v, bytes, 4);
  return v;
}

}  // namespace

// Because this is noexcept, a null from the heap makes the new expression yield null without
// running the constructor.
void* PMLBinder::operator new(size_t size) noexcept { return vpcore::HeapNew(size); }
void PMLBinder::operator delete(void* p) noexcept { vpcore::HeapDelete(p); }

PMLBinder::PMLBinder(VPCapabilities* capabilities, WCHAR* port, EventList* events, long* result, WCHAR* printer)
    : events_(events), capabilities_(capabilities), library_(new (std::nothrow) PMLLibrary) {
  static const PMLCalls kNone;
  // If the library object could not be allocated, a static table stands in, so calls_ points at a
  // table either way.
  calls_ = library_ ? &library_->calls() : &kNone;
  CopyPort(port);
  Construct(result, printer);
}

PMLBinder::PMLBinder(VPCapabilities* capabilities, WCHAR* port, EventList* events, long* result, WCHAR* printer,
                     const PMLCalls& calls)
    : events_(events), capabilities_(capabilities), calls_(&calls) {
  CopyPort(port);
  Construct(result, printer);
}

// A null port becomes an empty name, and a long one is cut to leave room for the terminator.
void PMLBinder::CopyPort(const WCHAR* port) {
  size_t i = 0;
  if (port)
    for (; i + 1 < kPMLPortNameRoom && port[i]; ++i) port_[i] = port[i];
  port_[i] = 0;
}

// Failure is reported through *result alone, which may be null. The object then exists but is only
// partly set up, and the destructor has to cope with that.
void PMLBinder::Construct(long* result, WCHAR* printer) {
  auto fail = [&](long r) {
    if (result) *result = r;
  };
  if (result) *result = 0;
  if (!capabilities_) return fail(kVPBadArgument);
  EncapsulatorData data{};
  long r = capabilities_->GetEncapsulatorData(&data);
  if (r != 0) return fail(r);
  table_ = PMLTableFor(data.words[kSelectorWord]);

  // In-band writes open the spooler printer by name: the printer this
  // binder serves, not the model's name, which names no printer (or another
  // one of the same model). The model's name only stands in for none.
  WCHAR printerName[kPMLPrinterNameRoom] = {};
  if (printer && printer[0]) {
    for (size_t i = 0; i + 1 < kPMLPrinterNameRoom && printer[i]; ++i) printerName[i] = printer[i];
  } else {
    // One element more than the copy loop reads, and zeroed, so a name of 64 characters is still
    // terminated.
    WCHAR model[kCapsPrinterNameRoom + 1] = {};
    r = capabilities_->GetPrinterName(model);
    if (r != 0) return fail(r);
    for (size_t i = 0; i < kCapsPrinterNameRoom && model[i]; ++i) printerName[i] = model[i];
  }
  DataCommPathData pathData{};
  r = capabilities_->GetDataCommPathData(&pathData);
  if (r != 0) return fail(r);

  int oldSpooler = 0, network = 0, file = 0;
  r = GetPathAttributes(port_, &oldSpooler, &network, &file);
  if (r != 0) return fail(r);
  network_ = network ? 1 : 0;
  if (network_) {
    GetNetStatus();
  } else {
    // A local port has full status or none; level 1 can come only from a network port, through
    // GetNetStatus.
    statusLevel_ = BidiEnabled(port_, printerName) ? PMLStatusLevel2 : PMLStatusNone;
  }

  // A managed local port must name a parallel port, because the clients are later opened with its
  // index.
  const bool managedPort = (pathData.flags[1] & kPathPrinterPort) != 0 && !network_ && !file;
  if (managedPort && !ParallelPortIndex(port_, &portIndex_)) return fail(kPathBadPort);

  // Takes the lowest free entry. Finding none is no error here; methods that need an entry check
  // the index themselves. Other local ports and file ports do not take one.
  if (network_ || managedPort)
    for (WORD i = 1; i <= kPMLBinderEntries; ++i)
      if (!gBinders[i].binder) {
        gBinders[i] = {this, 0, nullptr};
        binderIndex_ = i;
        break;
      }

  // A model without a table counts as success, leaving a binder with no handlers.
  if (!table_) return;
  for (int row = 0; row < kPMLTableRows; ++row) {
    const PMLTableRow& t = (*table_)[row];
    if (!t.item) continue;
    // The tag holds the binder index in its top four bits and the row in the lower twelve: binder
    // 2, row 5 gives 8197, or 0x2005. RouteTrap splits it the same way, and indexes up to 15 just
    // fit.
    const WORD tag = WORD(binderIndex_ * 4096 + row);
    const BYTE* id = t.item + kPMLItemHeader;
    const WORD idLength = WORD(t.itemLength - kPMLItemHeader);
    PMLObjectHandler* h =
        t.type == PML_TYPE_STRING
            ? new PMLTextHandler(id, idLength, t.type, t.flags, tag, events_, capabilities_, port_, printerName, *calls_)
            : new PMLObjectHandler(id, idLength, t.type, t.flags, tag, events_, capabilities_, port_, printerName,
                                   *calls_);
    // Handlers already built stay in their slots for the destructor to delete; the entry is given
    // back at once so that another binder can take it.
    if (!h) {
      if (binderIndex_) gBinders[binderIndex_] = {};
      binderIndex_ = 0;
      return fail(kVPNoMemory);
    }
    handlers_[row] = h;
  }
}

PMLBinder::~PMLBinder() {
  for (PMLObjectHandler*& h : handlers_) {
    // Traps are dropped while the status client still exists, as DropTraps is handed that client.
    // Deleting the clients and clearing the entry must therefore come after this loop.
    if (h && h->IsTrapObject() && h->TrapsOn()) h->DropTraps(statusClient_);
    delete h;
    h = nullptr;
  }
  DeleteStatusClient();
  DeleteJobClient();
  if (binderIndex_) gBinders[binderIndex_] = {};
}

LONG PMLBinder::QueryDeviceParameter(DEVICE_PARM_TYPE, tagParmValue*) { return 0; }
LONG PMLBinder::SetDeviceParameter(DEVICE_PARM_TYPE, tagParmValue*) { return 0; }
LONG PMLBinder::DevInstall(WCHAR*, WCHAR*, WCHAR*) { return 0; }
LONG PMLBinder::PageEjectReported(_devstate*) { return 0; }

// A missing NetStatus call, or an answer other than 1 or 2, counts as no status.
LONG PMLBinder::GetNetStatus() {
  const LONG level = calls_->NetStatus ? calls_->NetStatus(port_) : 0;
  statusLevel_ = level == 1 ? PMLStatusLevel1 : level == 2 ? PMLStatusLevel2 : PMLStatusNone;
  return 0;
}

// The constructors report through *result. On a negative one the client is deleted and null
// returned, so callers test the pointer and take the reason from *result.
PMLInterfaceClass* PMLBinder::NewClient(LONG* result) {
  *result = 0;
  PMLInterfaceClass* c = network_ ? static_cast<PMLInterfaceClass*>(
                                        new NetPML(result, port_, portIndex_, nullptr, 0, PMLTrapMux, *calls_))
                                  : new LocalPML(result, port_, portIndex_, nullptr, 0, PMLTrapMux, *calls_);
  if (!c) {
    *result = PML_OUT_OF_MEMORY;
    return nullptr;
  }
  if (*result < 0) {
    delete c;
    return nullptr;
  }
  return c;
}

void PMLBinder::DeleteStatusClient() {
  delete statusClient_;
  statusClient_ = nullptr;
  // The entry is cleared along with the client, so a late notice finds no match in PMLTrapMux
  // instead of a deleted client.
  if (binderIndex_) {
    gBinders[binderIndex_].handle = 0;
    gBinders[binderIndex_].client = nullptr;
  }
}

void PMLBinder::DeleteJobClient() {
  delete jobClient_;
  jobClient_ = nullptr;
}

// Opens the status client and starts traps at most once; while that client lives, a further call
// just replaces the window and message, which are stored even when opening failed.
LONG PMLBinder::RegisterEventMessage(EVENT_TYPE, HWND window, USHORT message) {
  LONG r = 0;
  if (!binderIndex_) {
    r = kPMLNoBinderIndex;
  } else if (statusLevel_ != PMLStatusNone && !statusClient_) {
    LONG registered = 0;
    statusClient_ = NewClient(&registered);
    if (!statusClient_) r = MapPMLResult(registered, events_, 1);
    if (statusClient_) {
      gBinders[binderIndex_].handle = statusClient_->Get_Handle();
      gBinders[binderIndex_].client = statusClient_;
      for (int row = 0; row < kPMLTableRows; ++row) {
        PMLObjectHandler* h = handlers_[row];
        if (!h || !h->IsTrapObject()) continue;
        r = h->StartTraps(statusClient_);
        // On a local port a value the handler already holds is evaluated now, with trap 0, so an
        // existing condition raises its event without waiting for a change.
        if (r >= 0 && !network_) {
          uint32_t value = 0;
          BYTE type = 0;
          h->GetStoredValue(&value, &type);
          if (type != kPMLTypeNoValue) r = EvaluateTrap(row, value, 0);
        }
        // A missing object or a busy printer does not keep the remaining rows from starting; other
        // errors end the loop.
        if (r < 0 && r != kPMLNoObject && r != kPMLPrinterBusy) break;
      }
      // The power-down row is read directly as well, to catch a request already standing when the
      // client was opened.
      if (r >= 0 && handlers_[kRowPowerDown]) {
        uint32_t value = 0;
        if (ReadValue(kRowPowerDown, statusClient_, &value) == 0 && value == kPowerDownAskedValue && events_)
          events_->AddEvent(kEventPowerDownAsked);
      }
    }
  }
  statusWindow_ = window;
  message_ = message;
  return r;
}

LONG PMLBinder::UnregisterEventMessage(EVENT_TYPE, HWND) {
  for (PMLObjectHandler* h : handlers_) {
    if (!h || !h->IsTrapObject() || !h->TrapsOn()) continue;
    // Stopping needs the live client, so it precedes the deletion below. The first failure ends
    // the loop, but the client is deleted all the same.
    if (h->StopTraps(statusClient_) < 0) break;
  }
  DeleteStatusClient();
  statusWindow_ = nullptr;
  message_ = 0;
  return 0;
}

// The value packs the client's handle in the high word and the notice code in the low word:
// 0x00050001 is code 1 for handle 5. The first matching entry takes the notice, and one without a
// match is dropped.
void WINAPI PMLTrapMux(WPARAM, LPARAM value) {
  const uint32_t v = uint32_t(value);
  const WORD handle = WORD(v >> 16);
  for (int i = 1; i <= kPMLBinderEntries; ++i) {
    BinderEntry& e = gBinders[i];
    if (!e.binder || e.handle != handle || !e.client) continue;
    switch (v & 0xFFFF) {
      case NETPML_NOTICE_TRAP:
        e.binder->RouteTrap(e.client);
        break;
      case NETPML_NOTICE_LINK_LOST:
        e.binder->LinkDisconnect(e.client);
        break;
      default:
        break;
    }
    return;
  }
}

// Reads traps until the client has no more, so one notice can deliver several. A negative result
// ends the loop, asks the status window to close and forgets that window.
LONG PMLBinder::RouteTrap(PMLInterfaceClass* client) {
  if (!client) return 0;
  LONG r = 0;
  for (;;) {
    WORD tag = 0, length = 0;
    BYTE buffer[4] = {};
    BYTE type = 0;
    const LONG read = client->ReadTrap(&tag, buffer, sizeof buffer, &length, &type);
    if (read < 0) {
      r = MapPMLResult(read, events_, 1);
      break;
    }
    if (read == 0) break;
    // A tag carrying another binder's index is refused, since its row would pick an unrelated
    // handler here.
    if (tag >> 12 != binderIndex_) {
      r = kPMLNoBinderIndex;
      break;
    }
    const int row = tag & 0xFFF;
    // Twelve bits can hold rows up to 4095, more than there are slots, so the row is checked
    // before it is used as an index.
    PMLObjectHandler* h = row < kPMLHandlerSlots ? handlers_[row] : nullptr;
    if (!h) {
      r = kPMLNoHandler;
      break;
    }
    int32_t pending = 0;
    h->StoreTrap(&pending, tag, ValueOf(buffer), type);
    uint32_t value = 0;
    BYTE storedType = 0;
    // Evaluation uses what the handler kept, not the raw buffer. If it kept no value, evaluation
    // is skipped, yet the pending mark is cleared either way.
    h->GetStoredValue(&value, &storedType);
    if (storedType != kPMLTypeNoValue) r = EvaluateTrap(row, value, 1);
    h->ClearTrapPending();
    if (r < 0) break;
  }
  if (r < 0) StopDSM(1);
  return r;
}

// Brings the event list in line with a value: an absent event whose test holds is added, a present
// one whose test fails is deleted, the rest stay. One row can drive several events, and the first
// error from the list ends the pass.
LONG PMLBinder::EvaluateTrap(int row, uint32_t value, int trap) {
  if (!table_ || row < 0 || row >= kPMLTableRows || !events_) return 0;
  const PMLTableRow& t = (*table_)[row];
  for (uint16_t i = 0; i < t.eventCount; ++i) {
    const PMLEventRow& e = t.events[i];
    int present = 0;
    LONG r = events_->IsEventPresent(e.event, &present);
    if (r != 0) return r;
    // A trap test holds on every trap, and its event counts as absent so
    // that it is raised again each time.
    if (e.test == kTestOnTrap && trap) present = 0;
    const bool holds = EventTestHolds(e, value, trap != 0);
    if (present && !holds)
      r = events_->DeleteEvent(e.event);
    else if (!present && holds)
      r = events_->AddEvent(e.event);
    if (r != 0) return r;
  }
  return 0;
}

LONG PMLBinder::LinkDisconnect(PMLInterfaceClass* client) {
  if (!client || client != statusClient_) return 0;
  // The loss is only marked here, during the client's own notice; FindState deletes the clients on
  // its next call.
  linkLost_ = 1;
  if (events_) events_->AddEvent(kEventLinkLost);
  return 1;
}

void PMLBinder::CleanUpDisconnect() {
  DeleteStatusClient();
  DeleteJobClient();
  // DropTraps gets null because the client that carried the traps is already deleted.
  for (PMLObjectHandler* h : handlers_)
    if (h && h->IsTrapObject()) h->DropTraps(nullptr);
  linkLost_ = 0;
}

void PMLBinder::StopDSM(int forget) {
  // Posting does not wait for the window's thread, and IsWindow skips a window destroyed in the
  // meantime.
  if (statusWindow_ && IsWindow(statusWindow_)) PostMessageW(statusWindow_, UM_DSM_CLOSE, 0, 0);
  if (forget) statusWindow_ = nullptr;
}

// The row must be a valid handler index, as it is not checked. The value starts at 0, so a missing
// handler does not leave an old number behind.
LONG PMLBinder::ReadValue(int row, PMLInterfaceClass* client, uint32_t* value) {
  *value = 0;
  PMLObjectHandler* h = handlers_[row];
  if (!h) return kPMLNoObject;
  BYTE type = 0;
  return h->GetValue(client, value, &type);
}

// Writes go through the status client even when a job client is open.
LONG PMLBinder::WriteValue(int row, uint32_t value) {
  PMLObjectHandler* h = handlers_[row];
  if (!h) return kPMLNoObject;
  return h->SetValue(statusClient_, value, nullptr);
}

LONG PMLBinder::FindState(_devstate* state, void*, USHORT request) {
  if (!state) return kVPBadArgument;
  // A lost link is cleared up before the request is served, so the reads below get a null status
  // client until a window is registered again.
  if (linkLost_) {
    state->jobOpen = 0;
    CleanUpDisconnect();
  }
  uint32_t value = 0;
  LONG r = 0;
  BYTE type = 0;
  switch (request) {
    case kStateRequest1:
      r = ReadValue(kRowRequest1, statusClient_, &value);
      state->progress = uint16_t((value & 0xFFFF) * kRequest1Scale);
      return r;
    case kStateRequest3:
      r = ReadValue(kRowRequest3, statusClient_, &value);
      state->request3Value = value;
      return r;
    case kStateRequest4:
    case kStateRequest5: {
      const int row = request == kStateRequest4 ? kRowRequest4Text : kRowRequest5Text;
      char* text = request == kStateRequest4 ? state->request4Text : state->request5Text;
      // The text is cleared before the handler is looked up, so a missing object yields an empty
      // string with the error.
      std::memset(text, 0, kStateTextRoom);
      if (!handlers_[row]) return kPMLNoObject;
      return handlers_[row]->GetText(statusClient_, text, int(kStateTextRoom), &type);
    }
    case kStateRequest6:
      r = ReadValue(kRowRequest6, statusClient_, &value);
      state->request6Value = value;
      return r;
    default:
      return 0;
  }
}

// The first four codes only choose a control value and share the read and write after the switch;
// the others finish in their own case. An unknown code returns 0 without touching the printer.
LONG PMLBinder::ControlPrinter(ULONG code, long value) {
  uint32_t control = 0;
  switch (code) {
    case kControl101:
      control = kPMLControl100;
      break;
    case kControl102:
      control = kPMLControl200;
      break;
    case kControl110:
      control = kPMLControl300;
      break;
    case kControl121:
      control = kPMLControl400;
      break;
    case kControl103:
      return WriteThenInitialisePens(kRowControl103, value);
    case kControl104:
      return WriteThenInitialisePens(kRowControl104, value);
    case kControl112:
      return WriteThenInitialisePens(kRowControl112, value);
    case kControlContinue:
      return TouchContinueObject(statusClient_);
    case kControlCancel:
      return TouchCancelObject(statusClient_);
    default:
      return 0;
  }
  if (!handlers_[kRowControlCode]) return kPMLNoObject;
  uint32_t before = 0;
  // Just the success of this read matters: its value is not used, but a failure keeps the control
  // code from being written.
  LONG r = ReadValue(kRowReadBeforeControl, statusClient_, &before);
  if (r != 0) return r;
  r = WriteValue(kRowControlCode, control);
  // A busy printer is reported as a refusal only when the write meets it; a busy read above is
  // returned unchanged.
  return r == kPMLPrinterBusy ? kPMLControlRefused : r;
}

LONG PMLBinder::WriteThenInitialisePens(int row, long value) {
  if (!handlers_[row]) return kPMLNoObject;
  // The pens are initialised only after the value was written successfully.
  const LONG r = WriteValue(row, uint32_t(value));
  if (r != 0) return r;
  return InitializePens(statusClient_);
}

// A table without the pen row has no pens to initialise.
LONG PMLBinder::InitializePens(PMLInterfaceClass* client) {
  PMLObjectHandler* h = handlers_[kRowPenInit];
  if (!h) return 0;
  return h->SetValue(client, kPMLPenInitValue, nullptr);
}

// Each writes through the status client, whichever client it was given.
LONG PMLBinder::TouchContinueObject(PMLInterfaceClass* client) {
  if (!client || !handlers_[kRowContinue]) return 0;
  return WriteValue(kRowContinue, kTouchValue);
}

LONG PMLBinder::TouchCancelObject(PMLInterfaceClass* client) {
  // Unlike the continue request, a cancel is not sent on a network port, and that still returns 0.
  if (network_ || !client || !handlers_[kRowCancel]) return 0;
  return WriteValue(kRowCancel, kTouchValue);
}

LONG PMLBinder::TouchPowerDownObject(PMLInterfaceClass* client) {
  if (!client || !handlers_[kRowPowerDown]) return 0;
  return WriteValue(kRowPowerDown, kPowerDownValue);
}

LONG PMLBinder::OpenJob(WCHAR*) {
  // An open job client, a missing entry or a port without status all count as success, so a result
  // of 0 does not prove that a client was opened.
  if (!binderIndex_ || jobClient_ || statusLevel_ == PMLStatusNone) return 0;
  LONG registered = 0;
  jobClient_ = NewClient(&registered);
  return jobClient_ ? 0 : MapPMLResult(registered, events_, 1);
}

LONG PMLBinder::CloseJob() {
  DeleteJobClient();
  return 0;
}

LONG PMLBinder::CancelJob() {
  // The job client only decides whether there is a job to cancel.
  if (jobClient_) TouchCancelObject(jobClient_);
  return 0;
}

// The code is preset to unknown, and stays so with a result of 0 when the model has no such row or
// the text has fewer than two characters. Otherwise the first two characters select it.
LONG PMLBinder::QueryCCMPen(PML_CLIENT_TYPE clientType, USHORT* penCode) {
  if (!penCode) return kVPBadArgument;
  *penCode = kPenCodeUnknown;
  PMLObjectHandler* h = handlers_[kRowPenIdentification];
  if (!h) return 0;
  PMLInterfaceClass* client = clientType == PMLStatusClient ? statusClient_ : jobClient_;
  char text[kPenTextRoom] = {};
  BYTE type = 0;
  // A busy printer is asked again, a bounded number of times.
  LONG r = kPMLPrinterBusy;
  // Attempt 0 is the first read, so the printer is asked at most kPenReadRetries + 1 times; a
  // result other than busy ends the loop early.
  for (int attempt = 0; attempt <= kPenReadRetries && r == kPMLPrinterBusy; ++attempt)
    r = h->GetText(client, text, int(sizeof text), &type);
  if (r != 0) return r;
  if (!text[0] || !text[1]) return 0;
  return GetCCMPenCode(text[0], text[1], capabilities_, penCode);
}

// Borrows the job client slot for a single read, so it does nothing while a job is open, and it
// empties the slot again so that OpenJob can use it.
LONG PMLBinder::QueryPenAlign(WCHAR*, int* needsAlignment) {
  if (!needsAlignment) return kVPBadArgument;
  *needsAlignment = 0;
  if (network_ || !binderIndex_ || jobClient_ || statusLevel_ == PMLStatusNone) return 0;
  LONG registered = 0;
  jobClient_ = NewClient(&registered);
  if (!jobClient_) return MapPMLResult(registered, events_, 1);
  uint32_t value = 0;
  const LONG r = ReadValue(kRowPenInit, jobClient_, &value);
  if (r == 0 && table_) {
    const PMLTableRow& t = (*table_)[kRowPenInit];
    // An event whose mask bits are all clear in the value asks for alignment: value 4 with mask 1
    // does, with mask 6 does not.
    for (uint16_t i = 0; i < t.eventCount; ++i)
      if ((value & t.events[i].mask) == 0) *needsAlignment = 1;
  }
  DeleteJobClient();
  return r;
}

LONG PMLBinder::PreInitializePens(WCHAR*) {
  // Same conditions as QueryPenAlign: the temporary client must not replace that of a running job.
  if (network_ || !binderIndex_ || jobClient_ || statusLevel_ == PMLStatusNone) return 0;
  LONG registered = 0;
  jobClient_ = NewClient(&registered);
  if (!jobClient_) return MapPMLResult(registered, events_, 1);
  const LONG r = InitializePens(jobClient_);
  DeleteJobClient();
  return r;
}

LONG PMLBinder::ProcessDSMResponse(USHORT response, EVENT_TYPE event) {
  // Responses other than the act response leave the printer alone and return 0, as do events not
  // tested below.
  if (response != kDSMResponseAct) return 0;
  if (event == kEventPenAlignment1 || event == kEventPenAlignment2) return InitializePens(statusClient_);
  if (event == kEventPowerDownAsked) return TouchPowerDownObject(statusClient_);
  return 0;
}
