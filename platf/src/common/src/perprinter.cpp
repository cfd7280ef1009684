// PerPrinter: one printer's identity, its names filled once each and kept
// in locked blocks for the object's life.
#include "perprinter.h"

#include <cstring>
#include <new>

#include <csmemblk.h>

#include "name_text.h"
#include "ntdevmode.h"

using common::CopyCut;
using common::Length;
using common::Readable;
using common::ReadableText;
using common::Writable;

namespace {

constexpr unsigned kLazyRoom = 256;  // the lazily read port and store name

// A non-null text means the block is locked, so it is unlocked before the block is destroyed.
void ReleaseBlock(std::unique_ptr<CSMemBlock>* block, WCHAR** text, uint16_t* length) {
  if (*block && *text) (*block)->Unlock();
  block->reset();
  *text = nullptr;
  *length = 0;
}

// Comparing with the stored length also catches text that was shortened or overrun since it was
// loaded.
bool Matches(const WCHAR* text, uint16_t length) { return IsWellFormed(text) && Length(text) == length; }

// Here count leaves out the terminator, so the buffer must hold count + 1 characters.
PerPrinterErr CopyOut(const WCHAR* text, WCHAR* buffer, unsigned short count) {
  return CopyCut(buffer, size_t(count) + 1, text) ? PerPrinterOK : PerPrinterCut;
}

void Report(PerPrinterErr* error, PerPrinterErr result) {
  if (Writable(error, sizeof *error)) *error = result;
}

}  // namespace

// Accepts printable ASCII, 32 to 126, with no space at either end; spaces inside are allowed, and
// empty text is refused.
int IsWellFormed(const WCHAR* text) {
  if (!ReadableText(text) || !text[0]) return FALSE;
  const size_t n = Length(text);
  if (text[0] == u' ' || text[n - 1] == u' ') return FALSE;
  for (size_t i = 0; i < n; ++i)
    if (text[i] < 32 || text[i] > 126) return FALSE;
  return TRUE;
}

// Fills an empty block and leaves it locked, so the pointer holds until ReleaseBlock. The outputs
// are written only on success; a block that already has a size is refused.
PerPrinterErr LockAndLoad(CSMemBlock* block, WCHAR** pointer, uint16_t* length, const WCHAR* text) {
  if (!block || !pointer || !length || !ReadableText(text) || block->GetSize() != 0) return PerPrinterFailed;
  const size_t n = Length(text);
  // Keeps the length within the 16-bit field.
  if (n > 0xFFFE) return PerPrinterFailed;
  if (block->Allocate(ULONG((n + 1) * sizeof(WCHAR)), CSMemNewBlkAlign2, __FILE__, __LINE__) != 0)
    return PerPrinterFailed;
  auto* data = reinterpret_cast<WCHAR*>(block->Lock());
  if (!data) {
    block->Free();
    return PerPrinterFailed;
  }
  std::memcpy(data, text, (n + 1) * sizeof(WCHAR));
  *pointer = data;
  *length = uint16_t(n);
  return PerPrinterOK;
}

PerPrinter::PerPrinter(PerPrinterErr* error, const WCHAR* port, const WCHAR* printerName)
    : nameLength_(0), port_(nullptr), portLength_(0), storeName_(nullptr), storeLength_(0), handle_(0), marker_(0) {
  Report(error, ReadableText(port) && ReadableText(printerName) ? Initialise(port, printerName, 0, false)
                                                                : PerPrinterBadPointer);
}

// With only a handle, the name has to come from ConvertToEquivalent; if none comes, Initialise
// fails.
PerPrinter::PerPrinter(PerPrinterErr* error, LONG& printerHandle)
    : nameLength_(0), port_(nullptr), portLength_(0), storeName_(nullptr), storeLength_(0), handle_(0), marker_(0) {
  Report(error, Initialise(u"", u"", printerHandle, false));
}

// A copy constructor has no result to return, so a failed copy shows only when later calls find
// the invariant broken or a value absent.
PerPrinter::PerPrinter(const PerPrinter& other)
    : nameLength_(0), port_(nullptr), portLength_(0), storeName_(nullptr), storeLength_(0), handle_(0), marker_(0) {
  CopyFrom(other);
}

PerPrinter& PerPrinter::operator=(const PerPrinter& other) {
  // Initialise clears the object before it reads the source's name, so copying onto itself would
  // destroy the text being copied.
  if (this != &other) CopyFrom(other);
  return *this;
}

PerPrinter::~PerPrinter() { Clear(); }

