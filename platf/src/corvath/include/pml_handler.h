// The object handlers of a printer-management binder: one per row of its
// object table. A handler reads and writes its object through a client,
// keeps the last value, counts trap starts and holds the trap-pending flag
// while the binder evaluates a trapped value. Writes that no client can
// carry go into the printer's data stream, wrapped in an escape sequence.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "event_list.h"
#include "pml_interface.h"
#include "vpcore_api.h"

class VPCapabilities;

// A client's result as a core result; some failures add a status event when
// addEvent is set. Results without an entry, success among them, give 0.
VPCORE_API LONG MapPMLResult(LONG clientResult, EventList* events, int addEvent);

inline constexpr size_t kPMLMaxIdentifier = 20;
inline constexpr size_t kPMLPortNameRoom = 128;
inline constexpr size_t kPMLPrinterNameRoom = 257;
inline constexpr size_t kPMLRequestRoom = 70;
inline constexpr uint8_t kPMLTypeNoValue = 7;  // a trapped value of this type is not evaluated

// Values that always go into the print data, and those of them that a
// network printer gets framed.
inline constexpr uint32_t kPMLPenInitValue = 3;
inline constexpr uint32_t kPMLControl100 = 100;
inline constexpr uint32_t kPMLControl200 = 200;
inline constexpr uint32_t kPMLControl300 = 300;
inline constexpr uint32_t kPMLControl400 = 400;

// The capability record whose four counted strings frame an in-band write.
inline constexpr uint32_t kFrameRecordType = 6;
inline constexpr uint32_t kFrameRecordSize = 72;
inline constexpr size_t kFrameStringData = 16;

class VPCORE_API PMLObjectHandler {
 public:
  PMLObjectHandler(const BYTE* id, WORD idLength, BYTE type, WORD flags, WORD tag, EventList* events,
                   VPCapabilities* capabilities, const WCHAR* port, const WCHAR* printer, const PMLCalls& calls);
  virtual ~PMLObjectHandler();
  PMLObjectHandler(const PMLObjectHandler&) = delete;
  PMLObjectHandler& operator=(const PMLObjectHandler&) = delete;

  // Texts are narrow, at most size - 1 characters and a terminator.
  virtual LONG GetText(PMLInterfaceClass* client, char* text, int size, BYTE* type);
  virtual LONG GetValue(PMLInterfaceClass* client, uint32_t* value, BYTE* type);
  virtual LONG SetText(PMLInterfaceClass* client, const char* text, int length, char* out, int size);
  virtual LONG SetValue(PMLInterfaceClass* client, uint32_t value, uint32_t* out);
  virtual LONG GetStoredText(char* text, int size, BYTE* type);
  virtual LONG GetStoredValue(uint32_t* value, BYTE* type);
  virtual LONG StoreTrap(int32_t* previousPending, WORD tag, uint32_t value, BYTE type);

  LONG StartTraps(PMLInterfaceClass* client);
  LONG StopTraps(PMLInterfaceClass* client);
  LONG DropTraps(PMLInterfaceClass* client);
  void ClearTrapPending() { trapPending_ = 0; }
  bool IsTrapObject() const;
  bool TrapsOn() const { return trapCount_ != 0; }
  WORD tag() const { return tag_; }
  WORD trapCount() const { return trapCount_; }

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 protected:
  LONG WriteInBand(const BYTE* request, int length);
  LONG WriteInBandFramed(const BYTE* request, int length);

  BYTE id_[kPMLMaxIdentifier] = {};
  WORD idLength_;
  BYTE type_;
  WORD flags_;
  WORD tag_;
  uint32_t storedValue_ = 0;
  BYTE storedType_;
  WORD trapCount_ = 0;
  int32_t trapPending_ = 0;
  EventList* events_;
  VPCapabilities* capabilities_;
  WCHAR port_[kPMLPortNameRoom] = {};
  WCHAR printer_[kPMLPrinterNameRoom] = {};
  const PMLCalls& calls_;

 private:
  LONG WriteInBandParts(const BYTE* request, int length, bool framed);
};

inline constexpr WORD kPMLSymbolSet = 277;  // 0x0115, the first two bytes of every text value
inline constexpr size_t kPMLTextValueRoom = 50;
inline constexpr int kPMLMaxText = 48;

class VPCORE_API PMLTextHandler final : public PMLObjectHandler {
 public:
  using PMLObjectHandler::PMLObjectHandler;

  LONG GetText(PMLInterfaceClass* client, char* text, int size, BYTE* type) override;
  LONG GetValue(PMLInterfaceClass* client, uint32_t* value, BYTE* type) override;
  LONG SetText(PMLInterfaceClass* client, const char* text, int length, char* out, int size) override;
  LONG SetValue(PMLInterfaceClass* client, uint32_t value, uint32_t* out) override;
  LONG GetStoredText(char* text, int size, BYTE* type) override;

 private:
  void CopyText(char* out, int size) const;

  WORD symbolSet_ = kPMLSymbolSet;
  BYTE value_[kPMLTextValueRoom] = {};
  int32_t textLength_ = 0;  // bytes of the value, symbol set included
};
