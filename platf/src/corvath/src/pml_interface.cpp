/*
 * Loads pmlman.DLL and netpml.DLL at run time and offers them through two clients with one
 * interface. PMLLibrary fills a table of function pointers, and LocalPML or NetPML registers
 * through that table when constructed and unregisters when destroyed. Local calls name an object
 * by its identifier, network calls by its tag. A function that could not be found stays null, and
 * the method that needs it answers PML_NO_CHANNEL. The clients call into the loaded modules, so
 * they must be destroyed before the library object.
 */
#include "pml_interface.h"

#include <nt/module.h>

#include "core_heap.h"

namespace {

// A module that failed to load and an export that is absent both end as a null pointer, which the
// client methods test before calling.
template <typename Fn>
void Bind(HMODULE module, const char* name, Fn* out) {
  *out = module ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

// Neither module is required: if one fails to load, just its own group of pointers is null.
PMLLibrary::PMLLibrary() : pmlman_(LoadLibraryW(u"pmlman.DLL")), netpml_(LoadLibraryW(u"netpml.DLL")) {
  Bind(pmlman_, "PMLRegister", &calls_.Register);
  Bind(pmlman_, "PMLUnRegister", &calls_.UnRegister);
  Bind(pmlman_, "PMLReadTrap", &calls_.ReadTrap);
  Bind(pmlman_, "PMLGetObjectValue", &calls_.GetObjectValue);
  Bind(pmlman_, "PMLSetObjectValue", &calls_.SetObjectValue);
  Bind(pmlman_, "PMLEnableNotification", &calls_.EnableNotification);
  Bind(pmlman_, "PMLDisableNotification", &calls_.DisableNotification);
  Bind(pmlman_, "PMLMakeSetXferSyntax", &calls_.MakeSetXferSyntax);
  Bind(netpml_, "NetRegister", &calls_.NetRegister);
  Bind(netpml_, "NetUnRegister", &calls_.NetUnRegister);
  Bind(netpml_, "NetReadTrap", &calls_.NetReadTrap);
  Bind(netpml_, "NetGetObjectValue", &calls_.NetGetObjectValue);
  Bind(netpml_, "NetEnableNotification", &calls_.NetEnableNotification);
  Bind(netpml_, "NetDisableNotification", &calls_.NetDisableNotification);
  Bind(netpml_, "NetStatus", &calls_.NetStatus);
}

// After this the bound pointers refer to unloaded code, including any copies of the table.
PMLLibrary::~PMLLibrary() {
  if (netpml_) FreeLibrary(netpml_);
  if (pmlman_) FreeLibrary(pmlman_);
}

void* PMLInterfaceClass::operator new(size_t size) noexcept { return vpcore::HeapNew(size); }
void PMLInterfaceClass::operator delete(void* p) noexcept { vpcore::HeapDelete(p); }

// Needs no registration handle, since it encodes a request instead of contacting the printer.
LONG PMLInterfaceClass::MakeSetXferSyntax(BYTE* out, int* length, const BYTE* id, WORD idLength, const BYTE* value,
                                          BYTE type, int valueLength) {
  if (!calls_.MakeSetXferSyntax) return PML_NO_CHANNEL;
  return calls_.MakeSetXferSyntax(out, length, id, idLength, value, type, valueLength);
}

// Registers by port index and ignores the port name. A constructor cannot return a code, so the
// outcome goes to *result, and handle 0 means not registered.
LocalPML::LocalPML(LONG* result, const WCHAR*, BYTE portIndex, HWND window, WORD message, PMLTRAPCALLBACK callback,
                   const PMLCalls& calls)
    : PMLInterfaceClass(calls) {
  kind = kPMLKindLocal;
  WORD obtained = 0;
  const LONG r = calls_.Register ? calls_.Register(portIndex, window, message, callback, &obtained) : PML_NO_CHANNEL;
  // A failed registration may still have written a slot; it holds nothing.
  handle = r < 0 ? 0 : obtained;
  if (result) *result = r;
}

LocalPML::~LocalPML() {
  // Skipped for handle 0, so a failed registration is not undone.
  if (handle && calls_.UnRegister) calls_.UnRegister(handle);
}

LONG LocalPML::ReadTrap(WORD* tag, BYTE* value, WORD size, WORD* length, BYTE* type) {
  if (!calls_.ReadTrap) return PML_NO_CHANNEL;
  return calls_.ReadTrap(handle, tag, value, size, length, type);
}

LONG LocalPML::GetObjectValue(const BYTE* id, WORD idLength, WORD, BYTE* value, WORD size, BYTE* type,
                              WORD* length) {
  if (!calls_.GetObjectValue) return PML_NO_CHANNEL;
  return calls_.GetObjectValue(handle, id, idLength, value, size, type, length);
}

LONG LocalPML::SetObjectValue(const BYTE* id, WORD idLength, WORD, const BYTE* value, BYTE type, int valueLength,
                              BYTE* reply, int replySize, WORD* replyLength) {
  if (!calls_.SetObjectValue) return PML_NO_CHANNEL;
  return calls_.SetObjectValue(handle, id, idLength, value, type, valueLength, reply, replySize, replyLength);
}

// The tag is handed over together with the identifier; disabling needs the identifier alone.
LONG LocalPML::EnableNotification(const BYTE* id, WORD idLength, WORD tag) {
  if (!calls_.EnableNotification) return PML_NO_CHANNEL;
  return calls_.EnableNotification(handle, id, idLength, tag);
}

LONG LocalPML::DisableNotification(const BYTE* id, WORD idLength, WORD) {
  if (!calls_.DisableNotification) return PML_NO_CHANNEL;
  return calls_.DisableNotification(handle, id, idLength);
}

// Registers by port name and callback; the port index, window and message are unused here.
NetPML::NetPML(LONG* result, const WCHAR* port, BYTE, HWND, WORD, PMLTRAPCALLBACK callback, const PMLCalls& calls)
    : PMLInterfaceClass(calls) {
  kind = kPMLKindNet;
  WORD obtained = 0;
  const LONG r = calls_.NetRegister ? calls_.NetRegister(callback, &obtained, port) : PML_NO_CHANNEL;
  handle = r < 0 ? 0 : obtained;
  if (result) *result = r;
}

NetPML::~NetPML() {
  if (handle && calls_.NetUnRegister) calls_.NetUnRegister(handle);
}

LONG NetPML::ReadTrap(WORD* tag, BYTE* value, WORD size, WORD* length, BYTE* type) {
  if (!calls_.NetReadTrap) return PML_NO_CHANNEL;
  return calls_.NetReadTrap(handle, tag, value, size, length, type);
}

// The identifier is ignored, so the tag must be the right one for the object.
LONG NetPML::GetObjectValue(const BYTE*, WORD, WORD tag, BYTE* value, WORD size, BYTE* type, WORD* length) {
  if (!calls_.NetGetObjectValue) return PML_NO_CHANNEL;
  return calls_.NetGetObjectValue(handle, tag, value, size, type, length);
}

// There is no set over this client. The handlers check kind first and write to the data stream
// instead.
LONG NetPML::SetObjectValue(const BYTE*, WORD, WORD, const BYTE*, BYTE, int, BYTE*, int, WORD*) {
  return kNetPMLNoSet;
}

LONG NetPML::EnableNotification(const BYTE*, WORD, WORD tag) {
  if (!calls_.NetEnableNotification) return PML_NO_CHANNEL;
  return calls_.NetEnableNotification(handle, tag);
}

// Takes the same tag that EnableNotification was given.
LONG NetPML::DisableNotification(const BYTE*, WORD, WORD tag) {
  if (!calls_.NetDisableNotification) return PML_NO_CHANNEL;
  return calls_.NetDisableNotification(handle, tag);
}
