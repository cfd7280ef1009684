/*
 * Writes a step's symbols to a printer through the spooler, and looks among the local printers for
 * data that matches symbols. The two writing routines begin in GroupAndPrinter, open the named
 * printer once and handle the group symbol by symbol, stopping at the first zero result; what was
 * written before that stays written. The two searching routines take a level-1 list from
 * LocalPrinters, open the printers in turn and compare text from ReadDataText. Data passes between
 * steps through the symbol table: names and values are read from it, and flags, the found name and
 * the details for error messages are stored back into it.
 */
#include "setprinterdata.h"

#include <new>
#include <vector>

#include <nt/registry.h>
#include <nt/spooler.h>

#include "errors.h"
#include "executeaction.h"
#include "log.h"
#include "multistring.h"
#include "printerhandle.h"
#include "symbol.h"
#include "systemerror.h"

namespace {

// The symbol name is matched without regard to case, and the bit is a mask for the Attributes
// field of PRINTER_INFO_2W.
struct PrinterAttributeName {
  const char16_t* symbol;
  uint32_t bit;
};

// The attribute symbols and their bits.
constexpr PrinterAttributeName kPrinterAttributeNames[] = {
    {u"PrinterQueued", PRINTER_ATTRIBUTE_QUEUED},
    {u"PrinterDirect", PRINTER_ATTRIBUTE_DIRECT},
    {u"PrinterDefault", PRINTER_ATTRIBUTE_DEFAULT},
    {u"PrinterShared", PRINTER_ATTRIBUTE_SHARED},
    {u"PrinterNetwork", PRINTER_ATTRIBUTE_NETWORK},
    {u"PrinterHidden", PRINTER_ATTRIBUTE_HIDDEN},
    {u"PrinterLocal", PRINTER_ATTRIBUTE_LOCAL},
    {u"PrinterEnableDevQ", PRINTER_ATTRIBUTE_ENABLE_DEVQ},
    {u"PrinterKeepPrintedJobs", PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS},
    {u"PrinterDoCompleteFirst", PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST},
    {u"PrinterEnableBidi", PRINTER_ATTRIBUTE_ENABLE_BIDI},
};

constexpr char16_t kSource[] = u"setprinterdata";
// Serves both as a symbol name and as the name of the printer data value compared with that
// symbol.
constexpr char16_t kPrinterKey[] = u"Printer Key";
// The leading space is part of the symbol name: "Printer Key" becomes "Printer Key InUse", the
// name GetCurrentPrinterFriendlyName also stores.
constexpr char16_t kInUseSuffix[] = u" InUse";

WString ErrorText() {
  WString text;
  GetSystemErrorText(text);
  return text;
}

// Log lines of the printer search go to the install log only once it is open.
template <typename... Args>
void Trail(WView format, const Args&... args) {
  CLog* log = GetLog();
  if (log && log->IsOpen()) LogLine(log, format, args...);
}

// Stores what the message about a group symbol shows.
void StoreCurrent(CSymbol* symbol, const WString& type) {
  // The callers run this before ReportError, because the message takes its details from these
  // symbols.
  WString raw;
  GetRawSymbolValue(symbol->Name(), kSymbolAny, raw);
  StoreSymbol(u"CurrentName", symbol->Name(), kSymbolString, true);
  StoreSymbol(u"CurrentValue", raw, kSymbolString, true);
  StoreSymbol(u"CurrentType", type, kSymbolString, true);
}

// The checks every group routine starts with: a symbol table, a running
// object, the printer's name and a non-empty group.
std::vector<CSymbol*>* GroupAndPrinter(WString& printer, int& failure) {
  // A null return with failure still 0 means that no object is running; the caller then answers 0
  // and nothing is reported here. In the other null cases failure carries what ReportError
  // returned.
  failure = 0;
  if (!GetSymbolTable()) {
    failure = ReportError(0, __LINE__, kSource, kMsgNoSymbolTableForPrinter);
    return nullptr;
  }
  std::vector<CSymbol*>* group = RunningSymbols();
  if (!group) return nullptr;
  if (!ResolveSymbol(u"PrinterFriendlyName", printer)) {
    failure = ReportError(0, __LINE__, kSource, kMsgNoPrinterName);
    return nullptr;
  }
  if (group->empty()) {
    failure = ReportError(0, __LINE__, kSource, kMsgNoPrinterSymbols);
    return nullptr;
  }
  return group;
}

// Which routine lists the printers: each logs its own lines.
enum class ListingFor { kFlags, kFriendlyName };

// The local printers at level 1; false when they cannot be listed.
bool LocalPrinters(std::vector<uint8_t>& buffer, DWORD& count, ListingFor listing) {
  const bool friendly = listing == ListingFor::kFriendlyName;
  DWORD needed = 0;
  count = 0;
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &count)) {
    const DWORD e = GetLastError();
    // With no buffer supplied, this error is the expected answer and means that needed is set;
    // another error ends the search.
    if (e != ERROR_INSUFFICIENT_BUFFER) {
      if (friendly) Trail(u"failed on enum printers 1 result=%d\n", e);
      return false;
    }
  }
  if (friendly) Trail(u"enum printers 1 needs %d\n", needed);
  count = 0;
  // No printers is a success with count 0, so the callers' loops simply do not run.
  if (needed == 0) return true;
  try {
    buffer.assign(needed, 0);
  } catch (const std::bad_alloc&) {
    if (friendly) Trail(u"failed on new for printer array\n");
    return false;
  }
  if (!friendly) Trail(u"new printer array\n");
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, buffer.data(), needed, &needed, &count)) {
    if (friendly) Trail(u"failed on enum printers 2\n");
    return false;
  }
  if (!friendly) Trail(u"enum printers 2\n");
  return true;
}