void PerPrinter::Clear() {
  name_.reset();
  nameLength_ = 0;
  ReleaseBlock(&portBlock_, &port_, &portLength_);
  ReleaseBlock(&storeBlock_, &storeName_, &storeLength_);
  handle_ = 0;
  // Without the marker m_IsInvariant fails, so a cleared object refuses its getters and setters.
  marker_ = 0;
}

PerPrinterErr PerPrinter::CopyFrom(const PerPrinter& other) {
  // A broken source empties this object too, rather than leaving its former identity in place.
  if (!other.m_IsInvariant()) {
    Clear();
    return PerPrinterFailed;
  }
  PerPrinterErr error = Initialise(other.port_ ? other.port_ : u"", other.name_.get(), other.handle_, true);
  // The store name is copied only if the source has read it; otherwise the copy looks it up when
  // first asked.
  if (error == PerPrinterOK && other.storeName_)
    error = LockAndLoad(storeBlock_.get(), &storeName_, &storeLength_, other.storeName_);
  return error;
}

PerPrinterErr PerPrinter::Initialise(const WCHAR* port, const WCHAR* printerName, LONG handle, bool portAsStored) {
  Clear();
  // Texts too long are refused here, so the two copies below cannot be cut.
  if (Length(printerName) > kMaxName || Length(port) > kMaxPort) return PerPrinterFailed;
  WCHAR portText[kMaxPort + 1], nameText[kMaxName + 1];
  CopyCut(portText, sizeof portText / sizeof(WCHAR), port);
  CopyCut(nameText, sizeof nameText / sizeof(WCHAR), printerName);
  // Noted before ConvertToEquivalent gets the buffer, so that a port found by that call is not
  // taken for one the caller gave.
  const bool portGiven = portText[0] != 0;
  ConvertToEquivalent(portText, nameText, LongToHandle(handle));
  if (!nameText[0]) return PerPrinterFailed;

  handle_ = handle;
  // Marker, name and both blocks must be in place before SetStr below, which checks the invariant
  // first.
  marker_ = kMarker;
  const size_t n = Length(nameText);
  name_.reset(new (std::nothrow) WCHAR[n + 1]);
  if (!name_) return PerPrinterFailed;
  std::memcpy(name_.get(), nameText, (n + 1) * sizeof(WCHAR));
  nameLength_ = uint16_t(n);
  portBlock_.reset(new CSMemBlock());
  storeBlock_.reset(new CSMemBlock());
  if (!portBlock_ || !storeBlock_) return PerPrinterFailed;
  // Having no port is no failure: LoadPort asks for it on first use.
  if (!portText[0]) return PerPrinterOK;
  // A copied port was stored once already: its ':' is gone.
  if (portGiven && portAsStored) return LockAndLoad(portBlock_.get(), &port_, &portLength_, portText);
  return SetStr(PerPrinterPort, portText);
}

// A port or store name not yet read is allowed, but one that is present must still be well formed
// and of its recorded length.
bool PerPrinter::m_IsInvariant() const {
  if (marker_ != kMarker || !name_ || !Matches(name_.get(), nameLength_) || !portBlock_ || !storeBlock_)
    return false;
  if (port_ && !Matches(port_, portLength_)) return false;
  return !storeName_ || Matches(storeName_, storeLength_);
}

// Looks the port up once and keeps it. A name cut to the buffer is accepted, while an empty one
// fails and is not remembered, so the next call asks again.
PerPrinterErr PerPrinter::LoadPort() {
  if (port_) return PerPrinterOK;
  WCHAR port[kLazyRoom];
  const PerPrinterErr error = GetPortName(name_.get(), Handle(), port, kLazyRoom);
  if (error != PerPrinterOK && error != PerPrinterCut) return error;
  if (!port[0]) return PerPrinterFailed;
  return LockAndLoad(portBlock_.get(), &port_, &portLength_, port);
}

PerPrinterErr PerPrinter::LoadStoreName() {
  if (storeName_) return PerPrinterOK;
  WCHAR name[kLazyRoom];
  const PerPrinterErr error = GetCISPrinterName(name_.get(), Handle(), name, kLazyRoom);
  if (error != PerPrinterOK && error != PerPrinterCut) return error;
  if (!name[0]) return PerPrinterFailed;
  return LockAndLoad(storeBlock_.get(), &storeName_, &storeLength_, name);
}

