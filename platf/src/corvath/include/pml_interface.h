// The printer-management clients of the binder: one interface over the
// parallel-port client pmlman (LocalPML) and the network library netpml
// (NetPML). Every result is the library's own, passed back unchanged; the
// binder and its handlers map them (pml_handler.h).
#pragma once

#include <cstdint>

#include <nt/base.h>
#include <pmlman/pmlman.h>

#include <netpml_api.h>

#include "vpcore_api.h"

// The calls a client makes, bound by name from pmlman and netpml. Tests
// hand a table of their own to the object they exercise.
struct PMLCalls {
  decltype(&PMLRegister) Register = nullptr;
  decltype(&PMLUnRegister) UnRegister = nullptr;
  decltype(&PMLReadTrap) ReadTrap = nullptr;
  decltype(&PMLGetObjectValue) GetObjectValue = nullptr;
  decltype(&PMLSetObjectValue) SetObjectValue = nullptr;
  decltype(&PMLEnableNotification) EnableNotification = nullptr;
  decltype(&PMLDisableNotification) DisableNotification = nullptr;
  decltype(&PMLMakeSetXferSyntax) MakeSetXferSyntax = nullptr;
  NetRegisterFn NetRegister = nullptr;
  NetUnRegisterFn NetUnRegister = nullptr;
  NetReadTrapFn NetReadTrap = nullptr;
  NetGetObjectValueFn NetGetObjectValue = nullptr;
  NetEnableNotificationFn NetEnableNotification = nullptr;
  NetDisableNotificationFn NetDisableNotification = nullptr;
  NetStatusFn NetStatus = nullptr;
};

// pmlman and netpml loaded for the object's lifetime and their calls bound;
// a library that does not load leaves its calls empty, and an empty call
// answers PML_NO_CHANNEL.
class VPCORE_API PMLLibrary {
 public:
  PMLLibrary();
  ~PMLLibrary();
  PMLLibrary(const PMLLibrary&) = delete;
  PMLLibrary& operator=(const PMLLibrary&) = delete;
  const PMLCalls& calls() const { return calls_; }

 private:
  HMODULE pmlman_ = nullptr;
  HMODULE netpml_ = nullptr;
  PMLCalls calls_;
};

// The callback of every client the binder creates.
using PMLTRAPCALLBACK = void(WINAPI*)(WPARAM, LPARAM);

enum PMLClientKind : int32_t { kPMLKindBase = 0, kPMLKindLocal = 1, kPMLKindNet = 2 };

class VPCORE_API PMLInterfaceClass {
 public:
  virtual ~PMLInterfaceClass() = default;
  // Never copied: a copy would unregister the same handle a second time.
  PMLInterfaceClass(const PMLInterfaceClass&) = delete;
  PMLInterfaceClass& operator=(const PMLInterfaceClass&) = delete;

  virtual LONG ReadTrap(WORD* tag, BYTE* value, WORD size, WORD* length, BYTE* type) = 0;
  virtual LONG GetObjectValue(const BYTE* id, WORD idLength, WORD tag, BYTE* value, WORD size, BYTE* type,
                              WORD* length) = 0;
  virtual LONG SetObjectValue(const BYTE* id, WORD idLength, WORD tag, const BYTE* value, BYTE type,
                              int valueLength, BYTE* reply, int replySize, WORD* replyLength) = 0;
  virtual LONG EnableNotification(const BYTE* id, WORD idLength, WORD tag) = 0;
  virtual LONG DisableNotification(const BYTE* id, WORD idLength, WORD tag) = 0;

  WORD Get_Handle() const { return handle; }
  // pmlman's request builder, whatever the kind.
  LONG MakeSetXferSyntax(BYTE* out, int* length, const BYTE* id, WORD idLength, const BYTE* value, BYTE type,
                         int valueLength);

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  int32_t kind = kPMLKindBase;
  WORD handle = 0;

 protected:
  explicit PMLInterfaceClass(const PMLCalls& calls) : calls_(calls) {}
  const PMLCalls& calls_;
};

class VPCORE_API LocalPML final : public PMLInterfaceClass {
 public:
  // *result: PMLRegister's; the caller deletes the object when it is negative.
  LocalPML(LONG* result, const WCHAR* port, BYTE portIndex, HWND window, WORD message, PMLTRAPCALLBACK callback,
           const PMLCalls& calls);
  ~LocalPML() override;

  LONG ReadTrap(WORD* tag, BYTE* value, WORD size, WORD* length, BYTE* type) override;
  LONG GetObjectValue(const BYTE* id, WORD idLength, WORD tag, BYTE* value, WORD size, BYTE* type,
                      WORD* length) override;
  LONG SetObjectValue(const BYTE* id, WORD idLength, WORD tag, const BYTE* value, BYTE type, int valueLength,
                      BYTE* reply, int replySize, WORD* replyLength) override;
  LONG EnableNotification(const BYTE* id, WORD idLength, WORD tag) override;
  LONG DisableNotification(const BYTE* id, WORD idLength, WORD tag) override;
};

// The result a network client answers every write with: writes to a network
// printer go through its print data instead.
inline constexpr LONG kNetPMLNoSet = -13;

class VPCORE_API NetPML final : public PMLInterfaceClass {
 public:
  // *result: NetRegister's.
  NetPML(LONG* result, const WCHAR* port, BYTE portIndex, HWND window, WORD message, PMLTRAPCALLBACK callback,
         const PMLCalls& calls);
  ~NetPML() override;

  LONG ReadTrap(WORD* tag, BYTE* value, WORD size, WORD* length, BYTE* type) override;
  LONG GetObjectValue(const BYTE* id, WORD idLength, WORD tag, BYTE* value, WORD size, BYTE* type,
                      WORD* length) override;
  LONG SetObjectValue(const BYTE* id, WORD idLength, WORD tag, const BYTE* value, BYTE type, int valueLength,
                      BYTE* reply, int replySize, WORD* replyLength) override;
  LONG EnableNotification(const BYTE* id, WORD idLength, WORD tag) override;
  LONG DisableNotification(const BYTE* id, WORD idLength, WORD tag) override;
};