// The entries are an array at the start of the buffer, and their name pointers lead to strings
// later in the same buffer. The vector must therefore stay alive and unchanged while an entry or
// its pName is in use.
const PRINTER_INFO_1W* PrinterAt(const std::vector<uint8_t>& buffer, DWORD i) {
  return reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data()) + i;
}

// The printer data value as text (up to its first zero); false when it
// cannot be read.
bool ReadDataText(HANDLE printer, const WString& valueName, WString& text) {
  DWORD type = 0, needed = 0;
  const DWORD e = GetPrinterDataW(printer, const_cast<LPWSTR>(valueName.c_str()), &type, nullptr, 0, &needed);
  // ERROR_MORE_DATA is the normal answer to the size query; a success counts only if it reports a
  // size, so an empty value is treated as unreadable.
  if (e != ERROR_MORE_DATA && !(e == ERROR_SUCCESS && needed > 0)) return false;
  // The additional zero character ends the text when the stored value has no terminator, since the
  // assignment below runs up to the first zero.
  std::vector<uint8_t> data(needed + sizeof(char16_t), 0);
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(valueName.c_str()), &type, data.data(), needed, &needed) !=
      ERROR_SUCCESS)
    return false;
  text.assign(reinterpret_cast<const char16_t*>(data.data()));
  return true;
}

// Turns the symbol into a registry type and a byte buffer according to its type, then makes one
// SetPrinterDataW call for all types. A multistring or number that cannot be read gives 0 before
// anything is written.
int WriteOne(HANDLE printer, CSymbol* symbol) {
  const WString name(symbol->Name());
  const WString type = SymbolType(symbol);
  CLog* log = GetLog();
  DWORD valueType = 0;
  std::vector<uint8_t> bytes;
  if (EqualNoCase(type, kSymbolString) || EqualNoCase(type, kSymbolBinary)) {
    const bool binary = EqualNoCase(type, kSymbolBinary);
    WString value;
    ResolveSymbol(name, value);
    LogLine(log, u"%s = %s %s\n", name, value, binary ? u"REG_BINARY" : u"REG_SZ");
    valueType = binary ? REG_BINARY : REG_SZ;
    const auto* p = reinterpret_cast<const uint8_t*>(value.c_str());
    // The size is in bytes and includes the terminator: "AB" gives (2 + 1) * 2 = 6 bytes. Binary
    // symbols take this path too, so their text is stored as UTF-16 characters and not decoded.
    bytes.assign(p, p + (value.size() + 1) * sizeof(char16_t));
  } else if (EqualNoCase(type, kSymbolMultiString)) {
    CMultiString list;
    if (!GetMultiStringSymbol(name, list)) return 0;
    const std::vector<WString> strings = list.Strings();
    LogLine(log, u"%s = %s\n", name, strings.empty() ? WString() : strings.front());
    valueType = REG_MULTI_SZ;
    const auto* p = reinterpret_cast<const uint8_t*>(list.Data());
    bytes.assign(p, p + list.Length() * sizeof(char16_t));
  } else if (EqualNoCase(type, kSymbolNumber) || EqualNoCase(type, kSymbolHex)) {
    uint32_t value = 0;
    if (!GetNumberSymbol(name, value, type)) return 0;
    LogLine(log, u"%s = %d\n", name, value);
    valueType = REG_DWORD;
    // Lowest byte first, as REG_DWORD is stored: 300 (0x12C) becomes 2C 01 00 00.
    bytes = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  } else {
    StoreCurrent(symbol, type);
    return ReportError(0, __LINE__, kSource, kMsgPrinterSymbolMissing);
  }
  // This function returns its error code directly, so GetLastError is not consulted here, unlike
  // after SetPrinterW.
  const DWORD e = SetPrinterDataW(printer, const_cast<LPWSTR>(name.c_str()), valueType, bytes.data(), DWORD(bytes.size()));
  if (e == ERROR_SUCCESS) return 1;
  StoreSymbol(u"Result", DecimalText(int32_t(e)), kSymbolString, true);
  StoreCurrent(symbol, type);
  return ReportError(0, __LINE__, kSource, kMsgPrinterDataNotSet);
}

