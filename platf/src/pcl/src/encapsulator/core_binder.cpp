/*
 * Forwards each call of the binder interface to a PMLBinder that this object owns, converting the
 * client type and the window handles on the way. While there is no such binder the calls answer 0,
 * which as a status level means none, and leave their out parameters untouched.
 */
#include "core_binder.h"

#include <vp_results.h>

CoreBinder::CoreBinder(VPCapabilities* capabilities, WCHAR* port, EventList* events, long* result,
                       WCHAR* printerName)
    : binder_(new PMLBinder(capabilities, port, events, result, printerName)) {
  // Covers an operator new that reports failure by returning null: no PMLBinder constructor has
  // run then, so nothing else would have set the result.
  if (!binder_ && result) *result = kVPNoMemory;
}

CoreBinder::~CoreBinder() { delete binder_; }

LONG CoreBinder::StatusLevel() { return binder_ ? binder_->StatusLevel() : 0; }
LONG CoreBinder::ControlPrinter(ULONG code, long value) { return binder_ ? binder_->ControlPrinter(code, value) : 0; }
LONG CoreBinder::QueryCCMPen(int clientType, USHORT* kind) {
  // Any clientType other than 1 is taken as the job client.
  return binder_ ? binder_->QueryCCMPen(clientType == 1 ? PMLStatusClient : PMLJobClient, kind) : 0;
}
LONG CoreBinder::QueryPenAlign(WCHAR* port, int* needsAlignment) {
  return binder_ ? binder_->QueryPenAlign(port, needsAlignment) : 0;
}
LONG CoreBinder::PreInitializePens(WCHAR* port) { return binder_ ? binder_->PreInitializePens(port) : 0; }
LONG CoreBinder::RegisterEventMessage(EVENT_TYPE type, void* window, USHORT message) {
  // The interface carries the window as void*, so it is turned back into a HWND here.
  return binder_ ? binder_->RegisterEventMessage(type, static_cast<HWND>(window), message) : 0;
}
LONG CoreBinder::UnregisterEventMessage(EVENT_TYPE type, void* window) {
  return binder_ ? binder_->UnregisterEventMessage(type, static_cast<HWND>(window)) : 0;
}
LONG CoreBinder::FindState(_devstate* state, void* buffer, USHORT request) {
  return binder_ ? binder_->FindState(state, buffer, request) : 0;
}
LONG CoreBinder::ProcessDSMResponse(USHORT request, EVENT_TYPE type) {
  return binder_ ? binder_->ProcessDSMResponse(request, type) : 0;
}
LONG CoreBinder::OpenJob(WCHAR* jobName) { return binder_ ? binder_->OpenJob(jobName) : 0; }
LONG CoreBinder::CloseJob() { return binder_ ? binder_->CloseJob() : 0; }
LONG CoreBinder::CancelJob() { return binder_ ? binder_->CancelJob() : 0; }