PerPrinterErr PerPrinter::GetStr(PerPrinterWellKnown key, WCHAR* buffer, unsigned short count) {
  // For these two keys count includes the terminator, for the others it does not; the size tested
  // for writing differs accordingly.
  const bool withTerminator = key == PerPrinterModelName || key == PerPrinterQZCFileName;
  if (!Writable(buffer, (withTerminator ? size_t(count) : size_t(count) + 1) * sizeof(WCHAR)))
    return PerPrinterBadPointer;
  // Set before the remaining checks, so a bad key or broken object leaves empty text. A count of 0
  // for the two terminator keys never gets here, since Writable refuses zero bytes.
  buffer[0] = 0;
  if (!m_IsInvariant()) return PerPrinterBadPointer;
  PerPrinterErr error = PerPrinterOK;
  switch (key) {
    case PerPrinterName:
      return CopyOut(name_.get(), buffer, count);
    case PerPrinterPort:
      error = LoadPort();
      return error != PerPrinterOK ? error : CopyOut(port_, buffer, count);
    case PerPrinterStoreName:
      error = LoadStoreName();
      return error != PerPrinterOK ? error : CopyOut(storeName_, buffer, count);
    case PerPrinterModelName:
      return GetRealName(name_.get(), Handle(), buffer, count);
    case PerPrinterQZCFileName:
      // A failed port lookup is not fatal: the query goes on with an empty port and the printer
      // name.
      LoadPort();
      return GetQZCFileName(port_ ? port_ : u"", name_.get(), Handle(), buffer, count);
    default:
      return PerPrinterBadKey;
  }
}

PerPrinterErr PerPrinter::SetStr(PerPrinterWellKnown key, const WCHAR* text) {
  if (!ReadableText(text) || !m_IsInvariant()) return PerPrinterBadPointer;
  if (key == PerPrinterName) return PerPrinterFailed;
  if (key != PerPrinterPort) return PerPrinterBadKey;
  // The port can be set once; LockAndLoad would refuse the filled block anyway. The name is fixed
  // at construction.
  if (port_) return PerPrinterFailed;
  // Room for a port of full length, a trailing ':' and the terminator.
  WCHAR port[kMaxPort + 2];
  if (!CopyCut(port, sizeof port / sizeof(WCHAR), text)) return PerPrinterFailed;
  size_t n = Length(port);
  // One ':' is removed, so "LPT1:" is kept as "LPT1". "A::" becomes "A:", which a second pass
  // would shorten again; hence copies skip this step.
  if (n && port[n - 1] == u':') port[--n] = 0;
  if (n == 0 || n > kMaxPort) return PerPrinterFailed;
  return LockAndLoad(portBlock_.get(), &port_, &portLength_, port);
}

PerPrinterErr PerPrinter::GetBytes(PerPrinterWellKnown key, void* buffer, unsigned short size,
                                   unsigned short* length) {
  if (!Writable(length, sizeof *length) || !Writable(buffer, size)) return PerPrinterBadPointer;
  *length = 0;
  if (!m_IsInvariant()) return PerPrinterBadPointer;
  if (key != PerPrinterDevMode) return PerPrinterBadKey;
  // A buffer too small for the whole record gets PerPrinterCut and length 0, not a partial record.
  if (size < NTDEVMODE_SIZE) return PerPrinterCut;
  LoadPort();
  return GetDevMode(port_ ? port_ : u"", name_.get(), Handle(), buffer, size, length);
}

PerPrinterErr PerPrinter::SetBytes(PerPrinterWellKnown key, const void* data, unsigned short size) {
  // Even with size 0 the pointer must be readable, so null is refused.
  if (!Readable(data, size ? size : 1) || !m_IsInvariant()) return PerPrinterBadPointer;
  if (key != PerPrinterDevMode) return PerPrinterBadKey;
  LoadPort();
  return SaveDevMode(port_ ? port_ : u"", name_.get(), Handle(), data, size);
}

// Goes further than m_IsInvariant: the store name and the DEVMODE must also be obtainable, so this
// can query outside the object.
int PerPrinter::IsInvariant() const {
  if (!m_IsInvariant()) return FALSE;
  // Asked through a copy, so the lazy values this one has not read stay unread.
  PerPrinter copy(*this);
  WCHAR text[kLazyRoom];
  // One less than the array, as GetStr needs count + 1 characters. The name must fit whole, while
  // a store name that was cut still passes below.
  if (copy.GetStr(PerPrinterName, text, kLazyRoom - 1) != PerPrinterOK || !IsWellFormed(text)) return FALSE;
  const PerPrinterErr store = copy.GetStr(PerPrinterStoreName, text, kLazyRoom - 1);
  if ((store != PerPrinterOK && store != PerPrinterCut) || !IsWellFormed(text)) return FALSE;
  NTDEVMODE dm;
  unsigned short length = 0;
  // What counts is that the DEVMODE can be fetched; its contents are not examined here.
  return copy.GetBytes(PerPrinterDevMode, &dm, sizeof dm, &length) == PerPrinterOK;
}