// The result points into the constant table and needs no release; null means that the name is not
// a known attribute.
const PrinterAttributeName* AttributeNamed(WView name) {
  for (const PrinterAttributeName& a : kPrinterAttributeNames)
    if (EqualNoCase(a.symbol, name)) return &a;
  return nullptr;
}

// Reads the level-2 record, changes one bit and writes the record back. Because the record is read
// afresh for each symbol, a change made for an earlier symbol is kept when the next one is
// written.
int SetOneAttribute(HANDLE printer, CSymbol* symbol) {
  DWORD needed = 0;
  // Only the size matters here, so the call's failure for lack of a buffer is ignored; a size of 0
  // means that the printer could not be queried at all.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return ReportError(0, __LINE__, kSource, kMsgPrinterNotOpenedForData, ErrorText());
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(needed, 0);
  } catch (const std::bad_alloc&) {
    return ReportError(0, __LINE__, kSource, kMsgNoMemory);
  }
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed))
    return ReportError(0, __LINE__, kSource, kMsgPrinterNotOpenedForData, ErrorText());
  if (!symbol) return ReportError(0, __LINE__, kSource, kMsgNotASymbol);
  const WString type = SymbolType(symbol);
  if (!EqualNoCase(type, kSymbolBool)) {
    StoreCurrent(symbol, type);
    return ReportError(0, __LINE__, kSource, kMsgPrinterSymbolMissing);
  }
  const PrinterAttributeName* attribute = AttributeNamed(symbol->Name());
  if (!attribute) return ReportError(0, __LINE__, kSource, kMsgBadSymbolLine, WString(symbol->Name()));
  WString raw;
  GetRawSymbolValue(symbol->Name(), kSymbolBool, raw);
  // The other fields go back as they were read. For example, Attributes 0x48 (local 0x40 and
  // shared 0x08) with PrinterShared "false" becomes 0x48 & ~0x08 = 0x40.
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  // Only "true" sets the bit: "T", which the symbol reader takes as true,
  // clears it.
  if (EqualNoCase(raw, u"true"))
    info->Attributes |= attribute->bit;
  else
    info->Attributes &= ~attribute->bit;
  if (SetPrinterW(printer, 2, buffer.data(), 0)) return 1;
  // The call answers only FALSE; the message shows the error that says why.
  StoreSymbol(u"Result", DecimalText(int32_t(GetLastError())), kSymbolString, true);
  StoreCurrent(symbol, type);
  return ReportError(0, __LINE__, kSource, kMsgPrinterDataNotSet);
}

}  // namespace

int DoSetPrinterData() {
  WString name;
  int failure = 0;
  std::vector<CSymbol*>* group = GroupAndPrinter(name, failure);
  if (!group) return failure;
  PrinterHandle printer;
  // Writing printer data needs administer access, which PRINTER_ALL_ACCESS includes; the same
  // handle serves the whole group.
  if (!printer.Open(name.c_str(), PRINTER_ALL_ACCESS))
    return ReportError(0, __LINE__, kSource, kMsgPrinterNotOpenedForData, name);
  int r = 1;
  for (CSymbol* symbol : *group) {
    r = symbol ? WriteOne(printer.get(), symbol) : ReportError(0, __LINE__, kSource, kMsgNotASymbol);
    if (!r) break;
  }
  return r;
}

int SetPrinterAttributes() {
  WString name;
  int failure = 0;
  std::vector<CSymbol*>* group = GroupAndPrinter(name, failure);
  if (!group) return failure;
  PrinterHandle printer;
  if (!printer.Open(name.c_str(), PRINTER_ALL_ACCESS))
    return ReportError(0, __LINE__, kSource, kMsgPrinterNotOpenedForData, ErrorText());
  int r = 1;
  for (CSymbol* symbol : *group) {
    r = SetOneAttribute(printer.get(), symbol);
    if (!r) break;
  }
  return r;
}

// Needs no PrinterFriendlyName, which is why it makes its own checks instead of calling
// GroupAndPrinter. With no local printers, the symbols are all flagged FALSE.
int FlagKeysInUse() {
  if (!GetSymbolTable()) return ReportError(0, __LINE__, kSource, kMsgNoSymbolTableForPrinter);
  std::vector<CSymbol*>* group = RunningSymbols();
  if (!group) return 0;
  std::vector<uint8_t> printers;
  DWORD count = 0;
  if (!LocalPrinters(printers, count, ListingFor::kFlags)) return 0;
  if (group->empty()) return ReportError(0, __LINE__, kSource, kMsgNoPrinterSymbols);
  int r = 1;
  for (CSymbol* symbol : *group) {
    if (!symbol) return ReportError(0, __LINE__, kSource, kMsgNotASymbol);
    const WString name(symbol->Name());
    WString value;
    ResolveSymbol(name, value);
    bool inUse = false;
    // Every printer is examined, also after a match.
    for (DWORD i = 0; i < count; ++i) {
      PrinterHandle printer;
      if (!printer.Open(PrinterAt(printers, i)->pName, PRINTER_ALL_ACCESS)) {
        ReportError(0, __LINE__, kSource, kMsgPrinterNotOpenedForData, ErrorText());
        // A printer that cannot be opened is reported but does not end the search, so FALSE means
        // only that no readable printer held the value.
        continue;
      }
      WString held;
      if (ReadDataText(printer.get(), name, held) && held == value) inUse = true;
    }
    r = StoreSymbol(name + kInUseSuffix, inUse ? u"TRUE" : u"FALSE", kSymbolBool, true) ? 1 : 0;
    if (!r) break;
  }
  return r;
}

// When no printer matches, it returns 0 and leaves both result symbols as they were.
int GetCurrentPrinterFriendlyName() {
  WString key;
  if (!GetSymbolTable()) {
    Trail(u"failed on symbol table\n");
    return 0;
  }
  if (!ResolveSymbol(kPrinterKey, key)) {
    Trail(u"failed on resolve symbol for printer key\n");
    return 0;
  }
  std::vector<uint8_t> printers;
  DWORD count = 0;
  if (!LocalPrinters(printers, count, ListingFor::kFriendlyName)) return 0;
  WString found;
  // A non-empty found ends the loop, so the first match in the spooler's order wins.
  for (DWORD i = 0; i < count && found.empty(); ++i) {
    const char16_t* printerName = PrinterAt(printers, i)->pName;
    PrinterHandle printer;
    if (!printer.Open(printerName, PRINTER_ALL_ACCESS)) {
      ReportError(0, __LINE__, kSource, kMsgPrinterNotOpenedForData, ErrorText());
      continue;
    }
    WString held;
    const bool read = ReadDataText(printer.get(), kPrinterKey, held);
    // The read test matters for an empty key: held is also empty after a failed read and would
    // otherwise match a printer that lacks the value.
    if (read && held == key)
      found = printerName;
    else
      Trail(u"Printer key %s != %s, checking next printer\n", held, key);
  }
  if (found.empty()) return 0;
  const bool named = StoreSymbol(u"PrinterFriendlyName", found, kSymbolString, true);
  if (!named) Trail(u"failed on write friendly name\n");
  // Stored even if the name could not be, so one symbol may be set although the routine answers 0.
  const bool flagged = StoreSymbol(u"Printer Key InUse", u"TRUE", kSymbolBool, true);
  if (!flagged) Trail(u"failed on write friendly name inuse\n");
  return named && flagged ? 1 : 0;
}
